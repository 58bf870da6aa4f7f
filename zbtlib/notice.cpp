// The notice and failure log hooks of the bookkeeping operations.
#include "zbtlib/zbtops.h"

#include "platform/trace.h"

#include <utility>

namespace zbtops {

namespace {

void toTrace(const QString& text) { platform::trace::write(platform::trace::Level::Info, text); }

void failureToTrace(const platform::ErrorRecord& e) {
    platform::trace::write(platform::trace::Level::Error, platform::describeError(e));
}

// The installed hook of each kind, its default put back for an empty one.
template <class Hook>
Hook swapHook(Hook& installed, Hook hook, const Hook& fallback) {
    Hook previous = std::move(installed);
    installed = hook ? std::move(hook) : fallback;
    return previous;
}

NoticeHook& installedNotice() {
    static NoticeHook hook = toTrace;
    return hook;
}

FailureLogHook& installedFailureLog() {
    static FailureLogHook hook = failureToTrace;
    return hook;
}

}  // namespace

NoticeHook setNoticeHook(NoticeHook hook) { return swapHook(installedNotice(), std::move(hook), NoticeHook(toTrace)); }

void notice(const QString& text) {
    // A copy: the hook may install another one while it runs.
    const NoticeHook hook = installedNotice();
    hook(text);
}

FailureLogHook setFailureLogHook(FailureLogHook hook) {
    return swapHook(installedFailureLog(), std::move(hook), FailureLogHook(failureToTrace));
}

void logFailure(const platform::ErrorRecord& e) {
    const FailureLogHook hook = installedFailureLog();
    hook(e);
}

}  // namespace zbtops
