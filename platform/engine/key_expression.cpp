/*
 * Compiles key expressions over a table layout into a flat node array and evaluates them on a
 * record. ExpressionParser reads one token ahead and descends by precedence: .OR., .AND.,
 * negation, a single comparison, + and -, * and /, unary sign, then literals, fields, parentheses
 * and function calls. Each rule checks its operands' types and appends a node whose children sit
 * earlier in the array. compile records the root's type and scale, notes a lone field or DELETED()
 * test, and evaluates once on a blank record to fix the key width. evalNode then walks the nodes
 * recursively from the root.
 */
#include "platform/engine/key_expression.h"

#include "platform/codepage.h"

#include <QStringList>

namespace engine {

using platform::Date;
using platform::Decimal;

namespace {

// Operation codes stored in each node's op field; evalNode switches on them.
enum Op {
    kField, kLit, kAdd, kSub, kMul, kDiv, kNeg, kNot, kAnd, kOr,
    kEq, kExactEq, kNe, kLt, kLe, kGt, kGe, kDeleted, kRecno, kStr, kDtos, kUpper
};

// Names are upper-cased, text tokens hold the literal without its quotes, and Sym holds operator
// text. End, with empty text, marks the end of the input.
struct Token {
    enum Kind { End, Number, Text, Name, Sym } kind = End;
    QString text;
};

// Builds a 256-entry map once, from each code-page byte to its uppercase byte by way of Unicode. A
// byte whose uppercase has no byte in the code page maps to itself.
const unsigned char* upperTable() {
    static unsigned char table[256];
    static bool ready = false;
    if (!ready) {
        for (int i = 0; i < 256; ++i) {
            unsigned char out = static_cast<unsigned char>(i);
            const QChar u = platform::codepage::upper(platform::codepage::toUnicode(static_cast<unsigned char>(i)));
            if (!platform::codepage::fromUnicode(u, &out)) out = static_cast<unsigned char>(i);
            table[i] = out;
        }
        ready = true;
    }
    return table;
}

// Text comparison in the collation; `prefix` compares only the right side's
// length (the "=" rule).
int compareText(const QByteArray& a, const QByteArray& b) {
    // Compares by collation weight, not by byte value. When one text is a prefix of the other, the
    // shorter sorts first: "AB" against "ABC" answers -1.
    const int n = std::min(a.size(), b.size());
    for (int i = 0; i < n; ++i) {
        const int wa = platform::codepage::weight(uint8_t(a[i]));
        const int wb = platform::codepage::weight(uint8_t(b[i]));
        if (wa != wb) return wa < wb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int compareValues(const EvalValue& x, const EvalValue& y) {
    // Uses x's type for both values; the parser lets a comparison through only when both sides
    // have the same type.
    switch (x.type) {
    case 'C': return compareText(x.text, y.text);
    case 'N': return x.num.compare(y.num);
    case 'D': return x.date < y.date ? -1 : (y.date < x.date ? 1 : 0);
    case 'L': return int(x.log) - int(y.log);
    default: return 0;
    }
}

QByteArray trimRight(const QByteArray& b) {
    // Drops trailing spaces only. == and != use it so that a field's padding does not count.
    int n = b.size();
    while (n > 0 && b[n - 1] == ' ') --n;
    return b.left(n);
}

}  // namespace

// Holds one token of lookahead in m_tok. Every parse function answers a node index, or -1 with
// m_err set by the first problem found.
class ExpressionParser {
public:
    ExpressionParser(const QString& text, const DbfLayout& layout, Expression* out)
        : m_src(text), m_layout(layout), m_out(out) {}

    // Reads the first token, parses, and requires that nothing is left. A trailing ")" or a second
    // comparison is reported as unexpected.
    bool run(QString* why) {
        if (!next()) return fail(why);
        const int root = parseOr();
        if (root < 0) return fail(why);
        if (m_tok.kind != Token::End) {
            m_err = QString("unexpected \"%1\"").arg(m_tok.text);
            return fail(why);
        }
        m_out->m_root = root;
        return true;
    }

private:
    bool fail(QString* why) {
        *why = QString("key expression \"%1\": %2").arg(m_src, m_err.isEmpty() ? "syntax error" : m_err);
        return false;
    }

    // A number runs over digits and dots, so "1.2.3" becomes one token that Decimal::parse rejects
    // later; ".5" counts as a number. Names are upper-cased, so function names match in any case.
    // Text runs to the next matching quote, with no escapes. Dot words match in any case.
    // Two-character operators are tried before single ones, so "<=" is never split into "<" and
    // "=". Answers false only on a lexical error, with m_err set.
    bool next() {
        while (m_pos < m_src.size() && m_src[m_pos].isSpace()) ++m_pos;
        m_tok = Token();
        if (m_pos >= m_src.size()) return true;
        const QChar c = m_src[m_pos];
        if (c.isDigit() || (c == '.' && m_pos + 1 < m_src.size() && m_src[m_pos + 1].isDigit())) {
            int s = m_pos;
            while (m_pos < m_src.size() && (m_src[m_pos].isDigit() || m_src[m_pos] == '.')) ++m_pos;
            m_tok = {Token::Number, m_src.mid(s, m_pos - s)};
            return true;
        }
        if (c.isLetter() || c == '_') {
            int s = m_pos;
            while (m_pos < m_src.size() && (m_src[m_pos].isLetterOrNumber() || m_src[m_pos] == '_')) ++m_pos;
            m_tok = {Token::Name, m_src.mid(s, m_pos - s).toUpper()};
            return true;
        }
        if (c == '"' || c == '\'') {
            const int end = m_src.indexOf(c, m_pos + 1);
            if (end < 0) {
                m_err = "text without closing quote";
                return false;
            }
            m_tok = {Token::Text, m_src.mid(m_pos + 1, end - m_pos - 1)};
            m_pos = end + 1;
            return true;
        }
        if (c == '.') {
            static const char* words[] = {".AND.", ".OR.", ".NOT.", ".T.", ".F."};
            for (const char* w : words) {
                const QString ws = QString::fromLatin1(w);
                if (m_src.mid(m_pos, ws.size()).toUpper() == ws) {
                    m_pos += ws.size();
                    m_tok = {Token::Sym, ws};
                    return true;
                }
            }
            m_err = "unexpected \".\"";
            return false;
        }
        static const char* two[] = {"==", "!=", "<>", "<=", ">="};
        for (const char* t : two) {
            if (m_src.mid(m_pos, 2) == QLatin1String(t)) {
                m_pos += 2;
                m_tok = {Token::Sym, QString::fromLatin1(t)};
                return true;
            }
        }
        if (QString("+-*/()=<>!#,").contains(c)) {
            ++m_pos;
            m_tok = {Token::Sym, QString(c)};
            return true;
        }
        m_err = QString("unexpected \"%1\"").arg(c);
        return false;
    }

    // Only Sym tokens match, so a quoted "+" is never taken as an operator.
    bool isSym(const char* s) const { return m_tok.kind == Token::Sym && m_tok.text == QLatin1String(s); }

    // Children are always added before their parent, so every child index is smaller than its
    // parent's.
    int add(Expression::Node n) {
        m_out->m_nodes.push_back(std::move(n));
        return int(m_out->m_nodes.size()) - 1;
    }
    char typeOf(int n) const { return m_out->m_nodes[size_t(n)].type; }
    int scaleOf(int n) const { return m_out->m_nodes[size_t(n)].scale; }

    // b is -1 for one-operand nodes; evalNode skips a negative child.
    int binary(int op, int a, int b, char type, int scale = 0) {
        Expression::Node n;
        n.op = op;
        n.a = a;
        n.b = b;
        n.type = type;
        n.scale = scale;
        return add(n);
    }

    // Left-associative: A .OR. B .OR. C builds Or(Or(A, B), C).
    int parseOr() {
        int a = parseAnd();
        while (a >= 0 && isSym(".OR.")) {
            if (!next()) return -1;
            const int b = parseAnd();
            if (b < 0) return -1;
            if (typeOf(a) != 'L' || typeOf(b) != 'L') return typeError(".OR.");
            a = binary(kOr, a, b, 'L');
        }
        return a;
    }
    int parseAnd() {
        int a = parseNot();
        while (a >= 0 && isSym(".AND.")) {
            if (!next()) return -1;
            const int b = parseNot();
            if (b < 0) return -1;
            if (typeOf(a) != 'L' || typeOf(b) != 'L') return typeError(".AND.");
            a = binary(kAnd, a, b, 'L');
        }
        return a;
    }
    // Recursing lets "!!x" and ".NOT. !x" nest.
    int parseNot() {
        if (isSym("!") || isSym(".NOT.")) {
            if (!next()) return -1;
            const int a = parseNot();
            if (a < 0) return -1;
            if (typeOf(a) != 'L') return typeError("!");
            return binary(kNot, a, -1, 'L');
        }
        return parseCompare();
    }
    // Allows one comparison per level: in "a < b < c" the second "<" is left over and run reports
    // it. The result is always logical.
    int parseCompare() {
        const int a = parseAdd();
        if (a < 0) return -1;
        static const struct { const char* s; int op; } ops[] = {
            {"==", kExactEq}, {"=", kEq}, {"!=", kNe}, {"<>", kNe}, {"#", kNe},
            {"<=", kLe}, {">=", kGe}, {"<", kLt}, {">", kGt}};
        for (const auto& o : ops) {
            if (isSym(o.s)) {
                if (!next()) return -1;
                const int b = parseAdd();
                if (b < 0) return -1;
                if (typeOf(a) != typeOf(b)) return typeError(o.s);
                return binary(o.op, a, b, 'L');
            }
        }
        return a;
    }
    int parseAdd() {
        int a = parseMul();
        while (a >= 0 && (isSym("+") || isSym("-"))) {
            const bool plus = isSym("+");
            if (!next()) return -1;
            const int b = parseMul();
            if (b < 0) return -1;
            const char ta = typeOf(a), tb = typeOf(b);
            // Numeric scale is the larger of the two: 1.5 + 2.25 has scale 2. A date moves by a
            // numeric of scale 0 only, counted in days. Date minus date gives the number of days.
            if (ta == 'N' && tb == 'N')
                a = binary(plus ? kAdd : kSub, a, b, 'N', std::max(scaleOf(a), scaleOf(b)));
            else if (ta == 'C' && tb == 'C' && plus)
                a = binary(kAdd, a, b, 'C');
            else if (ta == 'D' && tb == 'N' && scaleOf(b) == 0)
                a = binary(plus ? kAdd : kSub, a, b, 'D');
            else if (ta == 'D' && tb == 'D' && !plus)
                a = binary(kSub, a, b, 'N');
            else
                return typeError(plus ? "+" : "-");
        }
        return a;
    }
    int parseMul() {
        int a = parseUnary();
        while (a >= 0 && (isSym("*") || isSym("/"))) {
            const bool mul = isSym("*");
            if (!next()) return -1;
            const int b = parseUnary();
            if (b < 0) return -1;
            if (typeOf(a) != 'N' || typeOf(b) != 'N') return typeError(mul ? "*" : "/");
            // Example: 1.5 * 2.25 has scale 1+2=3, and 1.5 / 2.25 has scale max(1,2)+4=6. Both are
            // capped at 18.
            a = mul ? binary(kMul, a, b, 'N', std::min(18, scaleOf(a) + scaleOf(b)))
                    : binary(kDiv, a, b, 'N', std::min(18, std::max(scaleOf(a), scaleOf(b)) + 4));
        }
        return a;
    }
    int parseUnary() {
        if (isSym("-") || isSym("+")) {
            const bool neg = isSym("-");
            if (!next()) return -1;
            const int a = parseUnary();
            if (a < 0) return -1;
            if (typeOf(a) != 'N') return typeError("-");
            // A unary plus adds no node and answers its operand as it is.
            return neg ? binary(kNeg, a, -1, 'N', scaleOf(a)) : a;
        }
        return parsePrimary();
    }
    // A number literal takes its scale from Decimal. Text is encoded into the code page, and text
    // with a character outside it is rejected. A name followed by "(" is a call. Otherwise the
    // name must be a field, whose type and decimals come from the layout.
    int parsePrimary() {
        if (m_tok.kind == Token::Number) {
            const auto d = Decimal::parse(m_tok.text);
            if (!d) {
                m_err = QString("bad number \"%1\"").arg(m_tok.text);
                return -1;
            }
            Expression::Node n;
            n.op = kLit;
            n.type = 'N';
            n.lit.type = 'N';
            n.lit.num = *d;
            n.scale = d->scale();
            if (!next()) return -1;
            return add(n);
        }
        if (m_tok.kind == Token::Text) {
            bool ok = true;
            Expression::Node n;
            n.op = kLit;
            n.type = 'C';
            n.lit.type = 'C';
            n.lit.text = platform::codepage::encode(m_tok.text, &ok);
            if (!ok) {
                m_err = "text outside the code page";
                return -1;
            }
            if (!next()) return -1;
            return add(n);
        }
        if (isSym(".T.") || isSym(".F.")) {
            Expression::Node n;
            n.op = kLit;
            n.type = 'L';
            n.lit.type = 'L';
            n.lit.log = isSym(".T.");
            if (!next()) return -1;
            return add(n);
        }
        if (isSym("(")) {
            if (!next()) return -1;
            const int a = parseOr();
            if (a < 0) return -1;
            if (!isSym(")")) {
                m_err = "missing \")\"";
                return -1;
            }
            if (!next()) return -1;
            return a;
        }
        if (m_tok.kind == Token::Name) {
            const QString name = m_tok.text;
            if (!next()) return -1;
            if (isSym("(")) return parseCall(name);
            const int f = m_layout.fieldIndex(name);
            if (f < 0) {
                m_err = QString("no field \"%1\"").arg(name);
                return -1;
            }
            Expression::Node n;
            n.op = kField;
            n.field = f;
            n.type = char(m_layout.fields[size_t(f)].type.toLatin1());
            n.scale = m_layout.fields[size_t(f)].decimals;
            return add(n);
        }
        // Keeps a message already set by next(), which is more precise.
        if (m_err.isEmpty()) m_err = m_tok.kind == Token::End ? "unexpected end" : QString("unexpected \"%1\"").arg(m_tok.text);
        return -1;
    }
    // Each function checks its own argument count and types: STR takes one to three numbers, DTOS
    // one date, UPPER one text, and DELETED and RECNO none. Any other name, or a wrong count, is
    // reported with the name and the count.
    int parseCall(const QString& name) {
        if (!next()) return -1;  // past "("
        std::vector<int> args;
        if (!isSym(")")) {
            for (;;) {
                const int a = parseOr();
                if (a < 0) return -1;
                args.push_back(a);
                if (isSym(",")) {
                    if (!next()) return -1;
                    continue;
                }
                break;
            }
        }
        if (!isSym(")")) {
            m_err = "missing \")\"";
            return -1;
        }
        if (!next()) return -1;
        Expression::Node n;
        auto argc = [&](size_t lo, size_t hi) { return args.size() >= lo && args.size() <= hi; };
        if (name == "DELETED" && argc(0, 0)) {
            n.op = kDeleted;
            n.type = 'L';
        } else if (name == "RECNO" && argc(0, 0)) {
            n.op = kRecno;
            n.type = 'N';
        } else if (name == "STR" && argc(1, 3)) {
            for (int a : args)
                if (typeOf(a) != 'N') return typeError("STR");
            n.op = kStr;
            n.type = 'C';
            n.a = args[0];
            n.b = args.size() > 1 ? args[1] : -1;
            n.c = args.size() > 2 ? args[2] : -1;
        } else if (name == "DTOS" && argc(1, 1)) {
            if (typeOf(args[0]) != 'D') return typeError("DTOS");
            n.op = kDtos;
            n.type = 'C';
            n.a = args[0];
        } else if (name == "UPPER" && argc(1, 1)) {
            if (typeOf(args[0]) != 'C') return typeError("UPPER");
            n.op = kUpper;
            n.type = 'C';
            n.a = args[0];
        } else {
            m_err = QString("unknown function %1() with %2 arguments").arg(name).arg(args.size());
            return -1;
        }
        return add(n);
    }
    int typeError(const char* op) {
        m_err = QString("operands of \"%1\" do not match").arg(QLatin1String(op));
        return -1;
    }

    QString m_src;
    const DbfLayout& m_layout;
    Expression* m_out;
    int m_pos = 0;
    Token m_tok;
    QString m_err;
};

std::unique_ptr<Expression> Expression::compile(const QString& text, const DbfLayout& layout, QString* why) {
    auto e = std::unique_ptr<Expression>(new Expression);
    // Leading and trailing blanks are trimmed, so a blank text is rejected as empty.
    e->m_text = text.trimmed();
    if (e->m_text.isEmpty()) {
        *why = "empty expression";
        return nullptr;
    }
    ExpressionParser p(e->m_text, layout, e.get());
    if (!p.run(why)) return nullptr;
    const Node& top = e->m_nodes[size_t(e->m_root)];
    e->m_type = top.type;
    e->m_decimals = top.scale;
    // A root that is a plain field is noted as a lone field. The deleted test is 1 for DELETED()
    // and 0 for its negation.
    if (top.op == kField) e->m_loneField = top.field;
    if (top.op == kDeleted) e->m_deletedTest = 1;
    if (top.op == kNot && e->m_nodes[size_t(top.a)].op == kDeleted) e->m_deletedTest = 0;
    // Width of a text result: evaluate on a blank record.
    const QByteArray blank = blankRecord(layout);
    EvalContext ctx{&layout, blank.constData(), 1};
    EvalValue v;
    // Evaluating on a blank record as record 1 rejects an expression that cannot be computed
    // there, such as one that divides by a blank numeric field.
    if (!e->eval(ctx, &v)) {
        *why = QString("key expression \"%1\" cannot be computed on a blank record").arg(e->m_text);
        return nullptr;
    }
    // Example: UPPER(NAME) + "X", with NAME 10 bytes wide, evaluates to 11 bytes, so the key is 11
    // wide.
    if (e->m_type == 'C') e->m_width = v.text.size();
    // A numeric key is the decimal text of the value: a lone field keeps its
    // width, any other numeric expression takes the widest field's (20).
    if (e->m_type == 'N') {
        const Node& root = e->m_nodes[size_t(e->m_root)];
        e->m_width = root.op == kField ? layout.fields[size_t(root.field)].length : 20;
    }
    return e;
}

bool Expression::eval(const EvalContext& ctx, EvalValue* out) const { return evalNode(m_root, ctx, out); }

bool Expression::evalNode(int idx, const EvalContext& ctx, EvalValue* out) const {
    const Node& n = m_nodes[size_t(idx)];
    switch (n.op) {
    case kLit: *out = n.lit; return true;
    case kField: {
        const FieldDef& f = ctx.layout->fields[size_t(n.field)];
        const char* p = ctx.record + ctx.layout->offsets[size_t(n.field)];
        out->type = n.type;
        switch (n.type) {
        // Text is taken with its padding. A numeric field that does not parse, such as a blank
        // one, counts as zero with the field's decimals. A date is read from its 8 bytes. A
        // logical is true for T, t, Y or y.
        case 'C': out->text = QByteArray(p, f.length); return true;
        case 'N':
            if (!parseNumber(p, f.length, f.decimals, &out->num)) out->num = Decimal::fromParts(0, f.decimals);
            return true;
        case 'D': out->date = Date::fromDtos(QString::fromLatin1(p, 8)); return true;
        case 'L': out->log = p[0] == 'T' || p[0] == 't' || p[0] == 'Y' || p[0] == 'y'; return true;
        }
        return false;
    }
    case kDeleted:
        out->type = 'L';
        // A record whose first byte is '*' is marked deleted.
        out->log = ctx.record[0] == '*';
        return true;
    case kRecno:
        out->type = 'N';
        out->num = Decimal(ctx.recno);
        return true;
    default: break;
    }
    EvalValue a, b;
    // A child that cannot be computed fails the whole evaluation, and the caller sees false.
    if (n.a >= 0 && !evalNode(n.a, ctx, &a)) return false;
    // .AND. and .OR. need the right side only sometimes.
    if (n.op == kAnd || n.op == kOr) {
        out->type = 'L';
        // Short-circuit: when the left side decides, the right side is never evaluated, so a
        // failure there cannot surface.
        if (n.op == kAnd && !a.log) return out->log = false, true;
        if (n.op == kOr && a.log) return out->log = true, true;
        if (!evalNode(n.b, ctx, &b)) return false;
        out->log = b.log;
        return true;
    }
    if (n.b >= 0 && !evalNode(n.b, ctx, &b)) return false;
    out->type = n.type;
    switch (n.op) {
    case kAdd:
        if (a.type == 'N') {
            auto r = a.num.add(b.num);
            if (!r) return false;
            out->num = *r;
        } else if (a.type == 'C') {
            out->text = a.text + b.text;
        } else {
            // An empty date stays empty. Otherwise the numeric is truncated to whole days before
            // it is added.
            out->date = a.date.isEmpty() ? a.date : a.date.addDays(b.num.truncated());
        }
        return true;
    case kSub:
        if (a.type == 'N') {
            auto r = a.num.sub(b.num);
            if (!r) return false;
            out->num = *r;
        } else if (b.type == 'D') {
            // Days from b to a: 10 January minus 3 January gives 7.
            out->num = Decimal(b.date.daysTo(a.date));
        } else {
            out->date = a.date.isEmpty() ? a.date : a.date.addDays(-b.num.truncated());
        }
        return true;
    case kMul: {
        auto r = a.num.mul(b.num);
        if (!r) return false;
        out->num = *r;
        return true;
    }
    case kDiv: {
        // A zero divisor fails the evaluation. Otherwise exact division is tried first; if it
        // gives no result, the quotient goes through double and is rounded to the node's scale.
        if (b.num.isZero()) return false;
        auto r = a.num.divExact(b.num);
        if (!r) {
            auto d = Decimal::fromDouble(a.num.toDouble() / b.num.toDouble());
            if (!d) return false;
            r = d->rounded(n.scale);
        }
        out->num = *r;
        return true;
    }
    case kNeg: out->num = a.num.negated(); return true;
    case kNot: out->log = !a.log; return true;
    case kEq:
        if (a.type == 'C') {
            // For text, "=" is true when a begins with b by collation weight, and always true when
            // b is empty. "SMITH" = "SM" is true, but "SM" = "SMITH" is false because the right
            // side is longer.
            out->log = b.text.size() <= a.text.size() ? compareText(a.text.left(b.text.size()), b.text) == 0 : false;
            if (b.text.isEmpty()) out->log = true;
        } else {
            out->log = compareValues(a, b) == 0;
        }
        return true;
    case kExactEq:
        out->log = a.type == 'C' ? compareText(trimRight(a.text), trimRight(b.text)) == 0 : compareValues(a, b) == 0;
        return true;
    case kNe:
        out->log = a.type == 'C' ? compareText(trimRight(a.text), trimRight(b.text)) != 0 : compareValues(a, b) != 0;
        return true;
    case kLt: out->log = compareValues(a, b) < 0; return true;
    case kLe: out->log = compareValues(a, b) <= 0; return true;
    case kGt: out->log = compareValues(a, b) > 0; return true;
    case kGe: out->log = compareValues(a, b) >= 0; return true;
    case kStr: {
        // Defaults are width 10 and 0 decimals. The width is clamped to 1–255 and the decimals to
        // 0–15. STR(3.14159, 6, 2) formats "3.14" and pads it on the left to 6 characters.
        // STR(123456, 3) is too long and becomes "***".
        int len = 10, dec = 0;
        EvalValue c;
        if (n.b >= 0) len = int(b.num.truncated());
        if (n.c >= 0) {
            if (!evalNode(n.c, ctx, &c)) return false;
            dec = int(c.num.truncated());
        }
        len = std::max(1, std::min(len, 255));
        dec = std::max(0, std::min(dec, 15));
        QByteArray t = a.num.toFixed(dec).toLatin1();
        if (t.size() > len) t = QByteArray(len, '*');
        out->text = QByteArray(len - t.size(), ' ') + t;
        return true;
    }
    case kDtos: out->text = a.date.dtos().toLatin1(); return true;
    case kUpper: {
        // Maps each byte through the code-page uppercase table; the length never changes.
        const unsigned char* up = upperTable();
        out->text = a.text;
        for (int i = 0; i < out->text.size(); ++i) out->text[i] = char(up[uint8_t(out->text[i])]);
        return true;
    }
    }
    return false;
}

}  // namespace engine
