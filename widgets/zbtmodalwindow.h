// zbt_ModalWindow: a modal window that, once shown, fits its size to its
// contents and centres itself again before the caller's activate-post
// callback runs. The window keeps the base's activate-post callback for
// that step; KvxOnActivatePost stores the caller's callback aside, also
// when called through kvx_abstractwin.
#pragma once

#include "kvx/source/kvx-modalwindow.h"

class zbt_ModalWindow : public kvx_modalWindow {
    Q_OBJECT
public:
    // Init: the modal window's construction; minimum size the size hint of
    // that moment; centred; the base's activate-post runs __onActivatePost.
    // Use ZBTMODALWINDOW.
    zbt_ModalWindow(kvx::ConstructKey key, QWidget* parent);

    // Adjusts the size to the contents, centres the window, then calls the
    // caller's callback (no arguments) when one is stored. Answers true.
    bool __onActivatePost();
    // The caller's activate-post callback: a callable or no value is stored,
    // anything else ignored. Answers the stored one.
    platform::Value KvxOnActivatePost() const override { return bFakeActivatePost; }
    platform::Value KvxOnActivatePost(const platform::Value& callback) override;

protected:
    platform::Value bFakeActivatePost;
};

// A self-sizing modal window named `name` under `parent` (see
// kvx::ParentArg); nullptr when the name is taken. Owned as a modal window.
zbt_ModalWindow* ZBTMODALWINDOW(const platform::Value& name = platform::Value(),
                                const kvx::ParentArg& parent = kvx::ParentArg());
