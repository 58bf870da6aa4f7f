// The engine's small expression compiler for order keys and conditions:
// field names in any case, numbers, texts in quotes, + - * /, parentheses,
// ! and .NOT., .AND., .OR., comparisons (= == != <> # < <= > >=), .T. .F.,
// DELETED(), RECNO(), STR(n[,len[,dec]]), DTOS(d), UPPER(c). Types are
// checked when compiling; evaluation works on a record's bytes.
#pragma once

#include "platform/engine/dbf_file.h"
#include "platform/decimal.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

namespace engine {

// A value during evaluation: type 'C' (Windows-1252 bytes), 'N', 'D', 'L'.
struct EvalValue {
    char type = 'U';
    QByteArray text;
    platform::Decimal num;
    platform::Date date;
    bool log = false;
};

struct EvalContext {
    const DbfLayout* layout = nullptr;
    const char* record = nullptr;  // recordLength bytes, deletion flag first
    int64_t recno = 0;
};

class Expression {
public:
    // Compiles against a table layout; nullptr with the reason when the text
    // does not compile (syntax, unknown field or function, type mismatch).
    static std::unique_ptr<Expression> compile(const QString& text, const DbfLayout& layout, QString* why);

    // False when the value cannot be computed (overflow, division by zero).
    bool eval(const EvalContext& ctx, EvalValue* out) const;
    char type() const { return m_type; }
    // Width of a text result, from a blank record (the key size of a text
    // key); of a numeric result, the width of its decimal text in a key.
    int textWidth() const { return m_width; }
    // Decimals of a numeric result.
    int decimals() const { return m_decimals; }
    const QString& text() const { return m_text; }
    // The field's index when the expression is that field alone, else -1.
    int loneField() const { return m_loneField; }
    // For a condition that only reads the deletion flag: 1 for DELETED(),
    // 0 for its negation (! or .NOT., once), -1 for any other expression.
    int deletedTest() const { return m_deletedTest; }

    struct Node {
        int op = 0;
        char type = 'U';
        int a = -1, b = -1, c = -1;  // operands (node indexes)
        int field = -1;              // field index
        EvalValue lit;
        int scale = 0;               // numeric result decimals
    };

private:
    bool evalNode(int n, const EvalContext& ctx, EvalValue* out) const;
    std::vector<Node> m_nodes;
    int m_root = -1;
    char m_type = 'U';
    int m_width = 0;
    int m_decimals = 0;
    int m_loneField = -1;
    int m_deletedTest = -1;
    QString m_text;
    friend class ExpressionParser;
};

}  // namespace engine
