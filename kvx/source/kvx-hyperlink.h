// kvx_hyperLink: a framework label that shows one hyperlink: a web or mail
// address that Qt opens with the system's browser or mail program, or an
// action link whose activation runs the link callback.
//
// The address (or action) and the caption are escaped for HTML, so the
// label always holds exactly one link with the scheme its operation names,
// a caption shows as typed, and the callback receives the action text as
// it was given.
#pragma once

#include "kvx/source/kvx-label.h"

class kvx_hyperLink : public kvx_label {
    Q_OBJECT
public:
    // Use KVXHYPERLINK. Rich text; selectable by mouse, links reachable by
    // mouse and keyboard.
    kvx_hyperLink(kvx::ConstructKey key, QWidget* parent);

    // Each shows one link, "http://" + address, "mailto:" + address, or the
    // action itself, captioned with `caption` (the address or action when
    // the caption is blank). A blank or non-text address changes nothing;
    // a non-text caption counts as blank. Web and mail links are opened by
    // Qt and run no callback; action links run it. Answer the label.
    kvx_hyperLink* KvxHttp(const platform::Value& address = platform::Value(),
                           const platform::Value& caption = platform::Value());
    kvx_hyperLink* KvxMailTo(const platform::Value& address = platform::Value(),
                             const platform::Value& caption = platform::Value());
    kvx_hyperLink* KvxRunAct(const platform::Value& action = platform::Value(),
                             const platform::Value& caption = platform::Value());

    // The link callback: the label and the link target (the action text),
    // once the label is awake.
    KVX_CALLBACK(LinkActivated, kvx::AfterWakeUp);

protected:
    // The label's bindings, then Qt's linkActivated(QString).
    bool __kvxConnect() override;
    bool __kvx_QlinkActivated(const QString& link);

private:
    kvx_hyperLink* setLink(const QString& scheme, const platform::Value& target, const platform::Value& caption,
                           bool external);
};

// A link label named `name` under `parent` (see kvx::ParentArg); nullptr when
// the name is already used below the parent. Owned by the parent, or by the
// caller when it has none.
kvx_hyperLink* KVXHYPERLINK(const platform::Value& name = platform::Value(),
                            const kvx::ParentArg& parent = kvx::ParentArg());
