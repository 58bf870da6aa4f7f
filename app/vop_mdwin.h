// vopwinmodel: a smaller window model with no table object and no result;
// its two hooks are declared without a body, for subclasses to define.
#pragma once

#include "platform/object.h"
#include "platform/value.h"

#include <QPointer>
#include <QWidget>
#include <optional>

class vopwinmodel : public platform::Object {
public:
    vopwinmodel() = default;
    ~vopwinmodel() override = default;

    QString className() const override { return QStringLiteral("VOPWINMODEL"); }
    bool isDerivedFrom(const QString& name) const override;

    // The parent model: the argument when it is an object, else no value.
    vopwinmodel* INIT(const platform::Value& parentModel = platform::Value());
    // Activates the window and answers true.
    bool Activate();
    QWidget* Central() const { return oCentral; }
    platform::Value Parent() const { return oParent; }
    QWidget* Window() const { return oWindow; }

protected:
    // Not defined here: no value until a subclass defines them.
    virtual std::optional<platform::Value> __onActivate() { return std::nullopt; }
    virtual std::optional<platform::Value> __onClose() { return std::nullopt; }

    QPointer<QWidget> oWindow;
    QPointer<QWidget> oCentral;
    platform::Value oParent;  // watched
};
