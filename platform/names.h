// Names (fields, aliases, orders) compared as the program compares them:
// case ignored.
#pragma once

#include <QString>

namespace platform {

// Whether a and b are equal with case ignored, as
// QString::compare(..., Qt::CaseInsensitive) answers (it folds one code unit
// at a time, so names of other lengths differ): plain ASCII at once, the
// rest by Qt.
inline bool sameName(const QString& a, const QString& b) {
    const int n = a.size();
    if (n != b.size()) return false;
    const QChar* x = a.constData();
    const QChar* y = b.constData();
    for (int i = 0; i < n; ++i) {
        const ushort c = x[i].unicode(), d = y[i].unicode();
        if (c == d) continue;
        if (c >= 0x80 || d >= 0x80) return a.compare(b, Qt::CaseInsensitive) == 0;
        if ((c | 0x20) != (d | 0x20) || (c | 0x20) < 'a' || (c | 0x20) > 'z') return false;
    }
    return true;
}

}  // namespace platform
