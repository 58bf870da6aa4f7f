// With clean_b.cpp, two sources of one target for the namesake check that
// share no name in their unnamed namespaces: the same names elsewhere.
#include <ostream>
#include <string>

#define DEFINE_BLOCK \
    { int defined = 0; }
#define TEST_CASE(suite, name) void suite##name()

namespace shared {
int inNamedNamespace() { return 1; }
}  // namespace shared

namespace {

// namespace { int commented; }
/* namespace { int commented; } */
const char* const kQuotedA = "namespace { int quoted; } {";
const char* const kRawA = R"x(namespace { int raw; } {)x";
const char kBraceA = '{';
const long kSeparatedA = 1'000'000;
struct Left {
    int size() const;
    friend void PrintTo(const Left&, std::ostream* os) { *os << "left"; }
};
int Left::size() const { return 0; }
enum class Side { Debit, Credit };
TEST_CASE(Clean, First) {
    int local = 0;
    (void)local;
}
static_assert(sizeof(int) >= 2, "int");
using std::string;

}  // namespace

int sameOutsideA() { return 2; }
