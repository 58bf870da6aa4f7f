// kvx_cwBoxLabeled: a frameless box holding a caption label above one editor
// of nine kinds; the record-editor forms lay out each field with one. The
// form makes the box with the field's name, sets the caption on the box and
// configures the editor, reached as the box's edit(). The box's caption,
// enabled state and value act on its label and editor, also when the box is
// reached as a kvx_qobj*. Giving the box the focus hands it to the editor
// (its focus proxy).
//
// Kinds: 1 (and any other value) line edit, 2 text input, 3 numeric input,
// 4 date input, 5 date input with calendar, 6 combo box, 7 list box,
// 8 date-time editor, 9 date editor.
#pragma once

#include "kvx/source/kvx-containers.h"
#include "kvx/source/kvx-layout.h"

#include <QPointer>

class kvx_label;

class kvx_cwBoxLabeled : public kvx_frame {
    Q_OBJECT
public:
    // Use the constructor functions below. The layout, the label and the
    // editor are made with the box as their parent, never in an open object
    // scope.
    kvx_cwBoxLabeled(kvx::ConstructKey key, QWidget* parent, int kind);

    // The label's value: its text.
    QString KvxCaption() const override;
    QString KvxCaption(const QString& text) override;
    // The editor's enabled state; the label keeps its look.
    bool KvxEnabled() const override;
    bool KvxEnabled(bool on) override;

    int kind() const { return m_kind; }
    // The members layOut, label and edit; nullptr once gone.
    kvx_vboxLayout* layOut() const { return m_layOut.data(); }
    kvx_label* label() const;
    kvx_qobj* edit() const;
    template <class T>
    T* editAs() const {
        return dynamic_cast<T*>(edit());
    }

protected:
    // The editor's value.
    platform::Value __kvxValueGet() override;
    platform::Value __kvxValueSet(const platform::Value& v) override;

private:
    static QWidget* makeEditor(int kind, QWidget* box);

    int m_kind;
    QPointer<kvx_vboxLayout> m_layOut;
    QPointer<QWidget> m_label;
    QPointer<QWidget> m_edit;
};

// Each makes a box of its kind named `name` (the field's name) under
// `parent`, or in the innermost open container without one (see
// kvx::ParentArg); nullptr when the name is already used below the parent.
kvx_cwBoxLabeled* KVXCWLINEEDIT(const platform::Value& name, const kvx::ParentArg& parent = kvx::ParentArg());
kvx_cwBoxLabeled* KVXCWINPUTTEXT(const platform::Value& name, const kvx::ParentArg& parent = kvx::ParentArg());
kvx_cwBoxLabeled* KVXCWINPUTNUMERIC(const platform::Value& name, const kvx::ParentArg& parent = kvx::ParentArg());
kvx_cwBoxLabeled* KVXCWINPUTDATE(const platform::Value& name, const kvx::ParentArg& parent = kvx::ParentArg());
kvx_cwBoxLabeled* KVXCWINPUTDATEC(const platform::Value& name, const kvx::ParentArg& parent = kvx::ParentArg());
kvx_cwBoxLabeled* KVXCWCOMBOBOX(const platform::Value& name, const kvx::ParentArg& parent = kvx::ParentArg());
kvx_cwBoxLabeled* KVXCWLISTBOX(const platform::Value& name, const kvx::ParentArg& parent = kvx::ParentArg());
kvx_cwBoxLabeled* KVXCWDATETIMEEDIT(const platform::Value& name, const kvx::ParentArg& parent = kvx::ParentArg());
kvx_cwBoxLabeled* KVXCWDATEEDIT(const platform::Value& name, const kvx::ParentArg& parent = kvx::ParentArg());
// Any kind by number (the nine functions above are this with their kind).
kvx_cwBoxLabeled* KVXCWBOXLABELED(int kind, const platform::Value& name,
                                  const kvx::ParentArg& parent = kvx::ParentArg());
