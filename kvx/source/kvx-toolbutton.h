// kvx_toolButton: a Qt tool button under the object model with the clicked
// callback of kvx_abstract002. Made with a tool bar as parent, it adds itself
// to that tool bar; at its wake-up it takes the tool-button style and the
// button size of a framework tool bar it sits in, then its own size, which
// wins.
//
// kvx::ButtonSize: the button-size rule shared with the tool bar.
#pragma once

#include "kvx/source/kvx-abstract.h"

#include <QSize>
#include <QToolButton>
#include <optional>

namespace kvx {

// A fixed button size or none. A size is taken only when both sides are at
// least 1; otherwise the old one stays. Every setter answers the stored size.
class ButtonSize {
public:
    const std::optional<QSize>& get() const { return m_size; }
    // A number n gives n by n; a Qt size (a kvx::QtValueObject holding a
    // QSize) its width and height; anything else nothing.
    const std::optional<QSize>& set(const platform::Value& size);
    const std::optional<QSize>& set(const QSize& size);
    // Width by height when both are numbers.
    const std::optional<QSize>& set(const platform::Value& width, const platform::Value& height);
    void clear() { m_size.reset(); }

private:
    std::optional<QSize> m_size;
};

}  // namespace kvx

class kvx_toolButton : public QToolButton, public kvx_abstract002 {
    Q_OBJECT
public:
    // Use KVXTOOLBUTTON. A QToolBar parent gets the button as a widget.
    kvx_toolButton(kvx::ConstructKey key, QWidget* parent);

    // The button's own fixed size (kvx::ButtonSize), applied at the wake-up.
    std::optional<QSize> KvxButtonSize() const { return oKvxButtonSize.get(); }
    std::optional<QSize> KvxButtonSize(const platform::Value& size) { return oKvxButtonSize.set(size); }
    std::optional<QSize> KvxButtonSize(const QSize& size) { return oKvxButtonSize.set(size); }
    std::optional<QSize> KvxButtonSize(const platform::Value& width, const platform::Value& height) {
        return oKvxButtonSize.set(width, height);
    }
    // Forgets the own size, then the clicked mixin's destroyer.
    platform::Value KvxDestroyer() override;

protected:
    // The style and button size of a kvx_toolBar parent, then the own size.
    bool __kvxObjCustomization() override;

    kvx::ButtonSize oKvxButtonSize;
};

// A tool button named `name` under `parent` (see kvx::ParentArg); nullptr
// when the name is already used below the parent. Owned by the parent, or by
// the caller when it has none.
kvx_toolButton* KVXTOOLBUTTON(const platform::Value& name = platform::Value(),
                              const kvx::ParentArg& parent = kvx::ParentArg());
