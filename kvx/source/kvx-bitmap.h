// kvx_bitmap: a framework label that shows a picture scaled to a size. The
// label keeps the scaled copy: a later resize of the label does not rescale
// it.
#pragma once

#include "kvx/source/kvx-label.h"

#include <QPixmap>

class kvx_bitmap : public kvx_label {
    Q_OBJECT
public:
    // Use KVXBITMAP.
    kvx_bitmap(kvx::ConstructKey key, QWidget* parent) : kvx_label(key, parent) {}

    // The label's current picture.
    QPixmap KvxPicture() const;
    // Shows `image` (a Qt pixmap or image object, or the name of a file or
    // resource) scaled to width x height (default: the label's size) with
    // Qt's aspect mode (0 ignore, 1 keep within the size, 2 keep by
    // expanding; anything else 1) and transformation (0 fast, 1 smooth;
    // anything else 0). A non-number takes the default. A picture that cannot
    // be had changes nothing. Answers the label's picture.
    QPixmap KvxPicture(const platform::Value& image, const platform::Value& width = platform::Value(),
                       const platform::Value& height = platform::Value(),
                       const platform::Value& aspectMode = platform::Value(),
                       const platform::Value& transformation = platform::Value());

protected:
    void __kvxUpdateImage(const platform::Value& image, const platform::Value& width, const platform::Value& height,
                          const platform::Value& aspectMode, const platform::Value& transformation);
};

// A picture label named `name` under `parent` (see kvx::ParentArg); nullptr
// when the name is already used below the parent. Owned by the parent, or by
// the caller when it has none.
kvx_bitmap* KVXBITMAP(const platform::Value& name = platform::Value(), const kvx::ParentArg& parent = kvx::ParentArg());
