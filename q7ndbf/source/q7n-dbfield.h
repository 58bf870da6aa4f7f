// q7n_dbfield: one field of a table (name, type letter, length, decimals,
// comment, input mask, trim flag, engine-filled flag) and that field's slot
// of the table object's record buffer, a value whose kind follows the type.
//
// Kinds held per type letter (anything else is replaced by the low value):
//   "C" "M" "Q" "V"                          text ("C" trimmed while the trim flag is on)
//   "N" "F" "I" "Y" "2" "4" "8" "B" "^" "+"  exact number
//   "D"                                      date (low value: the empty date)
//   "L"                                      logical
//   "T" "@" "="                              timestamp (low value: the empty timestamp)
//   "P" "W" "G" "0" and any other letter     no value
#pragma once

#include "q7ndbf/source/q7n-dbobj.h"

#include "platform/value.h"

#include <QString>
#include <memory>

class q7n_dbfield : public q7n_dbobj {
public:
    q7n_dbfield() = default;

    QString className() const override { return QStringLiteral("Q7N_DBFIELD"); }
    bool isDerivedFrom(const QString& name) const override;

    // Value := low value of the type.
    q7n_dbfield& clear();
    QString comment() const { return cFldComment; }
    int decimals() const { return nFldDecimals; }
    QString inputMask() const { return cFldMask; }
    int length() const { return nFldLength; }
    platform::Value lowValue() const;
    bool rddAutoValue() const { return lFldRddAuto; }

    // Each setter ignores an argument it does not accept.
    q7n_dbfield& setComment(const platform::Value& comment);      // a text
    q7n_dbfield& setDecimals(const platform::Value& decimals);    // a whole number >= 0
    q7n_dbfield& setInputMask(const platform::Value& mask);       // a text
    q7n_dbfield& setLength(const platform::Value& length);        // a whole number >= 1
    // Name, type, length, decimals, comment, input mask, trim flag, applied
    // by position with the setters above (an element a setter refuses
    // leaves that property as it was; further elements are ignored); then
    // clear(). Given one list, its elements are used.
    q7n_dbfield& setStructure(const platform::Array& elements);
    q7n_dbfield& setStructure(const platform::Value& listOrName);
    q7n_dbfield& setTrim(const platform::Value& trim);            // a logical
    // A text, upper-cased; a type other than "C" turns the trim flag off,
    // "=" and "^" turn the engine-filled flag on; then clear().
    q7n_dbfield& setType(const platform::Value& type);
    // Name, type, length, decimals; with full also comment, mask, trim flag.
    platform::Array structure(bool full = false) const;
    bool trim() const { return lFldTrim; }
    QString type() const { return cFldType; }

    // The value, normalised on every call: a value of a kind the type does
    // not hold becomes the low value, a trimmed "C" value loses its outer
    // blanks.
    platform::Value value();
    // Stores the value when its kind fits the type (else keeps the old one),
    // then answers like value().
    platform::Value value(const platform::Value& newValue);
    // The same without the answer.
    void store(const platform::Value& newValue);

protected:
    QString cFldComment;
    int nFldDecimals = 0;
    int nFldLength = 10;
    QString cFldMask;
    bool lFldRddAuto = false;
    bool lFldTrim = true;
    QString cFldType = QStringLiteral("C");
    platform::Value xFldValue = QString();

private:
    bool fitsType(const platform::Value& v) const;
    // A value of a kind the type does not hold becomes the low value; a
    // trimmed "C" value loses its outer blanks.
    void normalise();
};

// A new field object: type "C", length 10, no decimals, trimmed, value "".
std::shared_ptr<q7n_dbfield> Q7NDBFIELDNEW();
