/*
 * Value stores its content in the variant m_data, whose alternative index picks both the type
 * letter and the rank in kRank, so both tables must follow the variant's order. Lists and
 * dictionaries are shared through shared_ptr and compared by identity. Objects are held as a raw
 * pointer with a life token and, optionally, an owner. deepCopy goes through ValueCopier, while
 * literal and logText render a value for code and for logs.
 */
#include "platform/value.h"

#include "platform/codepage.h"
#include "platform/ordered_dict.h"

#include <QHash>

namespace platform {

namespace {

// Rank of each kind in the sort order (index by Kind).
constexpr int kRank[] = {0, 1, 2, 5, 3, 4, 7, 8, 10, 9, 11, 6};

// Bounds the recursion, so a list that contains itself prints "{...}" past this depth instead of
// recursing without end.
constexpr int kMaxLiteralDepth = 32;

// Picks the first delimiter the text lacks, so say "hi" becomes 'say "hi"'. Only a text holding
// all three delimiters has its double quotes doubled.
QString textLiteral(const QString& s) {
    if (!s.contains('"')) return '"' + s + '"';
    if (!s.contains('\'')) return '\'' + s + '\'';
    if (!s.contains(']')) return '[' + s + ']';
    QString d = s;
    d.replace('"', "\"\"");
    return '"' + d + '"';
}

QString literalOf(const Value& v, int depth);

QString listLiteral(const Array& a, int depth) {
    if (depth > kMaxLiteralDepth) return QStringLiteral("{...}");
    QStringList parts;
    for (const Value& e : a) parts << literalOf(e, depth + 1);
    return '{' + parts.join(',') + '}';
}

QString dictLiteral(const OrderedDict& d, int depth) {
    // An empty dictionary prints as "{=>}", which keeps it apart from an empty list "{}".
    if (d.isEmpty()) return QStringLiteral("{=>}");
    if (depth > kMaxLiteralDepth) return QStringLiteral("{...}");
    QStringList parts;
    for (int i = 0; i < d.size(); ++i) parts << textLiteral(d.keyAt(i)) + "=>" + literalOf(d.valueAt(i), depth + 1);
    return '{' + parts.join(", ") + '}';
}

QString literalOf(const Value& v, int depth) {
    switch (v.kind()) {
    case Value::Kind::Nil: return QStringLiteral("NIL");
    case Value::Kind::Logical: return v.toBool() ? QStringLiteral(".T.") : QStringLiteral(".F.");
    case Value::Kind::Number: return v.toNumber().toString();
    case Value::Kind::Text: return textLiteral(v.toText());
    case Value::Kind::Date: return "0d" + v.toDate().digits();
    case Value::Kind::Timestamp: {
        const Timestamp t = v.toTimestamp();
        // Every field is zero-padded, so month 3 prints as "03" and 7 ms as "007".
        return QString("t\"%1-%2-%3 %4:%5:%6.%7\"")
            .arg(t.date().year(), 4, 10, QChar('0'))
            .arg(t.date().month(), 2, 10, QChar('0'))
            .arg(t.date().day(), 2, 10, QChar('0'))
            .arg(t.hour(), 2, 10, QChar('0'))
            .arg(t.minute(), 2, 10, QChar('0'))
            .arg(t.second(), 2, 10, QChar('0'))
            .arg(t.msec(), 3, 10, QChar('0'));
    }
    case Value::Kind::Array: return listLiteral(*v.listPtr(), depth);
    case Value::Kind::Hash: return dictLiteral(*v.dictPtr(), depth);
    case Value::Kind::Object: {
        const Object* o = v.object();
        return o ? "<object " + o->className() + '>' : QStringLiteral("<object>");
    }
    case Value::Kind::Block: return QStringLiteral("{|| ... }");
    case Value::Kind::Pointer: return QStringLiteral("<pointer>");
    case Value::Kind::Symbol: return '@' + v.symbolName() + "()";
    }
    return QString();
}

}  // namespace

// Deep copy with a memo, so shared and cyclic lists copy once.
class ValueCopier {
public:
    // Each new container enters the memo before its elements are copied. A list that holds itself
    // therefore meets the memo, and its copy points to the copy, not to the original. A null
    // reference is answered as it is.
    Value copy(const Value& v) {
        if (auto a = std::get_if<std::shared_ptr<Array>>(&v.m_data)) {
            if (!*a) return v;
            auto it = m_lists.constFind(a->get());
            if (it != m_lists.constEnd()) return Value::fromList(it.value());
            auto out = std::make_shared<Array>();
            m_lists.insert(a->get(), out);
            out->reserve((*a)->size());
            for (const Value& e : **a) out->push_back(copy(e));
            return Value::fromList(out);
        }
        if (auto d = std::get_if<std::shared_ptr<OrderedDict>>(&v.m_data)) {
            if (!*d) return v;
            auto it = m_dicts.constFind(d->get());
            if (it != m_dicts.constEnd()) return Value::fromDict(it.value());
            // The copy gets the original's case and order settings before any key is set, so keys
            // collide and sort exactly as they did in the original.
            auto out = std::make_shared<OrderedDict>((*d)->caseMatch(), (*d)->keepOrder());
            m_dicts.insert(d->get(), out);
            for (int i = 0; i < (*d)->size(); ++i) out->set((*d)->keyAt(i), copy((*d)->valueAt(i)));
            return Value::fromDict(out);
        }
        return v;
    }

private:
    QHash<const Array*, std::shared_ptr<Array>> m_lists;
    QHash<const OrderedDict*, std::shared_ptr<OrderedDict>> m_dicts;
};

Value Value::list(Array items) { return fromList(std::make_shared<Array>(std::move(items))); }

Value Value::fromList(std::shared_ptr<Array> ref) {
    Value v;
    // A null reference becomes a fresh empty list, so a list Value always has storage.
    v.m_data = ref ? std::move(ref) : std::make_shared<Array>();
    return v;
}

Value Value::dict() { return fromDict(std::make_shared<OrderedDict>()); }

Value Value::fromDict(std::shared_ptr<OrderedDict> ref) {
    Value v;
    v.m_data = ref ? std::move(ref) : std::make_shared<OrderedDict>();
    return v;
}

Value Value::object(Object* obj) {
    if (!obj) return Value();
    Value v;
    // There is no owner, so the object lives on its own; the token lets object() answer nullptr
    // once the object is destroyed.
    v.m_data = ObjectRef{obj, obj->lifeToken(), nullptr};
    return v;
}

Value Value::object(std::shared_ptr<Object> obj) {
    if (!obj) return Value();
    Value v;
    Object* raw = obj.get();
    // The owner keeps the object alive for as long as this Value or a copy of it exists.
    v.m_data = ObjectRef{raw, raw->lifeToken(), std::move(obj)};
    return v;
}

Value Value::block(Callable fn) {
    // An empty callable gives no value rather than a block that cannot be called.
    if (!fn) return Value();
    Value v;
    v.m_data = std::make_shared<Callable>(std::move(fn));
    return v;
}

Value Value::pointer(void* p) {
    Value v;
    v.m_data = p;
    return v;
}

Value Value::symbol(const QString& name) {
    Value v;
    v.m_data = Symbol{name};
    return v;
}

QChar Value::typeLetter() const {
    // Indexed by the variant's alternative index, one letter per alternative.
    static const char kLetters[] = "ULNCDTAHOBPS";
    return QChar(kLetters[m_data.index()]);
}

bool Value::toBool() const {
    auto p = std::get_if<bool>(&m_data);
    return p ? *p : false;
}

Number Value::toNumber() const {
    auto p = std::get_if<Number>(&m_data);
    return p ? *p : Number();
}

QString Value::toText() const {
    auto p = std::get_if<QString>(&m_data);
    return p ? *p : QString();
}

Date Value::toDate() const {
    auto p = std::get_if<Date>(&m_data);
    return p ? *p : Date();
}

Timestamp Value::toTimestamp() const {
    auto p = std::get_if<Timestamp>(&m_data);
    return p ? *p : Timestamp();
}

std::shared_ptr<Array> Value::listRef() const {
    auto p = std::get_if<std::shared_ptr<Array>>(&m_data);
    return p ? *p : nullptr;
}

std::shared_ptr<OrderedDict> Value::dictRef() const {
    auto p = std::get_if<std::shared_ptr<OrderedDict>>(&m_data);
    return p ? *p : nullptr;
}

Object* Value::object() const {
    auto p = std::get_if<ObjectRef>(&m_data);
    // The raw pointer stays stored but is never handed out after the object is destroyed.
    if (!p || p->token.expired()) return nullptr;
    return p->raw;
}

Value Value::call(const Array& args) const {
    auto p = std::get_if<std::shared_ptr<Callable>>(&m_data);
    if (!p || !*p) return Value();
    // Call through a copy of the reference: the callable may drop this Value.
    std::shared_ptr<Callable> keep = *p;
    return (*keep)(args);
}

bool Value::hasBlock() const {
    auto p = std::get_if<std::shared_ptr<Callable>>(&m_data);
    // True only when both the shared reference and the callable it holds are non-empty.
    return p && *p && **p;
}

void* Value::pointer() const {
    auto p = std::get_if<void*>(&m_data);
    return p ? *p : nullptr;
}

QString Value::symbolName() const {
    auto p = std::get_if<Symbol>(&m_data);
    return p ? p->name : QString();
}

bool Value::equals(const Value& o) const {
    if (!sameKind(o)) return false;
    switch (kind()) {
    case Kind::Nil: return true;
    case Kind::Logical: return toBool() == o.toBool();
    // Number equality uses Number::compare, so an exact 1 equals an inexact 1.0.
    case Kind::Number: return toNumber() == o.toNumber();
    case Kind::Text: return toText() == o.toText();
    case Kind::Date: return toDate() == o.toDate();
    case Kind::Timestamp: return toTimestamp() == o.toTimestamp();
    // Lists, dictionaries and blocks are equal only when they share the same storage, not when
    // their contents match.
    case Kind::Array: return listRef() == o.listRef();
    case Kind::Hash: return dictRef() == o.dictRef();
    case Kind::Object: return object() == o.object();
    case Kind::Block:
        return std::get<std::shared_ptr<Callable>>(m_data) == std::get<std::shared_ptr<Callable>>(o.m_data);
    case Kind::Pointer: return pointer() == o.pointer();
    case Kind::Symbol: return symbolName().compare(o.symbolName(), Qt::CaseInsensitive) == 0;
    }
    return false;
}

int Value::compare(const Value& o) const {
    // Values of different kinds order by their rank alone, whatever their contents.
    const int ra = kRank[m_data.index()], rb = kRank[o.m_data.index()];
    if (ra != rb) return ra < rb ? -1 : 1;
    auto byAddress = [](const void* a, const void* b) { return a < b ? -1 : (a > b ? 1 : 0); };
    switch (kind()) {
    case Kind::Nil: return 0;
    case Kind::Logical: return int(toBool()) - int(o.toBool());
    case Kind::Number: return toNumber().compare(o.toNumber());
    case Kind::Text: {
        const int c = codepage::compare(toText(), o.toText());
        // Texts the code page ranks equal still order by their code units, so only identical texts
        // compare as 0.
        return c != 0 ? c : toText().compare(o.toText());
    }
    case Kind::Date: return toDate() < o.toDate() ? -1 : (o.toDate() < toDate() ? 1 : 0);
    case Kind::Timestamp: return toTimestamp() < o.toTimestamp() ? -1 : (o.toTimestamp() < toTimestamp() ? 1 : 0);
    // Containers, objects and blocks order by address, which is consistent only within one run.
    case Kind::Array: return byAddress(listPtr(), o.listPtr());
    case Kind::Hash: return byAddress(dictPtr(), o.dictPtr());
    case Kind::Object: return byAddress(object(), o.object());
    case Kind::Block:
        return byAddress(std::get<std::shared_ptr<Callable>>(m_data).get(),
                         std::get<std::shared_ptr<Callable>>(o.m_data).get());
    case Kind::Pointer: return byAddress(pointer(), o.pointer());
    case Kind::Symbol: return symbolName().compare(o.symbolName(), Qt::CaseInsensitive);
    }
    return 0;
}

Value Value::deepCopy() const {
    // Each call uses a fresh copier, so the memo only joins containers shared within this one
    // value.
    ValueCopier c;
    return c.copy(*this);
}

QString Value::literal() const { return literalOf(*this, 0); }

// Right-aligns the integer part: "3.5" with width 10 gets nine spaces, and an integer part longer
// than the width gets none.
QString paddedNumber(const Number& n, int intWidth) {
    const QString s = n.toString();
    const int point = s.indexOf('.');
    const int intLen = point < 0 ? s.size() : point;
    return QString(std::max(0, intWidth - intLen), ' ') + s;
}

QString Value::logText() const {
    switch (kind()) {
    case Kind::Nil: return QString();
    case Kind::Logical: return toBool() ? QStringLiteral(".T.") : QStringLiteral(".F.");
    // In logs, numbers have their integer part padded to ten columns.
    case Kind::Number: return paddedNumber(toNumber(), 10);
    case Kind::Text: return toText();
    case Kind::Date: return "0d" + toDate().digits();
    case Kind::Timestamp: return "0t" + toTimestamp().digits();
    // Containers show only their size, so logging never walks nested or cyclic content.
    case Kind::Array: return QString("{ Array of %1 Items }").arg(listPtr()->size());
    case Kind::Hash: return QString("{ Hash of %1 Items }").arg(dictPtr()->size());
    case Kind::Object: {
        const Object* o = object();
        return "{ " + (o ? o->className() : QString()) + " Object }";
    }
    case Kind::Block: return QStringLiteral("{|| ... }");
    case Kind::Pointer: return QStringLiteral("<pointer>");
    case Kind::Symbol: return '@' + symbolName() + "()";
    }
    return QString();
}

}  // namespace platform
