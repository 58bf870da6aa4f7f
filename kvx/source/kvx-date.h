// kvx_date: holds one QDate and converts it to and from the program's date
// value (the empty date stands for an invalid QDate) and the text
// "yyyyMMdd". A message the class does not declare goes to the held QDate
// (member()), through a fixed table of Qt's QDate methods; the base's
// operations (kvx_abstract006: the three patterns, KvxDestroyer) first.
//
// Objects live in a std::shared_ptr made by KVXDATE.
#pragma once

#include "kvx/source/kvx-abstract006.h"
#include "platform/date.h"

#include <QDate>
#include <QString>
#include <memory>

class kvx_date : public kvx_abstract006 {
public:
    // Use KVXDATE.
    explicit kvx_date(kvx::ConstructKey key) : kvx_abstract006(key) {}
    ~kvx_date() override = default;

    QString className() const override { return QStringLiteral("KVX_DATE"); }
    bool isDerivedFrom(const QString& name) const override;

    // No arguments: an invalid date.
    kvx_date& init();
    kvx_date& init(int year, int month, int day);

    // Today, from the program's clock.
    platform::Date KvxCurrentAsQuorvel() const;
    // "yyyyMMdd"; "" when the held date is invalid.
    QString KvxDtoS() const;
    // The empty date when the held date is invalid.
    platform::Date KvxGetAsQuorvel() const;
    // The empty date makes the held date invalid.
    kvx_date& KvxSetAsQuorvel(const platform::Date& date = platform::Date());
    kvx_date& KvxSetCurrent();
    // Text that does not match "yyyyMMdd" gives an invalid date.
    kvx_date& KvxStoD(const QString& text = QString());
    ::QDate QDate() const { return oQtObject; }

    // A message the class does not declare (a leading "_" dropped): the held
    // QDate's method of that name, letter case ignored, called with `args`
    // (year, addDays, toString ...; see the table in kvx-date.cpp). No such
    // method raises generic 13 "Invalid class member", arguments that do not
    // fit it generic 1 "Argument error", subsystem "xxx_date", operation
    // "xxx_date:" + the name, can substitute; the answer is the handler's.
    platform::Value member(const QString& name, const platform::Array& args = {});

protected:
    ::QDate oQtObject;
};

std::shared_ptr<kvx_date> KVXDATE();
std::shared_ptr<kvx_date> KVXDATE(int year, int month, int day);
