/*
 * Maps the field's one-letter type to the kind of value it holds and uses that mapping both to
 * pick the empty value (lowValue) and to test candidates (fitsType). Setters refuse ill-typed
 * arguments and keep the previous setting, while setType and setStructure end by resetting the
 * stored value through clear(). Every read through value() and every write through store() runs
 * normalise, so afterwards the stored value fits the type and is blank-trimmed for a trimmed C
 * field.
 */
#include "q7ndbf/source/q7n-dbfield.h"

#include "platform/codepage.h"

#include <limits>

using platform::Array;
using platform::Value;

namespace {

enum class Holds { Text, Number, Date, Logical, Timestamp, Nothing };

Holds holdsOf(const QString& type) {
    // A type of any other length, such as "" or "CC", holds nothing, so only no value fits it.
    if (type.size() != 1) return Holds::Nothing;
    switch (type.at(0).unicode()) {
    case 'C': case 'M': case 'Q': case 'V':
        return Holds::Text;
    case 'N': case 'F': case 'I': case 'Y': case '2': case '4': case '8': case 'B': case '^': case '+':
        return Holds::Number;
    case 'D':
        return Holds::Date;
    case 'L':
        return Holds::Logical;
    case 'T': case '@': case '=':
        return Holds::Timestamp;
    default:
        return Holds::Nothing;
    }
}

// A whole number within [min, int max], or nothing.
bool wholeNumberAtLeast(const Value& v, int min, int* out) {
    // On refusal *out is not touched, which lets the setters keep their previous value; for
    // example 2.5 or -1 decimals are ignored.
    if (!v.isNumber()) return false;
    const platform::Number n = v.toNumber();
    if (!n.isInteger() || n < platform::Number(min) ||
        platform::Number(static_cast<int64_t>(std::numeric_limits<int>::max())) < n)
        return false;
    *out = static_cast<int>(n.toInt64());
    return true;
}

// Without leading and trailing blanks (other white space is data).
QString withoutBlanks(const QString& s) {
    // "  ab\t " becomes "ab\t": only spaces are stripped.
    int first = 0, last = s.size();
    while (first < last && s.at(first) == QLatin1Char(' ')) ++first;
    while (last > first && s.at(last - 1) == QLatin1Char(' ')) --last;
    return s.mid(first, last - first);
}

}  // namespace

bool q7n_dbfield::isDerivedFrom(const QString& name) const {
    return name.compare(QLatin1String("Q7N_DBFIELD"), Qt::CaseInsensitive) == 0 || q7n_dbobj::isDerivedFrom(name);
}

q7n_dbfield& q7n_dbfield::clear() {
    xFldValue = lowValue();
    return *this;
}

Value q7n_dbfield::lowValue() const {
    switch (holdsOf(cFldType)) {
    case Holds::Text: return Value(QString());
    case Holds::Number: return Value(0);
    case Holds::Date: return Value(platform::Date());
    case Holds::Logical: return Value(false);
    case Holds::Timestamp: return Value(platform::Timestamp());
    case Holds::Nothing: break;
    }
    return Value();
}

q7n_dbfield& q7n_dbfield::setComment(const Value& comment) {
    if (comment.isText()) cFldComment = comment.toText();
    return *this;
}

q7n_dbfield& q7n_dbfield::setDecimals(const Value& decimals) {
    wholeNumberAtLeast(decimals, 0, &nFldDecimals);
    return *this;
}

q7n_dbfield& q7n_dbfield::setInputMask(const Value& mask) {
    if (mask.isText()) cFldMask = mask.toText();
    return *this;
}

q7n_dbfield& q7n_dbfield::setLength(const Value& length) {
    wholeNumberAtLeast(length, 1, &nFldLength);
    return *this;
}

q7n_dbfield& q7n_dbfield::setStructure(const Array& elements) {
    // A single list element is unwrapped, so both {"NAME","C",10} and {{"NAME","C",10}} set the
    // same structure.
    if (elements.size() == 1 && elements.front().isList()) {
        const Array copy = *elements.front().listRef();  // the list may be this very argument
        return setStructure(copy);
    }
    const size_t n = elements.size();
    if (n > 0) setName(elements[0]);
    if (n > 1) setType(elements[1]);
    if (n > 2) setLength(elements[2]);
    if (n > 3) setDecimals(elements[3]);
    if (n > 4) setComment(elements[4]);
    if (n > 5) setInputMask(elements[5]);
    // Trim is applied after setType, which clears it for types other than "C", so the given trim
    // survives; a trimmed non-C field is still never trimmed by normalise.
    if (n > 6) setTrim(elements[6]);
    // The value is reset to the empty value of the type, which may just have changed.
    return clear();
}

q7n_dbfield& q7n_dbfield::setStructure(const Value& listOrName) {
    if (listOrName.isList()) return setStructure(Array(*listOrName.listRef()));
    // A non-list is taken as the name alone.
    return setStructure(Array{listOrName});
}

q7n_dbfield& q7n_dbfield::setTrim(const Value& trim) {
    if (trim.isLogical()) lFldTrim = trim.toBool();
    return *this;
}

q7n_dbfield& q7n_dbfield::setType(const Value& type) {
    if (!type.isText()) return *this;
    cFldType = platform::codepage::upper(type.toText());
    // "=" and "^" turn lFldRddAuto on; nothing here turns it off.
    if (cFldType != QLatin1String("C")) lFldTrim = false;
    if (cFldType == QLatin1String("=") || cFldType == QLatin1String("^")) lFldRddAuto = true;
    return clear();
}

Array q7n_dbfield::structure(bool full) const {
    // The elements come in the order setStructure reads them; full adds comment, mask and trim.
    Array row{Value(cName), Value(cFldType), Value(nFldLength), Value(nFldDecimals)};
    if (full) {
        row.push_back(Value(cFldComment));
        row.push_back(Value(cFldMask));
        row.push_back(Value(lFldTrim));
    }
    return row;
}

bool q7n_dbfield::fitsType(const Value& v) const {
    switch (holdsOf(cFldType)) {
    case Holds::Text: return v.isText();
    case Holds::Number: return v.isNumber();
    case Holds::Date: return v.isDate();
    case Holds::Logical: return v.isLogical();
    case Holds::Timestamp: return v.isTimestamp();
    case Holds::Nothing: return v.isNil();
    }
    return false;
}

Value q7n_dbfield::value() {
    normalise();
    return xFldValue;
}

Value q7n_dbfield::value(const Value& newValue) {
    store(newValue);
    return xFldValue;
}

void q7n_dbfield::store(const Value& newValue) {
    // A value of the wrong kind is ignored and the previous value kept; for a numeric field
    // store("x") leaves the number as it was.
    if (fitsType(newValue)) xFldValue = newValue;
    normalise();
}

void q7n_dbfield::normalise() {
    if (!fitsType(xFldValue)) xFldValue = lowValue();
    if (lFldTrim && cFldType == QLatin1String("C")) xFldValue = Value(withoutBlanks(xFldValue.toText()));
}

std::shared_ptr<q7n_dbfield> Q7NDBFIELDNEW() { return std::make_shared<q7n_dbfield>(); }
