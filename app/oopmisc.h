// Small helpers of the shell that forms use: the settings table, window
// sizes and centring, and text filling.
#pragma once

#include "platform/value.h"

#include <QSize>
#include <QString>
#include <memory>

class kvx_hlist;
class QWidget;

// The process-wide settings dictionary, created once on first use.
std::shared_ptr<kvx_hlist> APP_CONFIG();

// The main window's size less a fraction of it (default 0.15; a number not
// greater than 1 is taken as given). An empty size when there is no main
// window.
QSize MAXWINSIZE(const platform::Value& fraction = platform::Value());

// Moves the window to the centre of the default screen's available area.
bool CENTERFORM(QWidget* window);

// The text padded on the right with the fill (repeated as a pattern) to the
// length, or cut to it. A negative length gives "".
QString VOPFILLER(const platform::Value& text = platform::Value(), const platform::Value& length = platform::Value(),
                  const platform::Value& fill = platform::Value());
