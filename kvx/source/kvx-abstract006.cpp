/*
 * Answers the date and time bases' members looked up by name, and extends the base's connection
 * with the EnabledChange event, which refreshes the input colours.
 */
#include "kvx/source/kvx-abstract006.h"

#include <QEvent>

bool kvx_abstract006::kvxBaseMember(const QString& name, platform::Value* answer) {
    // Matching ignores case, so "kvxdtos_qtformat" answers like "KvxDtoS_QtFormat"; an unknown
    // name leaves *answer untouched and answers false.
    const auto is = [&name](const char* op) { return name.compare(QLatin1String(op), Qt::CaseInsensitive) == 0; };
    if (is("KvxDtoS_QtFormat"))
        *answer = platform::Value(KvxDtoS_QtFormat());
    else if (is("KvxTime_QtFormat"))
        *answer = platform::Value(KvxTime_QtFormat());
    else if (is("KvxTtos_QtFormat"))
        *answer = platform::Value(KvxTtos_QtFormat());
    else if (is("KvxDestroyer"))
        *answer = KvxDestroyer();
    else
        return false;
    return true;
}

bool kvx_abstract006::__kvxConnect() {
    if (!kvx_qobj::__kvxConnect()) return false;
    kvxBinder().bindEvent(QEvent::EnabledChange, [this](QEvent* e) { return __kvx_QEnabledChange(e); });
    return true;
}

bool kvx_abstract006::__kvx_QEnabledChange(QEvent* event) {
    event->accept();
    __kvxSetUpColor();
    return false;
}
