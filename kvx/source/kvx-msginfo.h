// MSGINFO alone, for code that shows one information box and need not
// include a Qt Widgets header. The other standard boxes and the test seam
// are in kvx-msgbox.h.
#pragma once

#include "platform/value.h"

// The information box: the text with an Ok button, the information icon, the
// title and detailed and informative texts when they are texts, the window
// icon when KVXISVALIDICON accepts it (else the framework's ":/kvxres/KVX32").
// Answers the button pressed (1024, Ok).
int MSGINFO(const platform::Value& text = platform::Value(), const platform::Value& title = platform::Value(),
            const platform::Value& detailedText = platform::Value(),
            const platform::Value& informativeText = platform::Value(),
            const platform::Value& windowIcon = platform::Value());
