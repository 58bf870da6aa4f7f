/*
 * Reads item descriptions and data texts for the combo box and list box, and builds the read-back
 * forms. readItemDataText checks the "{||" frame, and LiteralReader then parses one literal with a
 * cursor over the text. Each reading step either consumes a whole literal or fails, and any
 * failure makes the whole text no value. Recursion through braces carries a depth, so nesting
 * stops at kMaxDataDepth. readItemDescription turns a text, list or dictionary into optional
 * entries, and itemAsDict names the seven values with the same keys that the dictionary
 * description looks up.
 */
#include "kvx/source/kvx-itemdata.h"

#include "kvx/source/kvx-utils.h"
#include "platform/ordered_dict.h"

using platform::Array;
using platform::Value;

namespace kvx {

namespace {

// The seven entries in list order, named as in the dictionary description.
const char* const kItemKeys[] = {"text", "data", "icon", "tooltip", "foreground", "background", "weight"};

// A reader of the literal notation over one text. Every reading function
// answers false (and the whole text then reads as no value) on anything that
// is not a literal.
class LiteralReader {
public:
    // The reader keeps a reference to the text, so the text must outlive it; readItemDataText
    // keeps both local.
    explicit LiteralReader(const QString& text) : m_s(text) {}

    bool readDataText(Value& out) {
        // The frame must open the text at once, with no leading blanks, and only blanks may follow
        // the closing brace.
        if (!m_s.startsWith(QLatin1String("{||"))) return false;
        m_pos = 3;
        if (!readValue(out, 0)) return false;
        skipBlanks();
        if (!take('}')) return false;
        skipBlanks();
        return m_pos == m_s.size();
    }

private:
    // Past the end this answers a null QChar, which matches no character the reader tests for, so
    // every read stops there.
    QChar peek(int ahead = 0) const { return m_pos + ahead < m_s.size() ? m_s[m_pos + ahead] : QChar(); }
    bool take(QChar c) {
        if (peek() != c) return false;
        ++m_pos;
        return true;
    }
    bool takeWord(const QString& w) {
        // The comparison ignores case, so "nil", ".t." and ".f." read as well.
        if (m_s.midRef(m_pos, w.size()).compare(w, Qt::CaseInsensitive) != 0) return false;
        m_pos += w.size();
        return true;
    }
    void skipBlanks() {
        while (m_pos < m_s.size() && m_s[m_pos].isSpace()) ++m_pos;
    }
    // Exactly n digits as a number.
    bool digits(int n, int& out) {
        out = 0;
        for (int i = 0; i < n; ++i) {
            const QChar c = peek();
            // isDigit also accepts non-ASCII digits; the code-point check keeps only 0 to 9, so
            // the arithmetic below holds.
            if (!c.isDigit() || c.unicode() > '9') return false;
            out = out * 10 + (c.unicode() - '0');
            ++m_pos;
        }
        return true;
    }

    bool readValue(Value& out, int depth) {
        skipBlanks();
        const QChar c = peek();
        // The first character chooses the reader. A "0" directly followed by "d" or "D" starts a
        // date, and any other digit or a "-" starts a number.
        if (c == '{') return readBraces(out, depth);
        if (c == '"' || c == '\'' || c == '[') return readText(out);
        if (c == '-' || (c.isDigit() && c.unicode() <= '9')) {
            if (c == '0' && (peek(1) == 'd' || peek(1) == 'D')) return readDate(out);
            return readNumber(out);
        }
        if ((c == 't' || c == 'T') && peek(1) == '"') return readTimestamp(out);
        if (takeWord(QStringLiteral("NIL"))) return endOfWord(out, Value());
        if (takeWord(QStringLiteral(".T."))) return endOfWord(out, Value(true));
        if (takeWord(QStringLiteral(".F."))) return endOfWord(out, Value(false));
        return false;
    }
    // A word must not run on into a name ("NILS", "NIL()").
    bool endOfWord(Value& out, const Value& v) {
        const QChar c = peek();
        if (c.isLetterOrNumber() || c == '_' || c == '(') return false;
        out = v;
        return true;
    }

    bool readText(Value& out) {
        const QChar open = peek();
        // A "[" text ends at "]", and a quoted text ends at the same quote. Only a double quote
        // can be doubled inside, so "a""b" reads as a"b.
        const QChar close = open == '[' ? QChar(']') : open;
        ++m_pos;
        QString text;
        while (m_pos < m_s.size()) {
            const QChar c = m_s[m_pos++];
            if (c != close) {
                text += c;
            } else if (close == '"' && peek() == '"') {  // a doubled quote
                text += c;
                ++m_pos;
            } else {
                out = Value(text);
                return true;
            }
        }
        // A text with no closing delimiter is no literal.
        return false;
    }

    bool readNumber(Value& out) {
        const int start = m_pos;
        take('-');
        int intDigits = 0;
        while (peek().isDigit() && peek().unicode() <= '9') ++m_pos, ++intDigits;
        // At least one digit is needed before the point, and after it when there is one, so "-"
        // alone and "1." fail.
        if (intDigits == 0) return false;
        if (take('.')) {
            int decimals = 0;
            while (peek().isDigit() && peek().unicode() <= '9') ++m_pos, ++decimals;
            if (decimals == 0) return false;
        }
        const QChar next = peek();
        // The number must end here, so "1.2.3", "1e5" and "12abc" fail.
        if (next.isLetterOrNumber() || next == '_' || next == '(' || next == '.') return false;
        const QString text = m_s.mid(start, m_pos - start);
        // An exact decimal is tried first; only a text it cannot hold falls back to an inexact
        // double.
        if (auto d = platform::Decimal::parse(text)) {
            out = Value(platform::Number(*d));
        } else {
            bool ok = false;
            const double v = text.toDouble(&ok);
            if (!ok) return false;
            out = Value(platform::Number::inexact(v));
        }
        return true;
    }

    // 0d + eight digits ("00000000": the empty date).
    bool readDate(Value& out) {
        m_pos += 2;
        int y = 0, m = 0, d = 0;
        if (!digits(4, y) || !digits(2, m) || !digits(2, d)) return false;
        // Eight zeros stand for the empty date. Any other digits must form a real date; otherwise
        // the empty date from fromYmd refuses the literal.
        if (y == 0 && m == 0 && d == 0) {
            out = Value(platform::Date());
            return endOfWord(out, out);
        }
        const platform::Date date = platform::Date::fromYmd(y, m, d);
        if (date.isEmpty()) return false;
        return endOfWord(out, Value(date));
    }

    // t"yyyy-MM-dd HH:mm:ss.zzz"
    bool readTimestamp(Value& out) {
        m_pos += 2;
        int y, mo, d, h, mi, s, ms;
        if (!digits(4, y) || !take('-') || !digits(2, mo) || !take('-') || !digits(2, d) || !take(' ') ||
            !digits(2, h) || !take(':') || !digits(2, mi) || !take(':') || !digits(2, s) || !take('.') ||
            !digits(3, ms) || !take('"'))
            return false;
        // All zeros give the empty timestamp. Other parts must pass the QDate and QTime checks, so
        // month 13 or hour 24 fails.
        if (y == 0 && mo == 0 && d == 0 && h == 0 && mi == 0 && s == 0 && ms == 0) {
            out = Value(platform::Timestamp());
            return true;
        }
        if (!QDate::isValid(y, mo, d) || !QTime::isValid(h, mi, s, ms)) return false;
        out = Value(platform::Timestamp::fromParts(y, mo, d, h, mi, s, ms));
        return true;
    }

    // {} {1,2} {=>} {"a"=>1, "b"=>2}; never {|| ... }, which is a callable.
    bool readBraces(Value& out, int depth) {
        // Each brace level adds one to depth, so nesting deeper than kMaxDataDepth reads as no
        // value instead of recursing further.
        if (depth >= kMaxDataDepth) return false;
        ++m_pos;
        skipBlanks();
        // "{}" is an empty list and "{=>}" an empty dictionary.
        if (take('}')) {
            out = Value::list();
            return true;
        }
        if (peek() == '=' && peek(1) == '>') {
            m_pos += 2;
            skipBlanks();
            if (!take('}')) return false;
            out = Value::dict();
            return true;
        }
        // "{|" would begin a callable, which is never read.
        if (peek() == '|') return false;
        Value first;
        if (!readValue(first, depth + 1)) return false;
        skipBlanks();
        // A "=>" after the first value makes the braces a dictionary. Otherwise items follow after
        // commas, and "{1,}" fails because a value must follow each comma.
        if (peek() == '=' && peek(1) == '>') return readDictRest(first, out, depth);
        Array items{first};
        while (true) {
            skipBlanks();
            if (take('}')) break;
            if (!take(',')) return false;
            Value v;
            if (!readValue(v, depth + 1)) return false;
            items.push_back(v);
        }
        out = Value::list(std::move(items));
        return true;
    }

    bool readDictRest(const Value& firstKey, Value& out, int depth) {
        Value dict = Value::dict();
        Value key = firstKey;
        while (true) {
            // Every key, the first included, must be a text; the later keys are read directly as
            // texts.
            if (!key.isText()) return false;
            skipBlanks();
            if (!(take('=') && take('>'))) return false;
            Value v;
            if (!readValue(v, depth + 1)) return false;
            dict.dictPtr()->set(key.toText(), v);
            skipBlanks();
            if (take('}')) break;
            if (!take(',')) return false;
            skipBlanks();
            if (!readText(key)) return false;
        }
        out = dict;
        return true;
    }

    const QString& m_s;
    int m_pos = 0;
};

std::optional<QBrush> brushOf(const Value& v) {
    auto* q = v.objectAs<QtValueObject>();
    // Only a Qt value object holding a QBrush gives a brush; anything else leaves the entry unset.
    if (!q || q->variant().userType() != QMetaType::QBrush) return std::nullopt;
    return q->variant().value<QBrush>();
}

}  // namespace

int itemIndex(const Value& row, int count) {
    if (!row.isNumber()) return -1;
    const int64_t n = row.toInt();
    // Rows are 1-based: with count 3, row 1 gives 0, while rows 0 and 4 give -1.
    return n >= 1 && n <= count ? static_cast<int>(n - 1) : -1;
}

QString itemDataText(const Value& v) { return "{||" + v.literal() + '}'; }

Value readItemDataText(const QString& text) {
    Value out;
    LiteralReader reader(text);
    // out is answered only when the whole text reads, so a partial parse never escapes.
    return reader.readDataText(out) ? out : Value();
}

std::optional<ItemEntries> readItemDescription(const Value& description) {
    ItemEntries e;
    if (description.isText()) {
        // A text description sets the text alone.
        e.text = description.toText();
    } else if (description.isList()) {
        const Array& a = *description.listPtr();
        const size_t n = a.size();
        // By position, the first element becomes the text whatever its kind, and the data may be
        // any value. The tool tip and weight apply only when they have the right kind, and the
        // brushes only when they are brushes.
        if (n > 0) e.text = a[0].toText();
        if (n > 1) e.data = a[1];
        if (n > 2) e.icon = KVXQICONRETURNED(a[2]);
        if (n > 3 && a[3].isText()) e.toolTip = a[3].toText();
        if (n > 4) e.foreground = brushOf(a[4]);
        if (n > 5) e.background = brushOf(a[5]);
        if (n > 6 && a[6].isNumber()) e.weight = static_cast<int>(a[6].toInt());
    } else if (description.isDict()) {
        const platform::OrderedDict& d = *description.dictPtr();
        // By name, the text must be a text, and a nil data or icon is not applied.
        const Value text = d.value("text"), data = d.value("data"), icon = d.value("icon"), tip = d.value("tooltip"),
                    weight = d.value("weight");
        if (text.isText()) e.text = text.toText();
        if (!data.isNil()) e.data = data;
        if (!icon.isNil()) e.icon = KVXQICONRETURNED(icon);
        if (tip.isText()) e.toolTip = tip.toText();
        e.foreground = brushOf(d.value("foreground"));
        e.background = brushOf(d.value("background"));
        if (weight.isNumber()) e.weight = static_cast<int>(weight.toInt());
    } else {
        // Any other kind is no description; an empty list still answers entries with nothing set.
        return std::nullopt;
    }
    return e;
}

// The array is taken as it is, length included.
Value itemAsList(const Array& seven) { return Value::list(seven); }

Value itemAsDict(const Array& seven) {
    Value d = Value::dict();
    // Only the first seven values are named; a shorter array gives a shorter dictionary.
    for (size_t i = 0; i < seven.size() && i < 7; ++i) d.dictPtr()->set(kItemKeys[i], seven[i]);
    return d;
}

}  // namespace kvx
