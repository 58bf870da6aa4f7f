// kvx_inputNumeric: a number field on the input-field base. It has two
// faces: without the focus it shows the value through a number picture
// (thousands grouped when asked, fixed decimals, right-aligned); with the
// focus it shows the bare edit text (no thousands separators, left-aligned).
// Its validator refuses keystrokes that cannot make a number of the allowed
// shape; its value is an exact number.
//
// Separator style "A": decimal point "." and thousands ","; "E": decimal
// comma "," and thousands "." (from the framework locale at construction).
//
// Mask language (KvxInputMask): of the upper-cased text only "A", "E", "9",
// "." and "," count. "E" or "A" chooses the style, a "," turns grouping on,
// the "9"s before the "." are the integer positions (a sign takes one), those
// after it the decimals: "99,999.99" is grouping, 5 integers, 2 decimals;
// "E999" comma style and 3 integers. An empty or blank mask means "as the
// value needs". The line edit gets no Qt input mask.
//
// A number too wide for the integer positions shows asterisks; the field
// keeps it: KvxValue answers the number last assigned while the asterisks
// stand.
#pragma once

#include "kvx/source/kvx-abstract007.h"
#include "platform/number.h"

#include <QLineEdit>

class kvx_inputNumeric : public QLineEdit, public kvx_abstract007 {
    Q_OBJECT
public:
    // Use KVXINPUTNUMERIC: it runs the construction protocol around this
    // constructor (validator, locale style, right alignment, value 0).
    kvx_inputNumeric(kvx::ConstructKey key, QWidget* parent);

    // Every applied setting keeps the value: it is read first and assigned
    // again afterwards, so the shown text follows the new setting.
    // Decimal digits; -1: as many as the value's plain text has.
    int KvxDecimals() const { return nDecimals; }
    int KvxDecimals(int decimals);
    // "A" or "E" in either case; anything else changes nothing.
    QString KvxFormat() const { return cFormat; }
    QString KvxFormat(const QString& format);
    // Integer positions (the sign counts); -1: as many as the value needs;
    // 0 is stored as 1.
    int KvxIntegers() const { return nIntegers; }
    int KvxIntegers(int integers);
    bool KvxThousands() const { return lThousands; }
    bool KvxThousands(bool on);
    // Applies the mask (see above); answers the stored mask text, which an
    // empty or blank mask leaves as it was.
    using kvx_abstract007::KvxInputMask;
    QString KvxInputMask(const QString& mask) override;
    // The separator style from the framework locale again. Answers the field.
    kvx_inputNumeric* KvxMaskAsLang();

protected:
    bool __kvxDefaultStyle();
    bool __kvxFormatToEdit();
    QString __kvxFormatToShow(const platform::Number& value) const;
    bool __kvxSetInputMask(const QString& mask);
    bool __kvxSetSeparators();
    platform::Value __kvxValueGet() override;
    platform::Value __kvxValueSet(const platform::Value& v) override;
    void __kvx_OnFixUp(QString& text) override;
    bool __kvx_OnValidator(QString& text, int& position) override;
    bool __kvx_QFocusIn(QEvent* event) override;
    bool __kvx_QFocusOut(QEvent* event) override;

    // Runs `change` between reading the value and assigning it again.
    template <class Change>
    void kvxKeepingValue(Change change) {
        const platform::Value v = KvxValue();
        change();
        KvxValue(v);
    }

    QString cDecimalSep = QStringLiteral(".");
    int nDecimals = -1;
    QString cFormat = QStringLiteral("A");
    int nIntegers = -1;
    bool lThousands = false;
    QString cThousandSep = QStringLiteral(",");

private:
    // The asterisks shown for the number last assigned, and that number.
    QString m_overflowText;
    platform::Number m_overflowValue;
};

// A new numeric field named `name` under `parent` (see kvx::ParentArg),
// showing 0; nullptr when the name is already used below the parent. Owned
// by the parent, or by the caller when it has none.
kvx_inputNumeric* KVXINPUTNUMERIC(const platform::Value& name = platform::Value(),
                                  const kvx::ParentArg& parent = kvx::ParentArg());
