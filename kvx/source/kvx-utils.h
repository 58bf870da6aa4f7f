// Small functions the framework's classes share and external modules may
// call: colours and icons from plain values, Qt variants to plain values,
// number pictures and reading that follow the separator style of the
// framework locale, the blank test and the century setting.
//
// Separator style: "E" (decimal comma, thousands point) when the framework
// locale's decimal point is ",", else "A" (decimal point, thousands comma).
//
// Number pictures (KVXTRANSFORM): "9" a digit position (leading positions
// blank), "." the decimal point, "," a thousands separator written only
// between digits (blank otherwise); any other character is copied as it is.
// The value is rounded half away from zero to the picture's decimals. A
// negative value takes a "-" in the blank just before its first digit. A
// value that does not fit fills the picture with "*". A leading "@E "
// swaps the two separators in the answer; a leading "E" or "A" letter of the
// picture chooses the style.
#pragma once

#include "platform/number.h"
#include "platform/object.h"
#include "platform/value.h"

#include <QColor>
#include <QIcon>
#include <QString>
#include <QVariant>

namespace kvx {

// A Qt value carried in a platform::Value (kind "O"): the Qt kinds that
// KVXQV2QVL answers as they are, and icons. Its class name is the Qt type's
// name in capitals ("QDATE", "QSTRINGLIST", "QICON").
class QtValueObject : public platform::Object {
public:
    explicit QtValueObject(QVariant v) : m_value(std::move(v)) {}
    QString className() const override;
    const QVariant& variant() const { return m_value; }

private:
    QVariant m_value;
};

// A Value holding a Qt value (owned by the Value).
platform::Value qtValue(const QVariant& v);

// "A" or "E" from the framework locale.
QString separatorStyle();

// The picture formatter alone: `picture` may begin with "@E " (functions up
// to the first blank); an empty template answers the plain decimal text.
// `absolute` leaves the sign out.
QString formatPicture(const platform::Number& value, const QString& picture, bool absolute = false);

}  // namespace kvx

// Opaque black unless the value is a list of at least three numbers
// {red, green, blue[, alpha]}; each part is clamped to 0..255.
QColor KVXARRAYTOCOLOR(const platform::Value& rgba);
// No value for an invalid or null variant, a logical, a number or a text for
// the plain kinds, the Qt value itself (kvx::QtValueObject) for the Qt core
// kinds listed by type number 7..29, no value for every other kind.
platform::Value KVXQV2QVL(const QVariant& v);
// True only for a text that is exactly one blank.
bool KVXISSPACE();
bool KVXISSPACE(const platform::Value& v);
// A text: whether the icon of that file or resource name is not null (every
// non-empty name); an icon: whether it is not null; anything else: false.
bool KVXISVALIDICON(const platform::Value& nameOrIcon);
bool KVXISVALIDICON(const QIcon& icon);
// The icon for a name or icon that KVXISVALIDICON accepts, else a null icon.
QIcon KVXQICONRETURNED(const platform::Value& nameOrIcon);
QIcon KVXQICONRETURNED(const QIcon& icon);
// The number through a picture (see above), or in plain decimal text with no
// leading blanks when there is no picture; `absolute` drops the sign first.
QString KVXTRANSFORM(const platform::Number& value, const QString& picture = QString(), bool absolute = false);
// The number a text in the current separator style begins with (0 when none).
platform::Number KVXUNTRANSFORM(const QString& text = QString());
// Answers the century setting; with an argument sets it and answers the old one.
bool KVXSETCENTURY();
bool KVXSETCENTURY(bool on);
