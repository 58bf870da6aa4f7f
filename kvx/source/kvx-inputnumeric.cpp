/*
 * Implements the number field's two faces and its keystroke checks. The settings and the mask fill
 * nIntegers, nDecimals, lThousands and the separator style. __kvxFormatToShow builds a number
 * picture from these for the unfocused face, __kvxFormatToEdit strips the grouping for the focused
 * face, and the validator refuses text that the same settings could not hold. Every setter runs
 * inside kvxKeepingValue, so the value is read before the change and shown again after it. Reading
 * the value undoes the shown face's separators, and an all-asterisk face is remembered so it reads
 * back as the number it stood for.
 */
#include "kvx/source/kvx-inputnumeric.h"

#include "kvx/source/kvx-main.h"
#include "kvx/source/kvx-utils.h"
#include "kvx/source/kvx-validator.h"

#include <QEvent>
#include <QPointer>
#include <limits>

using platform::Number;
using platform::Value;

kvx_inputNumeric::kvx_inputNumeric(kvx::ConstructKey key, QWidget* parent)
    : QLineEdit(parent), kvx_abstract007(key) {
    kvxInstallValidator();
    __kvxDefaultStyle();
    KvxAlign(2);
    // Value 0 is assigned after the style is set, so its first shown face already uses the
    // locale's separators.
    KvxValue(Value(0));
}

kvx_inputNumeric* KVXINPUTNUMERIC(const Value& name, const kvx::ParentArg& parent) {
    return kvx::construct<kvx_inputNumeric>(name, parent);
}

// ---------------------------------------------------------------- settings

int kvx_inputNumeric::KvxDecimals(int decimals) {
    // A value below -1 leaves the setting as it was; the current count is answered either way.
    if (decimals >= -1) kvxKeepingValue([&] { nDecimals = decimals; });
    return nDecimals;
}

QString kvx_inputNumeric::KvxFormat(const QString& format) {
    const QString f = format.toUpper();
    // The text is upper-cased first, so "e" also selects the comma style; the separators then
    // follow the new format.
    if (f == QLatin1String("A") || f == QLatin1String("E")) {
        kvxKeepingValue([&] {
            cFormat = f;
            __kvxSetSeparators();
        });
    }
    return cFormat;
}

int kvx_inputNumeric::KvxIntegers(int integers) {
    // 0 becomes 1, so a value always keeps at least one integer position; a value below -1 changes
    // nothing.
    if (integers >= -1) kvxKeepingValue([&] { nIntegers = integers == 0 ? 1 : integers; });
    return nIntegers;
}

bool kvx_inputNumeric::KvxThousands(bool on) {
    kvxKeepingValue([&] { lThousands = on; });
    return lThousands;
}

QString kvx_inputNumeric::KvxInputMask(const QString& mask) {
    kvxKeepingValue([&] { __kvxSetInputMask(mask); });
    return cKvxInputmask;
}

kvx_inputNumeric* kvx_inputNumeric::KvxMaskAsLang() {
    kvxKeepingValue([&] { __kvxDefaultStyle(); });
    return this;
}

bool kvx_inputNumeric::__kvxDefaultStyle() {
    const QChar point = KVX_FRAMEWORK()->QtLocale().decimalPoint();
    // A locale whose decimal point is a comma gets the "E" style, and any other locale gets the
    // "A" style.
    cFormat = point == QLatin1Char(',') ? QStringLiteral("E") : QStringLiteral("A");
    return __kvxSetSeparators();
}

bool kvx_inputNumeric::__kvxSetSeparators() {
    const bool pointStyle = cFormat == QLatin1String("A");
    cDecimalSep = pointStyle ? QStringLiteral(".") : QStringLiteral(",");
    cThousandSep = pointStyle ? QStringLiteral(",") : QStringLiteral(".");
    return true;
}

bool kvx_inputNumeric::__kvxSetInputMask(const QString& mask) {
    // A blank mask goes back to sizing by the value and drops grouping, but keeps cKvxInputmask
    // and the separator style.
    if (mask.trimmed().isEmpty()) {
        nIntegers = -1;
        nDecimals = -1;
        lThousands = false;
        return true;
    }
    QString kept;
    for (const QChar c : mask.trimmed().toUpper())
        if (QStringLiteral("AE9.,").contains(c)) kept += c;
    // A mask with none of the counted characters changes nothing at all.
    if (kept.isEmpty()) return true;
    cKvxInputmask = kept;
    // Without "E" or "A" the style stays as it was; "E" wins when both appear.
    if (kept.contains('E'))
        cFormat = QStringLiteral("E");
    else if (kept.contains('A'))
        cFormat = QStringLiteral("A");
    __kvxSetSeparators();
    // In the mask language "," always means grouping and "." the decimal position, whatever the
    // style.
    lThousands = kept.contains(',');
    QString digits = kept;
    digits.remove(',').remove('E').remove('A');
    // For "99,999.99" the digits are "99999.99" and the point is at 5, giving 5 integers and 2
    // decimals. A mask that starts with "." still gets one integer position, and only the 9s up to
    // a second "." count as decimals.
    const int point = digits.indexOf('.');
    const QString integers = point < 0 ? digits : digits.left(point);
    nIntegers = integers.isEmpty() ? 1 : int(integers.size());
    nDecimals = point < 0 ? 0 : int(digits.mid(point + 1).section('.', 0, 0).size());
    return true;
}

// ---------------------------------------------------------------- faces and value

QString kvx_inputNumeric::__kvxFormatToShow(const Number& value) const {
    // The sizes start from the value's plain text, where a "-" takes an integer position; any
    // fixed setting other than -1 replaces them.
    const QString plain = value.toString();
    const int dot = plain.indexOf('.');
    int integers = dot < 0 ? int(plain.size()) : dot;
    if (integers == 0) integers = 1;
    int decimals = dot < 0 ? 0 : int(plain.size()) - dot - 1;
    if (nIntegers != -1) integers = nIntegers;
    if (nDecimals != -1) decimals = nDecimals;

    QString picture;
    if (lThousands) {
        // Grouping puts the leftover integers%3 nines first. 5 integers give "99" + ",999" =
        // "99,999"; 6 give ",999,999", whose leading comma is dropped.
        picture = QString(integers % 3, '9') + QStringLiteral(",999").repeated(integers / 3);
        if (picture.startsWith(',')) picture.remove(0, 1);
    } else {
        picture = QString(integers, '9');
    }
    if (decimals > 0) picture += '.' + QString(decimals, '9');
    // The "E" style only adds the "@E " prefix; the picture itself keeps "," for grouping and "."
    // for the decimals.
    if (cFormat == QLatin1String("E")) picture.prepend(QStringLiteral("@E "));
    return kvx::formatPicture(value, picture).trimmed();
}

bool kvx_inputNumeric::__kvxFormatToEdit() {
    QString t = text();
    // Only the grouping separator goes; the sign and decimal separator stay. The whole text is
    // selected so that typing replaces it.
    t.remove(cThousandSep);
    setText(t);
    selectAll();
    return true;
}

Value kvx_inputNumeric::__kvxValueGet() {
    // Asterisks stand for the number they were shown for.
    if (!m_overflowText.isEmpty() && text() == m_overflowText) return Value(m_overflowValue);
    QString t = text();
    // Grouping is removed before the E style's comma becomes a point; otherwise that point would
    // be removed too. In the E style "1.234,5" becomes "1234,5", then "1234.5", and a framework in
    // the E style gets "1234,5" back.
    t.remove(cThousandSep).remove('+');
    if (cFormat == QLatin1String("E")) t.replace(',', '.');
    // KVXUNTRANSFORM reads the framework locale's style; hand it that.
    if (kvx::separatorStyle() == QLatin1String("E")) t.replace('.', ',');
    return Value(KVXUNTRANSFORM(t));
}

Value kvx_inputNumeric::__kvxValueSet(const Value& v) {
    // Anything that is not a number leaves the text as it was.
    if (!v.isNumber()) return Value();
    const Number n = v.toNumber();
    const QString shown = __kvxFormatToShow(n);
    // A face made only of asterisks is the overflow face. Its text and number are kept for
    // __kvxValueGet, and any other face forgets them.
    const bool overflow = !shown.isEmpty() && shown.count('*') == shown.size();
    m_overflowText = overflow ? shown : QString();
    m_overflowValue = overflow ? n : Number();
    setText(shown);
    if (lKvxCursorInit) KvxCursorToInit();
    return Value();
}

// ---------------------------------------------------------------- validation

namespace {

// Whether the number in the text (sign, digits, one separator) is held by an
// exact number as it is: at most 18 decimals and a mantissa (the digits
// without leading zeros) within 64 bits. Past that it would be rounded.
bool exactNumber(const QString& text, const QString& decimalSep) {
    const int point = text.indexOf(decimalSep);
    const QString decimals = point < 0 ? QString() : text.mid(point + decimalSep.size());
    if (decimals.size() > platform::Decimal::kMaxScale) return false;
    QString mantissa = (point < 0 ? text : text.left(point)) + decimals;
    mantissa.remove('+').remove('-');
    while (mantissa.startsWith('0')) mantissa.remove(0, 1);
    static const QString kLargest = QString::number(std::numeric_limits<int64_t>::max());
    // Digit strings of equal length compare as numbers, so the text comparison decides the
    // 19-digit case. For "-0.050" the mantissa is "-0050", then "0050", then "50".
    return mantissa.size() < kLargest.size() || (mantissa.size() == kLargest.size() && mantissa <= kLargest);
}

}  // namespace

void kvx_inputNumeric::__kvx_OnFixUp(QString& text) {
    // A blank text becomes "0" before the base's fix-up, so an emptied field still gives a number.
    if (text.trimmed().isEmpty()) text = QStringLiteral("0");
    kvx_abstract007::__kvx_OnFixUp(text);
}

bool kvx_inputNumeric::__kvx_OnValidator(QString& text, int& position) {
    // Case conversion runs first, so the checks below see the text as it will be kept.
    text = kvxCased(text);
    int movedTo = -1;
    // A leading separator, or one right after a sign, gets its zero.
    if (text.startsWith(cDecimalSep)) {
        text.prepend('0');
        movedTo = position + 1;
    }
    // In the E style, "-," with the cursor at 2 becomes "-0," with the cursor at 3.
    if ((text.contains('+') || text.contains('-')) && text.mid(1, 1) == cDecimalSep) {
        text.insert(1, '0');
        movedTo = position + 1;
    }
    // Any other character, letters and blanks included, refuses the keystroke.
    for (const QChar c : text)
        if (!QStringLiteral("0123456789.,-+").contains(c)) return false;
    // The edit face carries no grouping, so a typed grouping separator is refused.
    if (text.contains(cThousandSep)) return false;
    if (text.count(cDecimalSep) > 1) return false;
    if (text.contains(cDecimalSep) && nDecimals == 0) return false;
    const int plus = text.count('+'), minus = text.count('-');
    // At most one sign is allowed, and only in the first position.
    if (plus > 1 || minus > 1 || (plus && minus)) return false;
    if (text.lastIndexOf('+') > 0 || text.lastIndexOf('-') > 0) return false;
    const int point = text.indexOf(cDecimalSep);
    // The sign counts as an integer position, so with 3 integers "-123" is refused.
    const int integers = point < 0 ? int(text.size()) : point;
    const int decimals = point < 0 ? 0 : int(text.size()) - point - 1;
    if (nIntegers != -1 && integers > nIntegers) return false;
    if (nDecimals != -1 && decimals > nDecimals) return false;
    // The value must read back as typed: a keystroke that takes the number
    // past what an exact number holds (19 digits, 18 decimals) is refused,
    // never rounded.
    if (!exactNumber(text, cDecimalSep)) return false;
    // The cursor moves past an inserted zero only once the text passes; the callback sees the
    // changed text and may still refuse it.
    if (movedTo >= 0) position = movedTo;
    return kvx::callValidatorCallback(bKvxOnValidator.get(), text, position);
}

// ---------------------------------------------------------------- focus

bool kvx_inputNumeric::__kvx_QFocusIn(QEvent* event) {
    // The base's focus-in may run callbacks that destroy the field; the guard detects that, and
    // nothing of the field is touched afterwards.
    QPointer<QObject> guard(this);
    const bool consumed = kvx_abstract007::__kvx_QFocusIn(event);
    if (!guard) return true;
    // A field that has the focus shows its edit face, also when the base
    // consumed the event (the return after a focus-in callback, a skip held
    // by an exit check): typing into the shown face would keep refused keys.
    // One that lost the focus meanwhile keeps the shown face.
    if (hasFocus()) {
        __kvxFormatToEdit();
        KvxAlign(1);
    }
    return consumed;
}

bool kvx_inputNumeric::__kvx_QFocusOut(QEvent* event) {
    // Reading the edit text and assigning it back rebuilds the shown face (grouping, fixed
    // decimals) from the typed number before the base's focus-out handling runs.
    KvxValue(KvxValue());
    KvxAlign(2);
    return kvx_abstract007::__kvx_QFocusOut(event);
}
