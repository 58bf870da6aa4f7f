// What the two record-editor forms share: the translated texts, the
// settings values, the stop box that puts the focus back on its field, the
// refusal of text the code page cannot hold, and the steps the forms take
// alike: building the window with its tool bar and boxes, opening the
// record for editing, closing on a record in use, the guarded write and
// the close.
#pragma once

#include "platform/value.h"

#include <QString>
#include <functional>
#include <initializer_list>

class QWidget;
class kvx_abstract007;
class kvx_cwBoxLabeled;
class q7n_dbtable;

namespace forms {

// The text through the framework's translation, context "thisapp".
QString tr(const QString& text);

// The stop box with the translated message, then the focus back on the
// field. Answers false, for the exit check that calls it.
bool refuse(kvx_abstract007* field, const QString& message);

// A callback that runs the member of the form while the form lives (a
// watching value: the form may be gone before its window).
template <class Form>
platform::Value hook(Form* form, bool (Form::*member)()) {
    const platform::Value self = platform::Value::object(form);
    return platform::Value::block([self, member](const platform::Array&) {
        auto* f = self.template objectAs<Form>();
        return platform::Value(f ? (f->*member)() : true);
    });
}

// How a box's editor is limited by its table field.
enum class Rule { None, Mask, MaxLength };

struct BoxField {
    int kind;  // 2 text, 3 numeric
    const char* name;
    int y, width;
    const char* caption;
    Rule rule;
    platform::Value valid;  // the exit check, or no value
    bool enabled;
};

// The window and central widget of an editor form.
struct Frame {
    QWidget* window = nullptr;
    QWidget* central = nullptr;
};

// A modal window under `parentWindow` with the caption, maximum size the
// setting "MinQSize", centred, the activate and close callbacks; the tool
// bar with the exit button and the disabled save button "btsave"; the
// central widget with the boxes at x 10 and height 40, each limited by its
// field of `table`. The central widget's minimum size takes in the boxes
// (it has no layout), so that the window opens showing all of them.
Frame buildFrame(QWidget* parentWindow, const QString& caption, const platform::Value& onActivate,
                 const platform::Value& onClose, const platform::Value& onSave, q7n_dbtable* table,
                 std::initializer_list<BoxField> boxes);

kvx_cwBoxLabeled* findBox(QWidget* central, const char* name);
kvx_abstract007* editorOf(kvx_cwBoxLabeled* box);
// A validator callback that refuses typed text the code page cannot hold.
platform::Value codePageValidator();

// After the look-up: the `locked` boxes disabled, the `editable` ones and
// the save button enabled, the focus in `focus`.
void openForEditing(QWidget* window, QWidget* central, std::initializer_list<const char*> locked,
                    std::initializer_list<const char*> editable, const char* focus);

// The record is in use: the stop box, and the window closed. Closed while
// it wakes up, the window runs no close callback: `onClose` then runs here.
void closeInUse(QWidget* window, bool activating, const std::function<bool()>& onClose);

// Writes the record. One not found at the look-up is added only while
// `exists()` still answers false under the table's append lock; `fill` fills
// the buffer (blanked for a new record). A refused write shows "Record not
// update" and answers false; a found record's lock is kept.
bool writeRecord(q7n_dbtable& table, bool found, const std::function<bool()>& exists,
                 const std::function<void()>& fill);

// The close: every lock of the table's work area released and the parent
// model's window activated again.
void releaseAndReturn(q7n_dbtable* table, QWidget* parentWindow);

// Closes the window (its close cascade).
void release(QWidget* window);

}  // namespace forms
