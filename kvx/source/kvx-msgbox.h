// The standard message boxes: one call shows a text in a modal message box
// (kvx_messageBox) and answers the button pressed, as Qt's standard button
// value (Ok 1024, Yes 16384, No 65536).
//
//   box          icon            buttons     default
//   MSGINFO      1 information   Ok          none
//   MSGWARNING   2 warning       Ok          none
//   MSGSTOP      3 critical      Ok          none
//   MSGYESNO     4 question      Yes | No    No
//   KVXERR       none            Ok          none
//
// Every box goes through kvx::showMessageBox, so a test can answer boxes
// without a person through kvx::setMessageBoxRunner. The box's parent is the
// application's focus widget at the moment of the call; the box is deleted
// as soon as it closes. Texts are shown as plain text, never as markup.
#pragma once

#include "kvx/source/kvx-msginfo.h"
#include "platform/value.h"

#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

namespace kvx {

// What a standard box shows.
struct MessageBoxRequest {
    QString text;
    QString title;            // empty when none was given
    QString detailedText;
    QString informativeText;
    // The window icon: the caller's argument when KVXISVALIDICON accepts it
    // (a name or an icon object), else the text ":/kvxres/KVX32".
    platform::Value windowIcon;
    int icon = 0;             // Qt's message-box icon: 0 none, 1 information, 2 warning, 3 critical, 4 question
    std::optional<QPixmap> iconPixmap;  // shown instead of `icon` when given
    int buttons = 1024;       // Qt's standard buttons
    int defaultButton = 0;    // 0: none chosen
    QPointer<QWidget> parent; // the focus widget at the moment of the call
};

// A runner shows the box and answers the button pressed.
using MessageBoxRunner = std::function<int(const MessageBoxRequest&)>;

// Replaces the runner of every standard box and answers the previous one; an
// empty runner restores the real modal box. Its answer is the box's answer.
MessageBoxRunner setMessageBoxRunner(MessageBoxRunner runner);

// Shows the box through the runner, or as a real modal kvx_messageBox
// deleted at once after its run. Without a QApplication nothing is shown:
// the texts go to standard error and the answer is the escape button's.
// A box destroyed while it runs answers the escape button too.
int showMessageBox(const MessageBoxRequest& request);

// The button that closing the box answers: the default button when the box
// offers it, else the only button, else No, else Cancel; 0 when none.
int escapeButton(int buttons, int defaultButton);

}  // namespace kvx

// The message box: text (default ""), title, detailed and informative texts
// (each set only when it is a text), window icon (see MessageBoxRequest),
// icon (a number 0..4 gives Qt's standard icon, a pixmap object
// (kvx::QtValueObject holding a QPixmap) is shown as it is, anything else
// gives none), buttons (a whole number, default 1024 Ok) and default button
// (default 0, none). A text argument that is not a text shows "".
int MSGBOX(const platform::Value& text = platform::Value(), const platform::Value& title = platform::Value(),
           const platform::Value& detailedText = platform::Value(),
           const platform::Value& informativeText = platform::Value(),
           const platform::Value& windowIcon = platform::Value(), const platform::Value& icon = platform::Value(),
           const platform::Value& buttons = platform::Value(),
           const platform::Value& defaultButton = platform::Value());

// MSGINFO is declared in kvx-msginfo.h. The others take the same arguments.
int MSGWARNING(const platform::Value& text = platform::Value(), const platform::Value& title = platform::Value(),
               const platform::Value& detailedText = platform::Value(),
               const platform::Value& informativeText = platform::Value(),
               const platform::Value& windowIcon = platform::Value());
int MSGSTOP(const platform::Value& text = platform::Value(), const platform::Value& title = platform::Value(),
            const platform::Value& detailedText = platform::Value(),
            const platform::Value& informativeText = platform::Value(),
            const platform::Value& windowIcon = platform::Value());
// Answers 16384 for Yes, 65536 for No (also when the box is closed).
int MSGYESNO(const platform::Value& text = platform::Value(), const platform::Value& title = platform::Value(),
             const platform::Value& detailedText = platform::Value(),
             const platform::Value& informativeText = platform::Value(),
             const platform::Value& windowIcon = platform::Value());
// A box with no icon and an Ok button.
int KVXERR(const platform::Value& text = platform::Value(), const platform::Value& title = platform::Value());
