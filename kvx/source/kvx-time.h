// kvx_time: holds one QTime and converts it to and from the text
// "HH:mm:ss" ("" stands for an invalid time). A message the class does not
// declare goes to the held QTime (member()), through a fixed table of Qt's
// QTime methods; the base's operations (kvx_abstract006) first.
//
// Objects live in a std::shared_ptr made by KVXTIME.
#pragma once

#include "kvx/source/kvx-abstract006.h"

#include <QString>
#include <QTime>
#include <memory>

class kvx_time : public kvx_abstract006 {
public:
    // Use KVXTIME.
    explicit kvx_time(kvx::ConstructKey key) : kvx_abstract006(key) {}
    ~kvx_time() override = default;

    QString className() const override { return QStringLiteral("KVX_TIME"); }
    bool isDerivedFrom(const QString& name) const override;

    // No arguments: an invalid time.
    kvx_time& init();
    kvx_time& init(int hour, int minute, int second = 0, int msec = 0);

    // The time of day now, from the program's clock, as "HH:mm:ss".
    QString KvxCurrentAsQuorvel() const;
    // "HH:mm:ss"; "" when the held time is invalid.
    QString KvxGetAsQuorvel() const;
    // Text that does not match "HH:mm:ss" makes the held time invalid.
    kvx_time& KvxSetAsQuorvel(const QString& text = QString());
    // Now, to the millisecond.
    kvx_time& KvxSetCurrent();
    ::QTime QTime() const { return oQtObject; }

    // A message the class does not declare: as kvx_date::member, over the
    // held QTime (hour, addSecs, toString ...); subsystem "xxx_time".
    platform::Value member(const QString& name, const platform::Array& args = {});

protected:
    ::QTime oQtObject;
};

std::shared_ptr<kvx_time> KVXTIME();
std::shared_ptr<kvx_time> KVXTIME(int hour, int minute, int second = 0, int msec = 0);
