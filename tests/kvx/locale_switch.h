// Switches the framework locale for the life of the object (the tests of
// numbers and separators under an Italian locale).
#pragma once

#include "kvx/source/kvx-main.h"
#include "platform/value.h"

#include <QLocale>

namespace kvxtest {

class LocaleSwitch {
public:
    LocaleSwitch(QLocale::Language language, QLocale::Country country) {
        const QLocale before = KVX_FRAMEWORK()->QtLocale();
        m_language = before.language();
        m_country = before.country();
        KVX_FRAMEWORK()->SwitchLang(platform::Value(int(language)), platform::Value(int(country)));
    }
    ~LocaleSwitch() { KVX_FRAMEWORK()->SwitchLang(platform::Value(int(m_language)), platform::Value(int(m_country))); }
    LocaleSwitch(const LocaleSwitch&) = delete;
    LocaleSwitch& operator=(const LocaleSwitch&) = delete;

private:
    QLocale::Language m_language;
    QLocale::Country m_country;
};

}  // namespace kvxtest
