// With twin_a.cpp, the two sources of one target for the namesake check.
#include <cstdint>
#include <string>

#define MARK(what)

namespace outer {
namespace {

std::string digits(std::int64_t n) { return std::to_string(n); }
constexpr int kLimit{12};
class Row final : public std::string {};
typedef std::string Cell;
// Scoped: Green names no member of the namespace.
enum class Shade : int { Green };
int Red = 1;
long counter, spare;
MARK(pick)
int pick(int a) { return a; }
using Callback = void (*)();
const char* const kNames[3] = {};
auto base = 0;

}  // namespace

namespace {
namespace detail {
int helper(int n) { return n; }
}  // namespace detail
}  // namespace
}  // namespace outer
