// Value: the program's dynamic value, used wherever a caller may pass values
// of several kinds (lists, dictionaries, callbacks, table field values, error
// arguments, trace lines).
//
// Kinds and their type letters:
//   U no value   L logical   N number   C text      D date     T timestamp
//   A list       H dictionary           O object    B callable P pointer
//   S symbol
//
// Lists and dictionaries are shared (copying a Value copies the reference);
// deepCopy() copies nested lists and dictionaries and shares objects.
// Equality: same kind and same value (numbers by value: 1 == 1.0; texts in
// full length; lists, dictionaries, objects and callables by identity).
// Order (compare): by kind first, U < L < N < D < T < C < S < A < H < B < O < P,
// then within a kind: false < true, numbers by value, dates and timestamps by
// time, texts by the "ITWIN" collation (ties broken by code points), symbols
// by name, everything else by identity.
#pragma once

#include "platform/date.h"
#include "platform/number.h"
#include "platform/object.h"

#include <QString>
#include <functional>
#include <memory>
#include <variant>
#include <vector>

namespace platform {

class Value;
class OrderedDict;

using Array = std::vector<Value>;
using Callable = std::function<Value(const Array& args)>;

class Value {
public:
    enum class Kind { Nil, Logical, Number, Text, Date, Timestamp, Array, Hash, Object, Block, Pointer, Symbol };

    Value() = default;
    Value(bool v) : m_data(v) {}                                  // NOLINT
    Value(int v) : m_data(Number(v)) {}                           // NOLINT
    Value(long v) : m_data(Number(static_cast<int64_t>(v))) {}    // NOLINT
    Value(long long v) : m_data(Number(static_cast<int64_t>(v))) {}  // NOLINT
    Value(double v) : m_data(Number(v)) {}                        // NOLINT
    Value(const Number& v) : m_data(v) {}                         // NOLINT
    Value(const Decimal& v) : m_data(Number(v)) {}                // NOLINT
    Value(const QString& v) : m_data(v) {}                        // NOLINT
    Value(const char* v) : m_data(QString::fromUtf8(v)) {}        // NOLINT
    Value(const Date& v) : m_data(v) {}                           // NOLINT
    Value(const Timestamp& v) : m_data(v) {}                      // NOLINT

    // A new list holding `items`.
    static Value list(Array items = {});
    static Value fromList(std::shared_ptr<Array> ref);
    // A new empty dictionary (case-insensitive keys, insertion order).
    static Value dict();
    static Value fromDict(std::shared_ptr<OrderedDict> ref);
    // A watched reference: the Value does not own the object.
    static Value object(Object* obj);
    // A shared owner: the object lives at least as long as the Value.
    static Value object(std::shared_ptr<Object> obj);
    static Value block(Callable fn);
    static Value pointer(void* p);
    static Value symbol(const QString& name);

    Kind kind() const { return static_cast<Kind>(m_data.index()); }
    // "U", "L", "N", "C", "D", "T", "A", "H", "O", "B", "P" or "S".
    QChar typeLetter() const;
    bool isNil() const { return kind() == Kind::Nil; }
    bool isLogical() const { return kind() == Kind::Logical; }
    bool isNumber() const { return kind() == Kind::Number; }
    bool isText() const { return kind() == Kind::Text; }
    bool isDate() const { return kind() == Kind::Date; }
    bool isTimestamp() const { return kind() == Kind::Timestamp; }
    bool isList() const { return kind() == Kind::Array; }
    bool isDict() const { return kind() == Kind::Hash; }
    bool isObject() const { return kind() == Kind::Object; }
    bool isBlock() const { return kind() == Kind::Block; }
    bool isPointer() const { return kind() == Kind::Pointer; }
    bool isSymbol() const { return kind() == Kind::Symbol; }

    // Accessors answer a neutral value for another kind (false, 0, "", the
    // empty date, nullptr).
    bool toBool() const;
    Number toNumber() const;
    int64_t toInt() const { return toNumber().toInt64(); }
    double toDouble() const { return toNumber().toDouble(); }
    QString toText() const;
    Date toDate() const;
    Timestamp toTimestamp() const;
    std::shared_ptr<Array> listRef() const;
    Array* listPtr() const { return listRef().get(); }
    std::shared_ptr<OrderedDict> dictRef() const;
    OrderedDict* dictPtr() const { return dictRef().get(); }
    // The object, or nullptr when it is gone or this is no object.
    Object* object() const;
    template <class T>
    T* objectAs() const { return dynamic_cast<T*>(object()); }
    // Calls the callable with the arguments; no value for another kind.
    Value call(const Array& args = {}) const;
    bool hasBlock() const;
    void* pointer() const;
    QString symbolName() const;

    bool sameKind(const Value& o) const { return m_data.index() == o.m_data.index(); }
    bool equals(const Value& o) const;
    bool operator==(const Value& o) const { return equals(o); }
    bool operator!=(const Value& o) const { return !equals(o); }
    int compare(const Value& o) const;
    bool operator<(const Value& o) const { return compare(o) < 0; }

    Value deepCopy() const;

    // Literal form of the trace line: "abc" 12 .T. NIL 0d20240315 {1,2} {"a"=>1} {=>}
    QString literal() const;
    // Value form of the error log: texts as they are, whole numbers
    // right-aligned in 10, .T./.F., 0d + eight digits, "{ Array of n Items }"...
    QString logText() const;

private:
    struct ObjectRef {
        Object* raw = nullptr;
        std::weak_ptr<const void> token;
        std::shared_ptr<Object> strong;
    };
    struct Symbol {
        QString name;
    };
    using Data = std::variant<std::monostate, bool, Number, QString, Date, Timestamp, std::shared_ptr<Array>,
                              std::shared_ptr<OrderedDict>, ObjectRef, std::shared_ptr<Callable>, void*, Symbol>;
    Data m_data;

    friend class ValueCopier;
};

// Right-aligned number text of the given width for the integer part:
// numberText(12, 10) == "        12", numberText(1.5, 10) == "         1.5".
QString paddedNumber(const Number& n, int intWidth);

}  // namespace platform
