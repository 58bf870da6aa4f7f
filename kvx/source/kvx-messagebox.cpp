#include "kvx/source/kvx-messagebox.h"

#include "kvx/source/kvx-abstractwin.h"

#include <QPointer>

kvx_messageBox::kvx_messageBox(kvx::ConstructKey key, QWidget* parent) : QMessageBox(parent), kvx_qobj(key) {}

int kvx_messageBox::KvxActivate() {
    if (m_running) return 0;
    m_running = true;
    QPointer<QMessageBox> guard(this);
    int code = 0;
    const bool ran = kvx::runNestedLoop([this, &code] { code = exec(); },
                                        [this, &guard] { return guard.isNull() || !isVisible(); }, this);
    // Deleted during its run (with its parent): not touched again.
    if (!guard) return 0;
    m_running = false;
    // Qt refused a nested loop: the answer is what the box was finished with.
    if (!ran) code = result();
    KVX_SETNOPARENT(static_cast<QMessageBox*>(this));
    return code;
}

kvx_messageBox* KVXMESSAGEBOX(const platform::Value& name, const kvx::ParentArg& parent) {
    return kvx::construct<kvx_messageBox>(name, parent);
}
