#include "kvx/source/kvx-abstract006.h"

#include <QEvent>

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
