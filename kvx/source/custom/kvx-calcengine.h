// The desk calculator's engine: the number conversions and rounding, and
// the state and key operations behind the calculator window (strict left to
// right with one pending operator, the memory register, the tape). No
// widgets here: the display text, its cursor, the tape and the memory
// indicator are reached through virtual hooks, which the engine serves
// from plain members by itself and the window from its widgets.
#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

namespace kvx {
namespace calc {

// Operator codes: the code points of the characters that name them (the
// same numbers as the Qt key codes that trigger them).
enum Operator : int {
    OpAdd = 43,
    OpSubtract = 45,
    OpMultiply = 42,
    OpDivide = 47,
    OpSquareRoot = 63,
    OpSquare = 94,
    OpReciprocal = 82,
    OpCube = 85,
    OpPercent = 37,
    OpSubtractPercent = 74,
    OpAddPercent = 75,
    OpPi = 80,
};

// The display text of the error state.
inline QString errorText() { return QStringLiteral("######"); }

// `value` as the display writes it: rounded half away from zero first to
// 16 significant digits and at most 15 decimals, then, when `decimals` is 0
// or more, to exactly that many decimals; with no rounding (-1) trailing
// zeros and a bare point are dropped. Never an exponent: large values are
// written in full. `separator` stands for the point. A value that is not
// finite answers the error text.
QString valueToText(double value, int decimals, QChar separator);

// The leading number of `text` (blanks, sign, digits, `separator` or "."
// and digits); anything that is not a number reads 0. Too many digits to be
// a number read as infinity (the caller's error state).
double textToValue(const QString& text, QChar separator);

// `value` rounded half away from zero to `decimals` decimals on the
// decimal that valueToText shows (1.005 gives 1.01); unchanged when
// `decimals` is below 0.
double roundValue(double value, int decimals);

class Engine {
public:
    virtual ~Engine() = default;

protected:
    // Decimals shown in the display; -1 means no rounding.
    int nKvx_rounding = -1;
    // Code point of the decimal separator.
    int nKvx_digitSepUcode = '.';
    double nKvx_memoryValue = 0;
    const int nKvx_operator_null = 0;
    int nKvx_pendingOperator = 0;
    // Left operand of the pending operator, or the last result.
    double nKvx_progressiveValue = 0;
    // The next digit replaces the display instead of extending it.
    bool lKvx_waitingForOperand = true;

    // Hooks: the display text and its cursor, the tape and the memory
    // indicator. Setting the text puts the cursor at its end.
    virtual QString displayText() const { return m_display; }
    virtual void setDisplayText(const QString& text) {
        m_display = text;
        m_cursor = text.size();
    }
    virtual int displayCursor() const { return m_cursor; }
    virtual void setDisplayCursor(int position) { m_cursor = position; }
    virtual void clearTape() { m_tape.clear(); }
    virtual void showMemoryMark(bool on) { m_memoryMark = on; }

    // Appends one line to the tape; answers its length.
    virtual int __kvx_print(const QString& text);

    void __kvx_abort();
    void __kvx_additiveOperatorClicked(int nOp);
    void __kvx_backspaceClicked();
    void __kvx_changeSignClicked();
    void __kvx_clear();
    void __kvx_clearAll();
    void __kvx_digitClicked(int nChar);
    void __kvx_equalClicked();
    void __kvx_memAdd();
    void __kvx_memClear();
    void __kvx_memRead();
    void __kvx_memSet();
    void __kvx_minusSignClicked();
    void __kvx_multiplicativeOperatorClicked(int nOp);
    bool __kvx_pendingOperator();
    void __kvx_percentOperatorClicked(int nOp);
    void __kvx_piGreekClicked(int nOp);
    void __kvx_pointClicked();
    double __kvx_round(double nValue) const;
    double __kvx_strToVal(const QString& cText) const;
    QString __kvx_valToStr(double nValue) const;
    void __kvx_unaryOperatorClicked(int nOp);

    // The engine's own display, tape and indicator (unused when the hooks
    // are served by widgets).
    QString m_display = QStringLiteral("0");
    int m_cursor = 1;
    QStringList m_tape;
    bool m_memoryMark = false;

private:
    QChar separator() const { return QChar(nKvx_digitSepUcode); }
    bool inErrorState() const { return displayText() == errorText(); }
    // Display := value to text of its own value; false (and the error
    // state) when the entry is no finite number.
    bool normaliseEntry();
    // Shows `value`, or enters the error state when it is not finite.
    bool showValue(double value);
    void twoOperandOperator(int nOp);
    void showResult();
};

}  // namespace calc
}  // namespace kvx
