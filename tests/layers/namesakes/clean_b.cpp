// With clean_a.cpp, two sources of one target for the namesake check.
#include <ostream>
#include <string>

#define DEFINE_BLOCK \
    { int defined = 0; }
#define TEST_CASE(suite, name) void suite##name()

namespace shared {
int inNamedNamespace();
}  // namespace shared

namespace {

// namespace { int commented; }
const char* const kQuotedB = "namespace { int quoted; } {";
const char* const kRawB = R"x(namespace { int raw; } {)x";
const char kBraceB = '}';
struct Right {
    int size() const;
    friend void PrintTo(const Right&, std::ostream* os) { *os << "right"; }
};
int Right::size() const { return 1; }
enum class Side2 { Debit, Credit };
TEST_CASE(Clean, Second) {
    int local = 1;
    (void)local;
}
static_assert(sizeof(long) >= 4, "long");
using std::string;

}  // namespace
