/*
 * Holds the calculator's arithmetic and number formatting apart from any widget. A number becomes
 * text through the exact decimal expansion of the double, rounded to at most 16 significant digits
 * and 15 decimals and then, if a count is set, to that count. Text becomes a double through a
 * locale-independent reader that takes only the leading number. The Engine keeps an accumulated
 * value, one pending two-operand operator and a waiting-for-operand flag. An operator folds the
 * displayed entry into the accumulator, digits start or extend the entry, and = or a function
 * shows the result.
 */
#include "kvx/source/custom/kvx-calcengine.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace kvx {
namespace calc {

namespace {

// A decimal number: 0.digits × 10^point, so `point` counts the digits
// before the decimal point.
struct Decimal {
    bool negative = false;
    // The significant digits, which may end in zeros; rounding can leave the string empty, which
    // stands for zero.
    std::string digits;
    int point = 0;
};

// The exact decimal expansion of a finite double (every binary fraction has
// a finite one; 770 digits cover the longest).
Decimal exactDecimal(double value) {
    char buffer[800];
    // Writes one digit, the point, 770 more digits and the exponent. For example, 12.5 gives
    // 1.25000...e+01, read below as the digits 125000... with point 1 + 1 = 2. Zero gives point 1
    // and only zeros.
    std::snprintf(buffer, sizeof buffer, "%.770e", std::fabs(value));
    Decimal d;
    // signbit also marks -0.0 as negative; valueToText drops the sign of any zero.
    d.negative = std::signbit(value);
    const char* p = buffer;
    // Collects every digit before the exponent and skips the decimal point.
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') d.digits.push_back(*p);
    d.point = std::atoi(p + 1) + 1;
    return d;
}

// Keeps the first `keep` digits, rounding half away from zero.
void roundToDigits(Decimal& d, int keep) {
    // A rounding place before the first digit leaves nothing, because the value is below half a
    // unit there. For example, 0.0009 to 2 decimals (point -3, keep -1) becomes zero.
    if (keep < 0) {
        d.digits.clear();
        return;
    }
    if (static_cast<int>(d.digits.size()) <= keep) return;
    // Rounds half up on the magnitude; the sign is kept apart.
    const bool up = d.digits[keep] >= '5';
    d.digits.resize(keep);
    if (!up) return;
    int i = keep - 1;
    while (i >= 0 && d.digits[i] == '9') d.digits[i--] = '0';
    if (i < 0) {
        d.digits.insert(d.digits.begin(), '1');
        ++d.point;
    } else {
        ++d.digits[i];
    }
}

char digitAt(const Decimal& d, int position) {
    // Places outside the stored digits read as 0, which pads the integer part and the decimals.
    return position >= 0 && position < static_cast<int>(d.digits.size()) ? d.digits[position] : '0';
}

// Reads with "." as the point whatever the process locale says.
double readCNumber(const std::string& text) {
    // Made once and kept for the life of the process.
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    return strtod_l(text.c_str(), nullptr, cLocale);
}

}  // namespace

QString valueToText(double value, int decimals, QChar separator) {
    // NaN and the infinities show the error text.
    if (!std::isfinite(value)) return errorText();
    Decimal d = exactDecimal(value);
    // At most 16 significant digits and 15 decimals.
    roundToDigits(d, std::min(16, d.point + 15));
    // Applied after the 16-digit rounding. So 2.675, which is exactly 2.67499999999999982...,
    // first becomes 2.675000000000000 and then 2.68 with 2 decimals.
    if (decimals >= 0) roundToDigits(d, d.point + decimals);
    const int shownDecimals = decimals >= 0 ? decimals : 15;

    std::string integer;
    // Takes the digits before the point, padded with zeros when the point lies past the stored
    // digits. A point of 0 or below leaves this empty, and the empty part becomes 0.
    for (int i = 0; i < d.point; ++i) integer.push_back(digitAt(d, i));
    const size_t firstNonZero = integer.find_first_not_of('0');
    integer = firstNonZero == std::string::npos ? "0" : integer.substr(firstNonZero);
    std::string fraction;
    // With a set count every decimal is kept, zeros too, so 1.5 with 2 decimals gives 1.50.
    // Without a count, trailing zeros are cut below, and when none remain no point is written.
    for (int i = 0; i < shownDecimals; ++i) fraction.push_back(digitAt(d, d.point + i));
    if (decimals < 0) {
        const size_t last = fraction.find_last_not_of('0');
        fraction.resize(last == std::string::npos ? 0 : last + 1);
    }
    // Checked after rounding, so -0.001 with 2 decimals shows 0.00, not -0.00.
    const bool zero = d.digits.find_first_not_of('0') == std::string::npos;
    std::string text = (d.negative && !zero ? "-" : "") + integer;
    if (!fraction.empty()) text += "." + fraction;
    QString result = QString::fromLatin1(text.c_str());
    // The point is swapped for the separator only at the end; the digits are plain ASCII.
    result.replace(QLatin1Char('.'), separator);
    return result;
}

double textToValue(const QString& text, QChar separator) {
    QString t = text;
    // The separator becomes a point before parsing. For example, with a comma separator, " -12,5x"
    // reads as -12.5.
    t.replace(separator, QLatin1Char('.'));
    int i = 0;
    const int n = t.size();
    while (i < n && t[i] == QLatin1Char(' ')) ++i;
    std::string number;
    if (i < n && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+'))) number.push_back(t[i++].toLatin1());
    // Reads leading spaces, an optional sign, digits and one optional point with digits, and stops
    // at the first other character.
    bool anyDigit = false;
    auto digits = [&] {
        while (i < n && t[i] >= QLatin1Char('0') && t[i] <= QLatin1Char('9')) {
            number.push_back(t[i++].toLatin1());
            anyDigit = true;
        }
    };
    digits();
    if (i < n && t[i] == QLatin1Char('.')) {
        number.push_back('.');
        ++i;
        digits();
    }
    // With no digit at all (an empty text, a lone sign or the error text) the value is 0. A digit
    // string too long for a double reads as infinity.
    return anyDigit ? readCNumber(number) : 0.0;
}

double roundValue(double value, int decimals) {
    if (decimals < 0 || !std::isfinite(value)) return value;
    // Rounds through the same text form the display uses, so the value matches what is shown.
    return textToValue(valueToText(value, decimals, QLatin1Char('.')), QLatin1Char('.'));
}

int Engine::__kvx_print(const QString& text) {
    // The default tape keeps its lines in memory; kvx_calc writes them to its widget instead.
    m_tape << text;
    return text.size();
}

QString Engine::__kvx_valToStr(double nValue) const { return valueToText(nValue, nKvx_rounding, separator()); }

double Engine::__kvx_strToVal(const QString& cText) const { return textToValue(cText, separator()); }

double Engine::__kvx_round(double nValue) const { return roundValue(nValue, nKvx_rounding); }

// Rewrites the typed entry in its shown form, for example 007 as 7. It fails into the error state
// when the entry reads as infinity.
bool Engine::normaliseEntry() { return showValue(__kvx_strToVal(displayText())); }

bool Engine::showValue(double value) {
    if (!std::isfinite(value)) {
        __kvx_abort();
        return false;
    }
    setDisplayText(__kvx_valToStr(value));
    return true;
}

// The flag is cleared, so the error text stays until a digit, the separator or a shown value
// replaces it.
void Engine::__kvx_abort() {
    setDisplayText(errorText());
    nKvx_progressiveValue = 0;
    nKvx_pendingOperator = nKvx_operator_null;
    lKvx_waitingForOperand = false;
}

// Applies the pending operator with the displayed entry as the right operand. A division by zero
// answers false and leaves the accumulator as it was. The operator is cleared in every case, also
// when none was pending.
bool Engine::__kvx_pendingOperator() {
    const double operand = __kvx_strToVal(displayText());
    bool ok = true;
    switch (nKvx_pendingOperator) {
    case OpAdd: nKvx_progressiveValue += operand; break;
    case OpSubtract: nKvx_progressiveValue -= operand; break;
    case OpMultiply: nKvx_progressiveValue *= operand; break;
    case OpDivide:
        if (operand == 0)
            ok = false;
        else
            nKvx_progressiveValue /= operand;
        break;
    default: break;
    }
    nKvx_pendingOperator = nKvx_operator_null;
    return ok;
}

// "=" or a function completing a pending operation: the entry with " = ",
// the operation applied and its result shown (false: the error state).
static const QString kEquals = QStringLiteral(" = ");

// Ignored while an operand is awaited, so a second operator key does not replace the first. In a
// chain, 2 + 3 * prints "3 * ", applies + and shows 5, then waits with * pending.
void Engine::twoOperandOperator(int nOp) {
    if (lKvx_waitingForOperand) return;
    if (!normaliseEntry()) return;
    __kvx_print(displayText() + QLatin1Char(' ') + QChar(nOp) + QLatin1Char(' '));
    if (nKvx_pendingOperator != nKvx_operator_null) {
        // The accumulator must also stay finite: an overflow to infinity ends in the error state.
        if (!__kvx_pendingOperator() || !showValue(nKvx_progressiveValue)) {
            __kvx_abort();
            return;
        }
    } else {
        nKvx_progressiveValue = __kvx_strToVal(displayText());
    }
    nKvx_pendingOperator = nOp;
    lKvx_waitingForOperand = true;
}

void Engine::__kvx_additiveOperatorClicked(int nOp) { twoOperandOperator(nOp); }

void Engine::__kvx_multiplicativeOperatorClicked(int nOp) { twoOperandOperator(nOp); }

// The accumulated value shown as the result: nothing pending, not waiting,
// the result line printed.
void Engine::showResult() {
    if (!showValue(nKvx_progressiveValue)) return;
    nKvx_pendingOperator = nKvx_operator_null;
    lKvx_waitingForOperand = false;
    __kvx_print(displayText() + QStringLiteral("   "));
}

// Not blocked while waiting: after 2 + the display still holds 2, so = gives 2 + 2 = 4.
void Engine::__kvx_equalClicked() {
    if (!normaliseEntry()) return;
    if (nKvx_pendingOperator != nKvx_operator_null) {
        __kvx_print(displayText() + kEquals);
        if (!__kvx_pendingOperator()) {
            __kvx_abort();
            return;
        }
    } else {
        // With nothing pending, the entry itself becomes the result.
        nKvx_progressiveValue = __kvx_strToVal(displayText());
    }
    showResult();
}

void Engine::__kvx_unaryOperatorClicked(int nOp) {
    if (lKvx_waitingForOperand) return;
    if (!normaliseEntry()) return;
    // A pending operation is completed first, so 2 + 7 √ takes the root of 9 and shows 3.
    if (nKvx_pendingOperator != nKvx_operator_null) {
        __kvx_print(displayText() + kEquals);
        if (!__kvx_pendingOperator() || !showValue(nKvx_progressiveValue)) {
            __kvx_abort();
            return;
        }
    }
    const double v = __kvx_strToVal(displayText());
    QString column;
    switch (nOp) {
    case OpSquareRoot: column = QStringLiteral(" \u221A "); break;
    case OpSquare: column = QStringLiteral(" x2"); break;
    case OpReciprocal: column = QStringLiteral(" 1/"); break;
    case OpCube: column = QStringLiteral(" x3"); break;
    // An unknown operator returns without printing; a pending operation completed above stays
    // done.
    default: return;
    }
    __kvx_print(__kvx_valToStr(v) + column);
    switch (nOp) {
    case OpSquareRoot:
        if (v < 0) return __kvx_abort();
        // v == 0 also holds for -0, which gives a plain 0.
        nKvx_progressiveValue = v == 0 ? 0 : std::sqrt(v);
        break;
    case OpSquare: nKvx_progressiveValue = v * v; break;
    case OpReciprocal:
        if (v == 0) return __kvx_abort();
        nKvx_progressiveValue = 1 / v;
        break;
    case OpCube: nKvx_progressiveValue = v * v * v; break;
    }
    showResult();
}

void Engine::__kvx_percentOperatorClicked(int nOp) {
    // Works only as the right operand of *: 200 * 15 % gives 30, -% gives 170 and +% gives 230.
    // The multiplication itself is not applied, and showResult clears it.
    if (lKvx_waitingForOperand || nKvx_pendingOperator != OpMultiply) return;
    if (!normaliseEntry()) return;
    const double p = __kvx_strToVal(displayText());
    const double a = nKvx_progressiveValue;
    switch (nOp) {
    case OpPercent:
        __kvx_print(__kvx_valToStr(p) + QStringLiteral(" % "));
        nKvx_progressiveValue = a / 100 * p;
        break;
    case OpSubtractPercent:
        __kvx_print(__kvx_valToStr(p) + QStringLiteral(" -%"));
        nKvx_progressiveValue = a - a / 100 * p;
        break;
    case OpAddPercent:
        __kvx_print(__kvx_valToStr(p) + QStringLiteral(" +%"));
        nKvx_progressiveValue = a + a / 100 * p;
        break;
    default: return;
    }
    showResult();
}

void Engine::__kvx_changeSignClicked() {
    if (lKvx_waitingForOperand) return;
    if (!normaliseEntry()) return;
    const QString entry = displayText();
    const double v = __kvx_strToVal(entry);
    // The entry is printed before and after the change; a zero entry is left as it is.
    __kvx_print(entry + QStringLiteral(" \u00B1 "));
    // On the text, not by computing; a pending operator stays pending with
    // the negated entry as its right operand.
    if (v > 0)
        setDisplayText(QLatin1Char('-') + entry);
    else if (v < 0)
        setDisplayText(entry.mid(1));
    __kvx_print(displayText() + QStringLiteral("   "));
    lKvx_waitingForOperand = false;
}

void Engine::__kvx_digitClicked(int nChar) {
    // The error text is never extended: it would read as 0.
    if (lKvx_waitingForOperand || inErrorState()) setDisplayText(QString());
    setDisplayText(displayText() + QChar(nChar));
    lKvx_waitingForOperand = false;
}

void Engine::__kvx_pointClicked() {
    // A new entry begun with the separator reads 0 followed by the separator, and a second
    // separator is refused.
    if (lKvx_waitingForOperand || inErrorState()) setDisplayText(QStringLiteral("0"));
    if (!displayText().contains(separator())) setDisplayText(displayText() + separator());
    lKvx_waitingForOperand = false;
}

void Engine::__kvx_minusSignClicked() {
    if (!lKvx_waitingForOperand) return;
    // The digits that follow are appended, so - then 2 gives -2.
    setDisplayText(QStringLiteral("-"));
    lKvx_waitingForOperand = false;
}

void Engine::__kvx_piGreekClicked(int) {
    // Rounded to the set count like any shown value and taken as the new entry.
    setDisplayText(__kvx_valToStr(3.141592653589793));
    __kvx_print(displayText() + QStringLiteral(" \u03C0 "));
    lKvx_waitingForOperand = false;
}

void Engine::__kvx_backspaceClicked() {
    if (lKvx_waitingForOperand) return;
    // Removes the character left of the cursor, so 12|3 becomes 1|3. Removing the last one shows 0
    // and waits, so the next digit replaces it.
    const int p = displayCursor();
    QString text = displayText();
    if (p > 0) text.remove(p - 1, 1);
    if (text.trimmed().isEmpty()) {
        setDisplayText(QStringLiteral("0"));
        lKvx_waitingForOperand = true;
        setDisplayCursor(1);
    } else {
        setDisplayText(text);
        setDisplayCursor(p > 0 ? p - 1 : 0);
    }
}

// Clears only the entry; the accumulator, the pending operator and the tape stay.
void Engine::__kvx_clear() { setDisplayText(__kvx_valToStr(0)); }

void Engine::__kvx_clearAll() {
    nKvx_pendingOperator = nKvx_operator_null;
    nKvx_progressiveValue = 0;
    lKvx_waitingForOperand = true;
    setDisplayText(__kvx_valToStr(0));
    clearTape();
}

void Engine::__kvx_memAdd() {
    // The error text reads as 0 here, so it adds nothing.
    nKvx_memoryValue += __kvx_strToVal(displayText());
    showMemoryMark(true);
}

void Engine::__kvx_memSet() {
    nKvx_memoryValue = __kvx_strToVal(displayText());
    showMemoryMark(true);
}

void Engine::__kvx_memRead() {
    // The recalled value acts as a typed entry, so digits then extend it.
    if (!showValue(nKvx_memoryValue)) return;
    lKvx_waitingForOperand = false;
}

void Engine::__kvx_memClear() {
    nKvx_memoryValue = 0;
    showMemoryMark(false);
}

}  // namespace calc
}  // namespace kvx
