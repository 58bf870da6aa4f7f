/*
 * One static Sink holds either a file path or a function, and toFile and toFunction each clear the
 * other target. write drops any line whose level number is above the set maximum.
 */
#include "platform/trace.h"

#include <QDateTime>
#include <QFile>

namespace platform {
namespace trace {

namespace {
struct Sink {
    bool on = false;
    Level level = Level::Debug;
    QString path;
    std::function<void(Level, const QString&)> fn;
};

Sink& sink() {
    static Sink s;
    return s;
}
}  // namespace

bool enabled() { return sink().on; }

void setLevel(Level maximum) { sink().level = maximum; }

void toFile(const QString& path) {
    Sink& s = sink();
    s.fn = nullptr;
    s.path = path;
    s.on = !path.isEmpty();
}

void toFunction(std::function<void(Level, const QString&)> fn) {
    Sink& s = sink();
    s.path.clear();
    s.fn = std::move(fn);
    s.on = static_cast<bool>(s.fn);
}

void off() {
    Sink& s = sink();
    s.on = false;
    s.fn = nullptr;
    s.path.clear();
}

void write(Level level, const QString& line) {
    Sink& s = sink();
    if (!s.on || static_cast<int>(level) > static_cast<int>(s.level)) return;
    if (s.fn) {
        // Called through a copy, so the function may switch the sink or turn it off while it runs.
        auto fn = s.fn;
        fn(level, line);
        return;
    }
    // The file is opened anew for each line and closed when f goes out of scope.
    QFile f(s.path);
    if (!f.open(QIODevice::Append | QIODevice::WriteOnly)) return;
    f.write((QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss.zzz ") + line + '\n').toUtf8());
}

}  // namespace trace
}  // namespace platform
