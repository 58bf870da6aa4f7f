// The notice hook of the bookkeeping operations.
#include "zbtlib/zbtops.h"

#include "platform/trace.h"

#include <utility>

namespace zbtops {

namespace {

void toTrace(const QString& text) { platform::trace::write(platform::trace::Level::Info, text); }

NoticeHook& installed() {
    static NoticeHook hook = toTrace;
    return hook;
}

}  // namespace

NoticeHook setNoticeHook(NoticeHook hook) {
    NoticeHook previous = std::move(installed());
    installed() = hook ? std::move(hook) : NoticeHook(toTrace);
    return previous;
}

void notice(const QString& text) {
    // A copy: the hook may install another one while it runs.
    const NoticeHook hook = installed();
    hook(text);
}

}  // namespace zbtops
