/*
 * Makes timers whose timeouts run through the owner's binder dispatch, and releases them by
 * stopping, disconnecting, unparenting and deferring deletion.
 */
#include "kvx/source/kvx-timer.h"

#include "kvx/source/kvx-qobj.h"

QTimer* kvx::makeHandlerTimer(kvx_qobj* owner, int intervalMs, std::function<void()> handler) {
    auto* timer = new QTimer(owner->qtObject());
    timer->setInterval(intervalMs);
    kvx::Binder& binder = owner->kvxBinder();
    // The QPointer and the binder as connection context together keep a timeout from reaching a
    // binder that has been destroyed.
    QPointer<kvx::Binder> b(&binder);
    binder.keep(QObject::connect(timer, &QTimer::timeout, &binder, [b, handler = std::move(handler)] {
        if (b) b->dispatch(handler);
    }));
    return timer;
}

bool kvx::releaseTimer(QPointer<QTimer>& timer) {
    QTimer* t = timer.data();
    // The caller's pointer is cleared before any teardown, so it never points at a timer that is
    // about to be deleted.
    timer = nullptr;
    if (!t) return false;
    const bool wasRunning = t->isActive();
    t->stop();
    QObject::disconnect(t, nullptr, nullptr, nullptr);
    t->setParent(nullptr);
    // Deletion is deferred so the timer survives if this is called from inside its own timeout
    // handler.
    t->deleteLater();
    return wasRunning;
}
