// Repeating timers of framework objects (the clock's refresh, the
// work-in-progress animation): the timeout runs as a handler of the object,
// through its binder, so it goes with the object's other bindings; a timer
// is released without ever being deleted inside its own timeout.
#pragma once

#include <QPointer>
#include <QTimer>
#include <functional>

class kvx_qobj;

namespace kvx {

// A new timer owned by the owner's Qt object, with the interval, not started;
// each timeout runs `handler` as a handler of the owner.
QTimer* makeHandlerTimer(kvx_qobj* owner, int intervalMs, std::function<void()> handler);

// Stops the timer, cuts its connections, detaches it and deletes it later;
// clears `timer`. Answers whether it was running.
bool releaseTimer(QPointer<QTimer>& timer);

}  // namespace kvx
