#include "app/oopmisc.h"

#include "kvx/source/kvx-hlist.h"
#include "kvx/source/kvx-main.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <mutex>

std::shared_ptr<kvx_hlist> APP_CONFIG() {
    static std::once_flag once;
    static std::shared_ptr<kvx_hlist> table;
    std::call_once(once, [] { table = KVXHLIST(); });
    return table;
}

QSize MAXWINSIZE(const platform::Value& fraction) {
    platform::Number f = platform::Decimal::fromParts(15, 2);
    if (fraction.isNumber() && fraction.toNumber().compare(platform::Number(1)) <= 0) f = fraction.toNumber();
    const QWidget* main = KVX_FRAMEWORK() ? KVX_FRAMEWORK()->GetMainWindow() : nullptr;
    if (!main) return QSize();
    const int w = main->width(), h = main->height();
    // Integer part of (size x fraction), computed exactly.
    const auto cut = [&f](int size) { return (platform::Number(size) * f).toInt64(); };
    return QSize(static_cast<int>(w - cut(w)), static_cast<int>(h - cut(h)));
}

bool CENTERFORM(QWidget* window) {
    if (!window) return true;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return true;
    const QRect avail = screen->availableGeometry();
    const QRect frame = window->frameGeometry();
    window->move((avail.width() - frame.width()) / 2, (avail.height() - frame.height()) / 2);
    return true;
}

QString VOPFILLER(const platform::Value& text, const platform::Value& length, const platform::Value& fill) {
    const QString t = text.toText();
    // A length past any sensible text is cut, so a wild number cannot exhaust memory.
    constexpr int64_t kMaxLength = 64 << 20;
    const int64_t n = std::min(length.isNumber() ? length.toInt() : t.size(), kMaxLength);
    if (n <= 0) return QString();
    const QString pattern = fill.isText() ? fill.toText() : QStringLiteral(" ");
    if (n <= t.size()) return t.left(static_cast<int>(n));
    if (pattern.isEmpty()) return t;
    QString out = t;
    out.reserve(static_cast<int>(n));
    // The fill repeated from its first character, as the text's continuation.
    while (out.size() < n) out += pattern.left(static_cast<int>(n - out.size()));
    return out;
}
