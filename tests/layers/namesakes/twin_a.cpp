// With twin_b.cpp, the two sources of one target for the namesake check:
// each name below is defined in the unnamed namespaces of both.
#include <cstdint>
#include <string>

// A macro's use that no semicolon ends, before the namespace.
#define MARK(what)
MARK(twin)
namespace {

// An overload: in one batch a call with an int takes this one.
std::string digits(int n) { return std::to_string(n); }
const int kLimit = 10;
struct Row {
    int a;
};
using Cell = std::string;
enum Colour { Red, Green };
int counter = 0;
template <class T>
T pick(T a, T b) {
    return a < b ? a : b;
}
namespace detail {
int helper() { return 1; }
}  // namespace detail
typedef int (*Callback)(int);
constexpr const char* kNames[] = {"a", "b"};
struct Base {
    int size() const;
} base;

}  // namespace

int Base::size() const { return 0; }
