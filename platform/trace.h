// The diagnostic trace sink. Off by default; when off, a trace call costs one
// test of a flag (build the text inside `if (trace::enabled())` or pass a
// lambda to traceLazy). When on, lines go to a file or to a capturing
// function (tests).
#pragma once

#include <QString>
#include <functional>

namespace platform {
namespace trace {

enum class Level { Error = 1, Warning = 2, Info = 3, Debug = 4 };

bool enabled();
// Lines of this level or more urgent are recorded while the sink is on.
void setLevel(Level maximum);
// Sends lines to a file (appended). An empty path turns the sink off.
void toFile(const QString& path);
// Sends lines to a function (tests). An empty function turns the sink off.
void toFunction(std::function<void(Level, const QString&)> sink);
void off();

void write(Level level, const QString& line);

template <class MakeText>
inline void lazy(Level level, MakeText&& make) {
    if (enabled()) write(level, make());
}

}  // namespace trace
}  // namespace platform
