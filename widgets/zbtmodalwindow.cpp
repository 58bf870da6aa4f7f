/*
 * Makes a modal window fit its contents and centre itself again when activated, before the
 * caller's callback runs. The constructor points the base's activate-post slot at
 * __onActivatePost, while KvxOnActivatePost keeps the caller's callback in bFakeActivatePost, so
 * replacing or clearing that callback never removes the fitting step.
 */
#include "widgets/zbtmodalwindow.h"

#include <QPointer>

using platform::Array;
using platform::Value;

zbt_ModalWindow::zbt_ModalWindow(kvx::ConstructKey key, QWidget* parent) : kvx_modalWindow(key, parent) {
    setMinimumSize(sizeHint());
    KvxCentered(true);
    bKvxActivatePost.set(Value::block([this](const Array&) { return Value(__onActivatePost()); }));
}

bool zbt_ModalWindow::__onActivatePost() {
    adjustSize();
    KvxCenterWindow();
    // The local copy keeps the callback alive while it runs, even when it closes this window.
    const Value callback = bFakeActivatePost;  // it may close this window
    if (callback.isBlock()) callback.call({});
    return true;
}

Value zbt_ModalWindow::KvxOnActivatePost(const Value& callback) {
    if (callback.isBlock() || callback.isNil()) bFakeActivatePost = callback;
    return bFakeActivatePost;
}

zbt_ModalWindow* ZBTMODALWINDOW(const Value& name, const kvx::ParentArg& parent) {
    return kvx::construct<zbt_ModalWindow>(name, parent);
}
