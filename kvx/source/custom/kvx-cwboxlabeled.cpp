/*
 * Builds the labeled field box: the constructor makes a vertical layout, a caption label and one
 * editor chosen by kind, all with the box as parent, and stacks the label above the editor. The
 * caption, enabled-state and value calls look up the label or editor through guarded pointers on
 * each call and answer an empty or false result when it is gone. Each KVXCW function passes its
 * fixed kind to KVXCWBOXLABELED, which hands name, parent and kind to kvx::construct.
 */
#include "kvx/source/custom/kvx-cwboxlabeled.h"

#include "kvx/source/kvx-combobox.h"
#include "kvx/source/kvx-dateedit.h"
#include "kvx/source/kvx-inputdate.h"
#include "kvx/source/kvx-inputnumeric.h"
#include "kvx/source/kvx-inputtext.h"
#include "kvx/source/kvx-label.h"
#include "kvx/source/kvx-layout.h"
#include "kvx/source/kvx-lineedit.h"
#include "kvx/source/kvx-listbox.h"

using platform::Value;

namespace {

// Kind numbers read by makeEditor; kLineEdit has no case of its own and is served by the default
// branch.
enum EditorKind {
    kLineEdit = 1,
    kInputText = 2,
    kInputNumeric = 3,
    kInputDate = 4,
    kInputDateC = 5,
    kComboBox = 6,
    kListBox = 7,
    kDateTimeEdit = 8,
    kDateEdit = 9,
};

// Turns each constructor function's typed pointer into a QWidget* so every switch branch answers
// the same type; a nullptr stays nullptr.
template <class T>
QWidget* widgetOf(T* object) {
    return object;
}

}  // namespace

// Any kind not listed, such as 0 or 10, makes a line edit, exactly as kind 1 does.
QWidget* kvx_cwBoxLabeled::makeEditor(int kind, QWidget* box) {
    // No name: each editor gets a generated one.
    switch (kind) {
    case kInputText: return widgetOf(KVXINPUTTEXT(Value(), box));
    case kInputNumeric: return widgetOf(KVXINPUTNUMERIC(Value(), box));
    case kInputDate: return widgetOf(KVXINPUTDATE(Value(), box));
    case kInputDateC: return widgetOf(KVXINPUTDATEC(Value(), box));
    case kComboBox: return widgetOf(KVXCOMBOBOX(Value(), box));
    case kListBox: return widgetOf(KVXLISTBOX(Value(), box));
    case kDateTimeEdit: return widgetOf(KVXDATETIMEEDIT(Value(), box));
    case kDateEdit: return widgetOf(KVXDATEEDIT(Value(), box));
    default: return widgetOf(KVXLINEEDIT(Value(), box));
    }
}

kvx_cwBoxLabeled::kvx_cwBoxLabeled(kvx::ConstructKey key, QWidget* parent, int kind)
    : kvx_frame(key, parent), m_kind(kind) {
    // Every part with the box as its parent: inside an open scope a layout
    // given no parent would land on the scope's widget instead.
    m_layOut = KVXVBOXLAYOUT(Value(), static_cast<QWidget*>(this));
    // KVXVBOXLAYOUT may answer nullptr; then the label and editor are still made but never placed
    // in a layout. Spacing 1 and zero margins keep the caption tight over the editor.
    if (m_layOut) {
        m_layOut->setSpacing(1);
        m_layOut->setContentsMargins(0, 0, 0, 0);
    }
    m_label = KVXLABEL(Value(), static_cast<QWidget*>(this));
    m_edit = makeEditor(kind, this);
    if (m_layOut) {
        if (m_label) m_layOut->addWidget(m_label);
        if (m_edit) m_layOut->addWidget(m_edit);
        // Skipped when making the layout with the box as parent has already installed it as the
        // box's layout.
        if (layout() != m_layOut) setLayout(m_layOut);
    }
    // Focus given to the box goes on to the editor; with no editor the box keeps it.
    if (m_edit) setFocusProxy(m_edit);
    setFrameStyle(QFrame::NoFrame);
}

// nullptr when the label is gone or is not a kvx_label.
kvx_label* kvx_cwBoxLabeled::label() const { return qobject_cast<kvx_label*>(m_label.data()); }

// Every caller below treats a nullptr answer as a missing editor.
kvx_qobj* kvx_cwBoxLabeled::edit() const { return kvx::frameworkObject(m_edit.data()); }

// Empty text when there is no label.
QString kvx_cwBoxLabeled::KvxCaption() const {
    kvx_label* l = label();
    return l ? l->KvxValue().toText() : QString();
}

QString kvx_cwBoxLabeled::KvxCaption(const QString& text) {
    kvx_label* l = label();
    return l ? l->KvxValue(text).toText() : QString();
}

// False when there is no editor.
bool kvx_cwBoxLabeled::KvxEnabled() const {
    const kvx_qobj* e = edit();
    return e && e->KvxEnabled();
}

bool kvx_cwBoxLabeled::KvxEnabled(bool on) {
    kvx_qobj* e = edit();
    return e && e->KvxEnabled(on);
}

// An empty Value when there is no editor.
Value kvx_cwBoxLabeled::__kvxValueGet() {
    kvx_qobj* e = edit();
    return e ? e->KvxValue() : Value();
}

// Always answers an empty Value, after passing `v` to the editor when one exists.
Value kvx_cwBoxLabeled::__kvxValueSet(const Value& v) {
    if (kvx_qobj* e = edit()) e->KvxValue(v);
    return Value();
}

// `kind` is passed through unchecked; makeEditor decides what an unknown number gives.
kvx_cwBoxLabeled* KVXCWBOXLABELED(int kind, const Value& name, const kvx::ParentArg& parent) {
    return kvx::construct<kvx_cwBoxLabeled>(name, parent, kind);
}

kvx_cwBoxLabeled* KVXCWLINEEDIT(const Value& name, const kvx::ParentArg& parent) {
    return KVXCWBOXLABELED(kLineEdit, name, parent);
}
kvx_cwBoxLabeled* KVXCWINPUTTEXT(const Value& name, const kvx::ParentArg& parent) {
    return KVXCWBOXLABELED(kInputText, name, parent);
}
kvx_cwBoxLabeled* KVXCWINPUTNUMERIC(const Value& name, const kvx::ParentArg& parent) {
    return KVXCWBOXLABELED(kInputNumeric, name, parent);
}
kvx_cwBoxLabeled* KVXCWINPUTDATE(const Value& name, const kvx::ParentArg& parent) {
    return KVXCWBOXLABELED(kInputDate, name, parent);
}
kvx_cwBoxLabeled* KVXCWINPUTDATEC(const Value& name, const kvx::ParentArg& parent) {
    return KVXCWBOXLABELED(kInputDateC, name, parent);
}
kvx_cwBoxLabeled* KVXCWCOMBOBOX(const Value& name, const kvx::ParentArg& parent) {
    return KVXCWBOXLABELED(kComboBox, name, parent);
}
kvx_cwBoxLabeled* KVXCWLISTBOX(const Value& name, const kvx::ParentArg& parent) {
    return KVXCWBOXLABELED(kListBox, name, parent);
}
kvx_cwBoxLabeled* KVXCWDATETIMEEDIT(const Value& name, const kvx::ParentArg& parent) {
    return KVXCWBOXLABELED(kDateTimeEdit, name, parent);
}
kvx_cwBoxLabeled* KVXCWDATEEDIT(const Value& name, const kvx::ParentArg& parent) {
    return KVXCWBOXLABELED(kDateEdit, name, parent);
}
