/*
 * Exercises `kvx_verManager`, a version made of major, minor, patch and build numbers plus a name.
 * The `KVXVERMANAGER` factory fills the parts in that order. The tests compare a version with
 * another version, a number, no value, a text or another object, and check that `set` clears
 * before it refuses parts that do not fit. They also cover the empty and null tests, and the digit
 * count reached through a subclass.
 */
#include "kvx/source/kvx-alist.h"
#include "kvx/source/kvx-vermanager.h"

#include <gtest/gtest.h>

using platform::Number;
using platform::Value;

namespace {

// Wraps the version as an object `Value`, because the comparison operators tested take a `Value`
// on the right.
Value version(const std::shared_ptr<kvx_verManager>& v) { return Value::object(v); }

// Reaches the protected digit count.
class VersionProbe : public kvx_verManager {
public:
    // Derives only to call the protected `__digitNumber`. Nothing is instantiated.
    static int digits(const Value& n) { return __digitNumber(n); }
};

}  // namespace

TEST(KvxVerManager, Comparisons) {
    struct Case {
        const char* what;
        std::shared_ptr<kvx_verManager> left;
        Value right;
        bool greater, less, equal;
    };
    const Case cases[] = {
        {"minor decides", KVXVERMANAGER(1, 5), version(KVXVERMANAGER(1, 3)), true, false, false},
        {"major decides first", KVXVERMANAGER(2), version(KVXVERMANAGER(1, 9, 9, 9)), true, false, false},
        {"build decides last", KVXVERMANAGER(1, 2, 3, 4), version(KVXVERMANAGER(1, 2, 3, 5)), false, true, false},
        {"names are not compared", KVXVERMANAGER(1, 2, 3, 4, "A"), version(KVXVERMANAGER(1, 2, 3, 4, "B")), false,
         false, true},
        {"a number is a major number", KVXVERMANAGER(3), Value(3), false, false, true},
        {"greater than a number", KVXVERMANAGER(3), Value(2), true, false, false},
        {"a fraction is kept", KVXVERMANAGER(1.5), Value(1), true, false, false},
        {"no value is 0.0.0.0", KVXVERMANAGER(), Value(), false, false, true},
        {"a text builds 0.0.0.0", KVXVERMANAGER(0, 0, 0, 1), Value("9"), true, false, false},
        {"any other object is smaller", KVXVERMANAGER(1), Value::object(KVXALIST()), false, true, false},
        {"even for the null version", KVXVERMANAGER(), Value::object(KVXALIST()), false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All three operators are checked for each case, so at most one of them may be true.
        EXPECT_EQ(*c.left > c.right, c.greater);
        EXPECT_EQ(*c.left < c.right, c.less);
        EXPECT_EQ(*c.left == c.right, c.equal);
    }
    // Between two objects directly.
    EXPECT_TRUE(*KVXVERMANAGER(1, 5) > *KVXVERMANAGER(1, 3));
    EXPECT_TRUE(*KVXVERMANAGER(1, 3) < *KVXVERMANAGER(1, 5));
    EXPECT_TRUE(*KVXVERMANAGER(0, 1, "x") == *KVXVERMANAGER(0, 1));
}

TEST(KvxVerManager, SetIgnoresWhatDoesNotFit) {
    // -1 and "x" are refused and stay 0, while the 2 in third place becomes the patch number.
    auto v = KVXVERMANAGER(-1, "x", 2);
    EXPECT_EQ(v->major(), Number(0));
    EXPECT_EQ(v->minor(), Number(0));
    EXPECT_EQ(v->patch(), Number(2));
    EXPECT_EQ(v->build(), Number(0));

    // set clears first: earlier values do not survive a refused one.
    v->set(4, 3, 2, 1, "  Tool  ");
    EXPECT_EQ(v->toString(), "Tool 4.3.2.1");
    // -3 is refused and 12 is not a text, so only the patch is kept. With no name the string
    // starts with the blank.
    v->set(Value(), -3, 7, Value(), 12);
    EXPECT_EQ(v->toString(), " 0.0.7.0");
    EXPECT_EQ(v->name(), "");

    v->set(2, 10, 0, 7, "Tool");
    EXPECT_EQ(v->toString(), "Tool 2.10.0.7");
    EXPECT_EQ(KVXVERMANAGER(2, 10, 0, 7)->toString(), " 2.10.0.7");
    EXPECT_EQ(KVXVERMANAGER(1.25)->toString(), " 1.25.0.0.0");

    v->clear();
    EXPECT_EQ(v->toString(), " 0.0.0.0");
}

// The expected values show `isNull` ignores the name and looks only at the numbers. `isEmpty` also
// needs a blank or missing name.
TEST(KvxVerManager, EmptyAndNull) {
    struct Case {
        const char* what;
        std::shared_ptr<kvx_verManager> v;
        bool empty, null;
    };
    const Case cases[] = {
        {"new", KVXVERMANAGER(), true, true},
        {"only a name", KVXVERMANAGER(Value(), Value(), Value(), Value(), "A"), false, true},
        {"a blank name", KVXVERMANAGER(Value(), Value(), Value(), Value(), "   "), true, true},
        {"a build number", KVXVERMANAGER(0, 0, 0, 1), false, false},
        {"cleared", [] { auto v = KVXVERMANAGER(1, 2, 3, 4, "A"); v->clear(); return v; }(), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.v->isEmpty(), c.empty);
        EXPECT_EQ(c.v->isNull(), c.null);
    }
}

// The count is the number of digits in the integer part: 99999.9 gives 5, and 0.5 and 0 give 1. A
// negative number or a text also gives 1.
TEST(KvxVerManager, DigitNumber) {
    EXPECT_EQ(VersionProbe::digits(9), 1);
    EXPECT_EQ(VersionProbe::digits(1000), 4);
    EXPECT_EQ(VersionProbe::digits(99999.9), 5);
    EXPECT_EQ(VersionProbe::digits(0.5), 1);
    EXPECT_EQ(VersionProbe::digits(0), 1);
    EXPECT_EQ(VersionProbe::digits(-50), 1);
    EXPECT_EQ(VersionProbe::digits("123"), 1);
}
