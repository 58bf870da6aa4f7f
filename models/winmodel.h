// winmodel: the controller behind one form. It holds the form's window, the
// window's central widget, the table object the form edits, the window model
// that opened it and the result the form hands back. Forms derive from it:
// their Init builds the window, PrepareUi presets it, Activate runs it.
//
// The window belongs to Qt's parent tree (or to Destroy); the model only
// watches it. The parent model is watched too, never kept alive; the table
// object is held by the model.
#pragma once

#include "platform/object.h"
#include "platform/value.h"

#include <QPointer>
#include <QWidget>

class winmodel : public platform::Object {
public:
    winmodel() = default;
    ~winmodel() override = default;

    QString className() const override { return QStringLiteral("WINMODEL"); }
    bool isDerivedFrom(const QString& name) const override;

    // The parent model: the argument when it is an object, else no value.
    virtual winmodel* Init(const platform::Value& parentModel = platform::Value());
    // Activates the window; for a modal window this returns when it closes.
    winmodel* Activate();
    platform::Value Cargo() const { return oCargo; }
    // Deletes the window early (not a child window, which stays as it is).
    void Destroy();
    // Presets the form before activation; forms add arguments of their own.
    virtual winmodel* PrepareUi() { return this; }
    QWidget* Central() const { return oCentral; }
    platform::Value Parent() const { return oParent; }
    // The parent model's window, nullptr when there is no parent model.
    QWidget* ParentWindow() const;
    QWidget* Window() const { return oWindow; }

protected:
    // Hooks a form binds to its window's activate and close callbacks.
    virtual bool __onActivate() { return true; }
    virtual bool __onClose() { return true; }

    platform::Value oCargo;
    QPointer<QWidget> oCentral;
    platform::Value oModelData;  // the table object, held by the model
    platform::Value oParent;     // watched
    QPointer<QWidget> oWindow;
};
