/*
 * Gets a picture from a wrapped Qt value or from a file or resource name, scales it with clamped
 * Qt modes and sets the scaled copy on the label. KvxPicture with arguments runs that update, then
 * reads the label's picture back.
 */
#include "kvx/source/kvx-bitmap.h"

#include "kvx/source/kvx-utils.h"

using platform::Value;

namespace {

// The number, or `fallback` when the value is none.
int numberOr(const Value& v, int fallback) { return v.isNumber() ? static_cast<int>(v.toInt()) : fallback; }

// Only a wrapped Qt value convertible to QPixmap gives a picture. Other objects and non-texts give
// a null pixmap, which __kvxUpdateImage treats as nothing to do.
QPixmap pictureOf(const Value& image) {
    if (image.isObject()) {
        if (const auto* qt = image.objectAs<kvx::QtValueObject>()) return qt->variant().value<QPixmap>();
        return QPixmap();
    }
    QPixmap picture;
    if (image.isText()) picture.load(image.toText());
    return picture;
}

}  // namespace

QPixmap kvx_bitmap::KvxPicture() const { return pixmap(Qt::ReturnByValue); }

QPixmap kvx_bitmap::KvxPicture(const Value& image, const Value& width, const Value& height, const Value& aspectMode,
                               const Value& transformation) {
    __kvxUpdateImage(image, width, height, aspectMode, transformation);
    return KvxPicture();
}

void kvx_bitmap::__kvxUpdateImage(const Value& image, const Value& width, const Value& height, const Value& aspectMode,
                                  const Value& transformation) {
    const QPixmap picture = pictureOf(image);
    if (picture.isNull()) return;
    int aspect = numberOr(aspectMode, Qt::KeepAspectRatio);
    // Numbers out of range fall back to keeping the aspect ratio: an aspectMode of 5 becomes
    // Qt::KeepAspectRatio.
    if (aspect < Qt::IgnoreAspectRatio || aspect > Qt::KeepAspectRatioByExpanding) aspect = Qt::KeepAspectRatio;
    int mode = numberOr(transformation, Qt::FastTransformation);
    if (mode != Qt::FastTransformation && mode != Qt::SmoothTransformation) mode = Qt::FastTransformation;
    // A width or height that is not a number takes the label's current size at this moment.
    setPixmap(picture.scaled(numberOr(width, this->width()), numberOr(height, this->height()),
                             static_cast<Qt::AspectRatioMode>(aspect), static_cast<Qt::TransformationMode>(mode)));
}

kvx_bitmap* KVXBITMAP(const Value& name, const kvx::ParentArg& parent) {
    return kvx::construct<kvx_bitmap>(name, parent);
}
