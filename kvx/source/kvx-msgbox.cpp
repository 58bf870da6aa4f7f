/*
 * Builds a MessageBoxRequest from loosely typed script values and hands it to kvx::showMessageBox,
 * which takes one of three paths: an installed runner, a single line on standard error when there
 * is no QApplication, or a real modal kvx_messageBox. The runner lives in a function-local static,
 * so setMessageBoxRunner and showMessageBox share it without depending on global constructor
 * order. escapeButton supplies the answer on every path where no person presses a button: no GUI,
 * a box that could not be made, or a box destroyed while it ran. The short forms reach MSGBOX
 * through shortBox with fixed numeric icon, button and default values.
 */
#include "kvx/source/kvx-msgbox.h"

#include "kvx/source/kvx-abstractwin.h"
#include "kvx/source/kvx-messagebox.h"
#include "kvx/source/kvx-shared.h"
#include "kvx/source/kvx-utils.h"

#include <QApplication>
#include <QMessageBox>
#include <QMetaType>
#include <cstdio>
#include <limits>

using platform::Value;

namespace {

using kvx::kFrameworkIcon;

// Made on first use from any caller; it stays empty until setMessageBoxRunner installs a runner.
kvx::MessageBoxRunner& messageBoxRunner() {
    static kvx::MessageBoxRunner r;
    return r;
}

using kvx::textOrEmpty;

// A whole number from 0 up to the int range, else `fallback`.
int wholeOr(const Value& v, int fallback) {
    // A value that is not a number takes the fallback, so a text "3" given as icon gives 0.
    if (!v.isNumber()) return fallback;
    const platform::Number n = v.toNumber();
    // Fractions, negatives and values above INT_MAX are refused rather than truncated: 2.5, -1 and
    // 3e9 all give the fallback.
    if (!n.isInteger() || n.toInt64() < 0 || n.toInt64() > std::numeric_limits<int>::max()) return fallback;
    return static_cast<int>(n.toInt64());
}

std::optional<QPixmap> pixmapOf(const Value& v) {
    const auto* q = v.objectAs<kvx::QtValueObject>();
    // Only a QtValueObject whose variant holds exactly a QPixmap counts; anything else gives
    // nullopt, and the caller then reads the value as a numeric icon.
    if (!q || q->variant().userType() != QMetaType::QPixmap) return std::nullopt;
    return q->variant().value<QPixmap>();
}

int runRealMessageBox(const kvx::MessageBoxRequest& r) {
    // Also after the box is deleted: on X, deleting the window that had the
    // focus hands it to an application-modal window underneath.
    const kvx::FocusReturn focusReturn(nullptr);
    kvx_messageBox* made = KVXMESSAGEBOX(Value(), kvx::ParentArg(static_cast<QObject*>(r.parent.data())));
    // When the box cannot be made, the answer is the one that closing the box would give.
    if (!made) return kvx::escapeButton(r.buttons, r.defaultButton);
    // Watched: the box goes with its parent when that is destroyed meanwhile.
    QPointer<kvx_messageBox> box(made);
    box->setTextFormat(Qt::PlainText);
    box->setText(r.text);
    box->setStandardButtons(QMessageBox::StandardButtons(r.buttons));
    // A default of 0 is skipped, so no button is forced to be the default.
    if (r.defaultButton) box->setDefaultButton(QMessageBox::StandardButton(r.defaultButton));
    if (!r.title.isEmpty()) box->setWindowTitle(r.title);
    box->setWindowIcon(KVXQICONRETURNED(r.windowIcon));
    if (!r.informativeText.isEmpty()) box->setInformativeText(r.informativeText);
    if (!r.detailedText.isEmpty()) box->setDetailedText(r.detailedText);
    // A pixmap takes precedence over the numeric icon, and icon 0 sets no icon at all.
    if (r.iconPixmap)
        box->setIconPixmap(*r.iconPixmap);
    else if (r.icon > 0)
        box->setIcon(QMessageBox::Icon(r.icon));
    // Runs the modal loop. While it runs, the parent may be destroyed and take the box with it.
    const int answer = box->KvxActivate();
    // The QPointer is null once the box is gone, and the escape button's value is answered in
    // place of the lost one.
    if (!box) return kvx::escapeButton(r.buttons, r.defaultButton);
    // Goes through KVX_DELETE, so the deletion waits while a DeletionGuard is active. The cast
    // selects the QObject overload.
    KVX_DELETE(static_cast<QMessageBox*>(box.data()));
    return answer;
}

// The five short forms: MSGBOX with a fixed icon, buttons and default button.
int shortBox(const Value& text, const Value& title, const Value& detailed, const Value& informative,
             const Value& windowIcon, int icon, int buttons, int defaultButton) {
    return MSGBOX(text, title, detailed, informative, windowIcon, Value(icon), Value(buttons), Value(defaultButton));
}

}  // namespace

namespace kvx {

// Returns the replaced runner so that a test can put it back afterwards.
MessageBoxRunner setMessageBoxRunner(MessageBoxRunner runner) {
    MessageBoxRunner old = messageBoxRunner();
    messageBoxRunner() = std::move(runner);
    return old;
}

int escapeButton(int buttons, int defaultButton) {
    // The default must lie wholly inside the offered set. For example, buttons Yes|No
    // (16384|65536) with default No answer 65536, while a default of Cancel with those buttons
    // falls through.
    if (defaultButton && (buttons & defaultButton) == defaultButton) return defaultButton;
    // A power-of-two test: a single button answers itself, e.g. 1024 alone gives 1024.
    if (buttons && (buttons & (buttons - 1)) == 0) return buttons;
    // With several buttons and no usable default, No is tried before Cancel. Ok|Cancel answers
    // Cancel, and Ok|Save answers 0.
    if (buttons & QMessageBox::No) return QMessageBox::No;
    if (buttons & QMessageBox::Cancel) return QMessageBox::Cancel;
    return 0;
}

int showMessageBox(const MessageBoxRequest& request) {
    // A copy: the runner may replace itself.
    const MessageBoxRunner runner = messageBoxRunner();
    if (runner) return runner(request);
    // A process with only a QCoreApplication, or none at all, cannot show widgets. The request
    // becomes one line, "title: text", with the informative text on the next line; the detailed
    // text is left out.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        QString line = request.title.isEmpty() ? request.text : request.title + ": " + request.text;
        if (!request.informativeText.isEmpty()) line += '\n' + request.informativeText;
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
        return escapeButton(request.buttons, request.defaultButton);
    }
    return runRealMessageBox(request);
}

}  // namespace kvx

int MSGBOX(const Value& text, const Value& title, const Value& detailedText, const Value& informativeText,
           const Value& windowIcon, const Value& icon, const Value& buttons, const Value& defaultButton) {
    kvx::MessageBoxRequest r;
    r.text = textOrEmpty(text);
    r.title = textOrEmpty(title);
    r.detailedText = textOrEmpty(detailedText);
    r.informativeText = textOrEmpty(informativeText);
    // Pictures need a GUI application: without one the box only writes its text.
    const bool gui = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
    // Without a GUI, any window icon argument is replaced by the framework icon.
    r.windowIcon = gui && KVXISVALIDICON(windowIcon) ? windowIcon : Value(kFrameworkIcon);
    if (gui) r.iconPixmap = pixmapOf(icon);
    if (!r.iconPixmap) {
        const int n = wholeOr(icon, 0);
        // Numbers above QMessageBox::Question (4) become no icon, e.g. 7 gives 0.
        r.icon = n <= QMessageBox::Question ? n : 0;
    }
    // Buttons default to Ok when the argument is missing or is not a whole number. An explicit 0
    // passes through as no buttons.
    r.buttons = wholeOr(buttons, QMessageBox::Ok);
    r.defaultButton = wholeOr(defaultButton, 0);
    // Without a GUI the parent stays null.
    if (gui) r.parent = QApplication::focusWidget();
    return kvx::showMessageBox(r);
}

int MSGINFO(const Value& text, const Value& title, const Value& detailedText, const Value& informativeText,
            const Value& windowIcon) {
    return shortBox(text, title, detailedText, informativeText, windowIcon, QMessageBox::Information,
                    QMessageBox::Ok, 0);
}

int MSGWARNING(const Value& text, const Value& title, const Value& detailedText, const Value& informativeText,
               const Value& windowIcon) {
    return shortBox(text, title, detailedText, informativeText, windowIcon, QMessageBox::Warning, QMessageBox::Ok,
                    0);
}

int MSGSTOP(const Value& text, const Value& title, const Value& detailedText, const Value& informativeText,
            const Value& windowIcon) {
    return shortBox(text, title, detailedText, informativeText, windowIcon, QMessageBox::Critical,
                    QMessageBox::Ok, 0);
}

int MSGYESNO(const Value& text, const Value& title, const Value& detailedText, const Value& informativeText,
             const Value& windowIcon) {
    return shortBox(text, title, detailedText, informativeText, windowIcon, QMessageBox::Question,
                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
}

int KVXERR(const Value& text, const Value& title) {
    return shortBox(text, title, Value(), Value(), Value(), QMessageBox::NoIcon, QMessageBox::Ok, 0);
}
