/*
 * Converts between plain framework values and Qt values, and formats or reads numbers through
 * pictures. KVXTRANSFORM chooses the separator style, either from the framework locale or from the
 * picture's leading letter, and expresses E style as an "@E " prefix. formatPicture lays out the
 * digits in A style and swaps the separators at the end. KVXUNTRANSFORM reads text in the locale's
 * current style.
 */
#include "kvx/source/kvx-utils.h"

#include "kvx/source/kvx-main.h"
#include "platform/decimal.h"
#include "platform/settings.h"

#include <algorithm>
#include <limits>
#include <memory>

using platform::Decimal;
using platform::Number;
using platform::Value;

namespace kvx {

QString QtValueObject::className() const { return QString::fromLatin1(m_value.typeName()).toUpper(); }

Value qtValue(const QVariant& v) { return Value::object(std::make_shared<QtValueObject>(v)); }

QString separatorStyle() {
    return frameworkLocale().decimalPoint() == QLatin1Char(',') ? QStringLiteral("E") : QStringLiteral("A");
}

namespace {

// Makes one pass over the characters, so "1,234.50" becomes "1.234,50" without any character being
// swapped back.
QString swapSeparators(QString s) {
    for (QChar& c : s) {
        if (c == '.') c = ',';
        else if (c == ',') c = '.';
    }
    return s;
}

}  // namespace

QString formatPicture(const Number& value, const QString& picture, bool absolute) {
    bool swap = false;
    QString tmpl = picture;
    // Strips every leading "@" group; any group containing E, in either case, sets the swap. "@E
    // 999.99" leaves "999.99", and "@E" alone leaves an empty template.
    while (tmpl.startsWith('@')) {
        const int blank = tmpl.indexOf(' ');
        const QString functions = blank < 0 ? tmpl.mid(1) : tmpl.mid(1, blank - 1);
        if (functions.contains('E', Qt::CaseInsensitive)) swap = true;
        tmpl = blank < 0 ? QString() : tmpl.mid(blank + 1);
    }
    if (tmpl.isEmpty()) {
        QString plain = value.toString();
        if (absolute && plain.startsWith(QLatin1Char('-'))) plain.remove(0, 1);
        return swap ? swapSeparators(plain) : plain;
    }

    const QString overflow(tmpl.size(), '*');
    // An inexact number that Decimal::fromDouble rejects fills the picture with stars.
    if (!value.isExact() && !Decimal::fromDouble(value.toDouble())) return overflow;

    const int point = tmpl.indexOf('.');
    const QString intPart = point < 0 ? tmpl : tmpl.left(point);
    const QString fracPart = point < 0 ? QString() : tmpl.mid(point + 1);
    // For "9,999.99", this gives decimals 2 and intPositions 4.
    const int decimals = static_cast<int>(fracPart.count('9'));
    const int intPositions = static_cast<int>(intPart.count('9'));

    const Decimal rounded = value.decimal().rounded(decimals);
    const bool negative = rounded.isNegative() && !absolute;
    // The digits without the sign (negating the smallest mantissa would not fit).
    QString fixed = rounded.toFixed(decimals);
    if (fixed.startsWith(QLatin1Char('-'))) fixed.remove(0, 1);
    const int dot = fixed.indexOf('.');
    QString intDigits = dot < 0 ? fixed : fixed.left(dot);
    const QString fracDigits = dot < 0 ? QString() : fixed.mid(dot + 1);
    // A picture with no integer positions, such as ".99", can still show 0.5 as ".50", because its
    // integer digit is 0.
    if (intDigits == QLatin1String("0") && intPositions == 0) intDigits.clear();
    // The minus sign needs its own position: -1234 through "9,999" overflows as "*****".
    if (intDigits.size() + (negative ? 1 : 0) > intPositions) return overflow;

    // Integer part, right to left.
    QString out = intPart;
    int next = static_cast<int>(intDigits.size()) - 1;
    bool signPending = negative;
    // Characters other than 9 and comma keep their picture value. Tracing -12 through "9,999": the
    // two rightmost 9s take 2 and 1, the next 9 gets the pending '-', and the comma and the first
    // 9 become blanks, giving "  -12".
    for (int i = static_cast<int>(intPart.size()) - 1; i >= 0; --i) {
        const QChar c = intPart[i];
        if (c == '9' || c == ',') {
            if (c == '9' && next >= 0) {
                out[i] = intDigits[next--];
            } else if (c == ',' && next >= 0) {
                out[i] = ',';
            } else if (signPending) {
                out[i] = '-';
                signPending = false;
            } else {
                out[i] = ' ';
            }
        }
    }
    if (point >= 0) {
        QString frac = fracPart;
        int f = 0;
        for (QChar& c : frac)
            if (c == '9') c = fracDigits[f++];
        out += '.' + frac;
    }
    return swap ? swapSeparators(out) : out;
}

}  // namespace kvx

QColor KVXARRAYTOCOLOR(const Value& rgba) {
    QColor color(0, 0, 0, 255);
    if (!rgba.isList() || rgba.listPtr()->size() < 3) return color;
    const platform::Array& a = *rgba.listPtr();
    // A missing alpha defaults to 255; {300, -5, 10} becomes 255, 0, 10, 255.
    auto part = [&](size_t i, int def) {
        if (i >= a.size()) return def;
        return static_cast<int>(std::clamp<int64_t>(a[i].toInt(), 0, 255));
    };
    color.setRgb(part(0, 0), part(1, 0), part(2, 0), part(3, 255));
    return color;
}

Value KVXQV2QVL(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return Value();
    const int type = v.userType();
    switch (type) {
    case QMetaType::Bool: return v.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong: return Value(static_cast<long long>(v.toLongLong()));
    case QMetaType::ULongLong: {
        const qulonglong u = v.toULongLong();
        // Above qint64's maximum, the value becomes an inexact double.
        if (u <= static_cast<qulonglong>(std::numeric_limits<qint64>::max())) return Value(static_cast<long long>(u));
        return Value(Number::inexact(static_cast<double>(u)));
    }
    case QMetaType::Double: return Value(v.toDouble());
    case QMetaType::QString: return v.toString();
    default: break;
    }
    // Qt types that fall between QChar and QEasingCurve in QMetaType's numbering come back wrapped
    // as QtValueObject; any other kind, including user types, gives no value.
    if (type >= QMetaType::QChar && type <= QMetaType::QEasingCurve) return kvx::qtValue(v);
    return Value();
}

bool KVXISSPACE() { return false; }

bool KVXISSPACE(const Value& v) { return v.isText() && v.toText() == QLatin1String(" "); }

bool KVXISVALIDICON(const QIcon& icon) { return !icon.isNull(); }

bool KVXISVALIDICON(const Value& nameOrIcon) {
    if (nameOrIcon.isText()) return !QIcon(nameOrIcon.toText()).isNull();
    if (const auto* q = nameOrIcon.objectAs<kvx::QtValueObject>()) {
        if (q->variant().userType() == QMetaType::QIcon) return KVXISVALIDICON(q->variant().value<QIcon>());
    }
    return false;
}

QIcon KVXQICONRETURNED(const QIcon& icon) { return icon; }

QIcon KVXQICONRETURNED(const Value& nameOrIcon) {
    if (!KVXISVALIDICON(nameOrIcon)) return QIcon();
    if (nameOrIcon.isText()) return QIcon(nameOrIcon.toText());
    // Reached only for a QtValueObject holding an icon, since KVXISVALIDICON passed and the value
    // is not text.
    return nameOrIcon.objectAs<kvx::QtValueObject>()->variant().value<QIcon>();
}

QString KVXTRANSFORM(const Number& value, const QString& picture, bool absolute) {
    if (picture.isEmpty()) return kvx::formatPicture(value, QString(), absolute);
    QString style = kvx::separatorStyle();
    QString pic = picture;
    const QChar first = pic.front().toUpper();
    // A leading E or A overrides the locale style and is dropped: "E9,999.99" becomes "@E
    // 9,999.99".
    if (first == 'E' || first == 'A') {
        style = first;
        pic = pic.mid(1);
    }
    if (style == QLatin1String("E")) pic = QStringLiteral("@E ") + pic;
    return kvx::formatPicture(value, pic, absolute);
}

Number KVXUNTRANSFORM(const QString& text) {
    QString t = text;
    // In E style, points are thousands separators, so "1.234,5" reads as "1234.5".
    if (kvx::separatorStyle() == QLatin1String("E")) {
        t.remove('.');
        t.replace(',', '.');
    } else {
        t.remove(',');
    }
    int i = 0;
    while (i < t.size() && t[i].isSpace()) ++i;
    const int start = i;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
    bool digits = false, point = false;
    // Only ASCII digits and the first point count: " -12.5kg" gives "-12.5", and "-." gives 0.
    for (; i < t.size(); ++i) {
        if (t[i].isDigit() && t[i].unicode() < 128) {
            digits = true;
        } else if (t[i] == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!digits) return Number(0);
    QString number = t.mid(start, i - start);
    if (number.endsWith('.')) number.chop(1);
    if (number.startsWith('+')) number.remove(0, 1);
    if (auto d = Decimal::parse(number)) return Number(*d);
    return Number::inexact(number.toDouble());  // too many digits for an exact number
}

bool KVXSETCENTURY() { return platform::settings().century; }

bool KVXSETCENTURY(bool on) {
    const bool before = platform::settings().century;
    platform::settings().century = on;
    return before;
}
