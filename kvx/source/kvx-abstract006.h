// kvx_abstract006: the base of the date and time editors. A mixin over
// kvx_qobj (no Qt class) that only answers the three Qt patterns of the
// date and time family: "yyyyMMdd", "HH:mm:ss" and "yyyyMMddHHmmsszzz"
// (kvx::kDtoSQtFormat ..., shared with the date, time and date-time values).
// Nothing changes them. It also binds the editors' EnabledChange event to
// the input colours.
#pragma once

#include "kvx/source/kvx-dtvalues.h"
#include "kvx/source/kvx-qobj.h"

#include <QString>

class kvx_abstract006 : public kvx_qobj {
public:
    explicit kvx_abstract006(kvx::ConstructKey key) : kvx_qobj(key) {}

    QString KvxDtoS_QtFormat() const { return cKvxDtoS_QtFormat; }
    QString KvxTime_QtFormat() const { return cKvxTime_QtFormat; }
    QString KvxTtos_QtFormat() const { return cKvxTtos_QtFormat; }

    // The operations above and KvxDestroyer by name (case ignored), for the
    // member lookup of the values that derive from this class: true with
    // the answer when the name is one of them.
    bool kvxBaseMember(const QString& name, platform::Value* answer);

protected:
    QStringList kvxMixinNames() const override {
        return kvx_qobj::kvxMixinNames() << QStringLiteral("KVX_ABSTRACT006");
    }
    // The base's bindings, then EnabledChange.
    bool __kvxConnect() override;
    // Accepts the event and applies the input colours of the new state;
    // answers false (Qt goes on with it).
    bool __kvx_QEnabledChange(QEvent* event) override;

    const QString cKvxDtoS_QtFormat = QLatin1String(kvx::kDtoSQtFormat);
    const QString cKvxTime_QtFormat = QLatin1String(kvx::kTimeQtFormat);
    const QString cKvxTtos_QtFormat = QLatin1String(kvx::kTtoSQtFormat);
};
