/*
 * Tests the KVXHLIST keyed list through its public calls: how keys match by letter case, which
 * keys are rejected, what get, set and remove answer, iteration order, construction arguments,
 * cloning, and member-style access. Every test builds its own objects with KVXHLIST(), so they
 * share nothing except the process-wide error handler. HandlerScope swaps that handler in for one
 * test and restores it, and the death test relies on the default handler being back in place.
 */
#include "kvx/source/kvx-hlist.h"

#include "platform/runtime_error.h"

#include <gtest/gtest.h>

using platform::ErrorRecord;
using platform::Value;

namespace {

// Wrapping the array in a list Value turns it into one literal string, such as {"b","a","c"}, that
// can be compared in a single expectation.
QString valuesOf(const platform::Array& a) { return Value::list(a).literal(); }

// Installs a handler for one test and restores the previous one.
class HandlerScope {
public:
    // setErrorHandler answers the handler it replaces. Keeping it lets the destructor restore it
    // even when an expectation fails, so later tests still see the default handler.
    explicit HandlerScope(platform::ErrorHandler h) : m_previous(platform::setErrorHandler(std::move(h))) {}
    ~HandlerScope() { platform::setErrorHandler(m_previous); }

private:
    platform::ErrorHandler m_previous;
};

}  // namespace

TEST(KvxHlist, KeysIgnoreCaseUntilSwitched) {
    auto h = KVXHLIST();
    EXPECT_TRUE(h->insert("ProgramDir", "/opt/x/"));
    EXPECT_EQ(h->value("PROGRAMDIR"), Value("/opt/x/"));
    EXPECT_TRUE(h->exists("programdir"));
    EXPECT_FALSE(h->caseMatch());
    h->setCaseMatch(true);
    EXPECT_TRUE(h->caseMatch());
    // With case matching on, only the exact spelling finds the key.
    EXPECT_TRUE(h->value("PROGRAMDIR").isNil());
    EXPECT_EQ(h->value("ProgramDir"), Value("/opt/x/"));
    h->setCaseMatch("yes");  // not a logical: ignored
    EXPECT_TRUE(h->caseMatch());

    // Back to case-insensitive: colliding keys follow the rule of setting a key.
    h->hset("PROGRAMDIR", "/later/");
    // While case matching is on, "ProgramDir", "PROGRAMDIR" and "programdir" are three separate
    // keys, and "other" makes four.
    h->hset("other", 1);
    h->hset("programdir", "/latest/");
    EXPECT_EQ(h->size(), 4);
    // Merging behaves as if the keys were set again in their order. "ProgramDir" comes first and
    // keeps its place and spelling. "PROGRAMDIR" and then "programdir" each replace its value, so
    // the value ends as "/latest/".
    h->setCaseMatch(false);
    EXPECT_EQ(h->keys(), QStringList({"ProgramDir", "other"}));
    EXPECT_EQ(h->hget("PROGRAMDIR"), Value("/latest/"));
}

TEST(KvxHlist, InvalidKeysDoNothing) {
    auto h = KVXHLIST();
    h->hset("k", 1);
    // A null key, an empty key, a blank key and keys with leading or trailing whitespace are all
    // refused; none of them is trimmed to "k".
    for (const QString& key : {QString(), QString(""), QString(" k"), QString("k "), QString(" "), QString("\tk")}) {
        const std::string what = "'" + key.toStdString() + "'";
        EXPECT_FALSE(h->hset(key, 2)) << what;
        EXPECT_FALSE(h->insert(key)) << what;
        EXPECT_FALSE(h->exists(key)) << what;
        // -1 is the same answer remove gives for a valid key that is missing.
        EXPECT_EQ(h->remove(key), -1) << what;
        EXPECT_EQ(h->hget(key, 7), Value(7)) << what;
    }
    EXPECT_EQ(h->keys(), QStringList({"k"}));
    EXPECT_EQ(h->hget("k"), Value(1));
}

TEST(KvxHlist, GetSetRemove) {
    auto h = KVXHLIST();
    EXPECT_TRUE(h->isEmpty());
    EXPECT_TRUE(h->hget("missing").isNil());
    EXPECT_EQ(h->hget("missing", "d"), Value("d"));
    EXPECT_TRUE(h->insert("nothing"));  // key only: stored as no value
    EXPECT_TRUE(h->exists("nothing"));
    // The default applies only to a missing key; a stored no-value entry is answered as nil.
    EXPECT_TRUE(h->hget("nothing", "d").isNil());
    EXPECT_TRUE(h->hset("n", 1));
    // The key matches "n" regardless of case, so it replaces that entry's value and the count
    // stays at 2.
    EXPECT_TRUE(h->hset("N", 2));
    EXPECT_EQ(h->count(), 2);
    EXPECT_EQ(h->remove("missing"), -1);
    // remove answers the number of entries left. Removing "NOTHING" leaves only "n", so it answers
    // 1; removing "n" then answers 0.
    EXPECT_EQ(h->remove("NOTHING"), 1);
    EXPECT_EQ(h->remove("n"), 0);
    EXPECT_TRUE(h->isEmpty());
}

TEST(KvxHlist, IterationOrderAfterInsertsDeletesAndReinserts) {
    auto h = KVXHLIST();
    for (const char* k : {"b", "a", "c"}) h->hset(k, k);
    EXPECT_EQ(h->keys(), QStringList({"b", "a", "c"}));
    EXPECT_EQ(valuesOf(h->enumerate()), R"({"b","a","c"})");
    h->remove("b");
    h->hset("d", "d");
    h->hset("B", "b");  // re-inserted: goes to the end with its new spelling
    h->hset("A", "a2");  // replaced in place: keeps "a"
    // Trace: removing "b" leaves a,c; "d" is appended; "B" is new and goes last; "A" matches "a"
    // and only its value changes.
    EXPECT_EQ(h->keys(), QStringList({"a", "c", "d", "B"}));
    EXPECT_EQ(valuesOf(h->enumerate()), R"({"a2","c","d","b"})");

    auto s = KVXHLIST();
    for (const char* k : {"b", "a", "c"}) s->hset(k, k);
    // Passing true sorts the entries by key, as the following keys() check shows.
    EXPECT_EQ(valuesOf(s->enumerate(true)), R"({"c","b","a"})");
    EXPECT_EQ(s->keys(), QStringList({"a", "b", "c"}));
    EXPECT_TRUE(s->order());  // still keeps insertion order from now on
    s->hset("0", "0");
    // "0" would sort before "a" but is appended, so the sort is applied once and is not kept as a
    // rule.
    EXPECT_EQ(s->keys(), QStringList({"a", "b", "c", "0"}));

    // On an empty object there is nothing to start enumerating, and a sorting enumerate answers an
    // empty array.
    EXPECT_FALSE(KVXHLIST()->__enumStart());
    EXPECT_TRUE(KVXHLIST()->enumerate(true).empty());
}

TEST(KvxHlist, KeyOrder) {
    // The second argument turns insertion order off, so keys are kept sorted regardless of case:
    // a, b, C.
    auto h = KVXHLIST(false, false);
    EXPECT_FALSE(h->order());
    for (const char* k : {"b", "C", "a"}) h->hset(k, 1);
    EXPECT_EQ(h->keys(), QStringList({"a", "b", "C"}));
    // Turning order on keeps the current sequence and appends new keys after it.
    h->setOrder(true);
    h->hset("0", 1);
    EXPECT_EQ(h->keys(), QStringList({"a", "b", "C", "0"}));
    h->clear();  // follows the flags
    EXPECT_TRUE(h->order());
    EXPECT_FALSE(h->caseMatch());
}

TEST(KvxHlist, InitArguments) {
    auto cs = KVXHLIST(true);
    EXPECT_TRUE(cs->caseMatch());
    EXPECT_TRUE(cs->order());
    // Arguments that are not logicals leave the defaults in place: no case matching, insertion
    // order on.
    auto ignored = KVXHLIST("x", 3);
    EXPECT_FALSE(ignored->caseMatch());
    EXPECT_TRUE(ignored->order());

    // Entries from a dictionary keep that dictionary's behaviour until a clear.
    auto entries = std::make_shared<platform::OrderedDict>(true, true);
    entries->set("K", Value::list({1}));
    entries->set("k", 2);
    const Value dict = Value::fromDict(entries);
    // The dictionary's case matching overrides the false first argument, which is why "K" and "k"
    // stay two entries.
    auto h = KVXHLIST(false, true, dict);
    EXPECT_TRUE(h->caseMatch());
    EXPECT_EQ(h->size(), 2);
    EXPECT_NE(h->hget("K").listPtr(), entries->value("K").listPtr());  // a copy
    // Entries are read once at construction, so later changes to the source dictionary are not
    // seen.
    entries->set("x", 1);
    EXPECT_EQ(h->size(), 2);
    h->clear();
    EXPECT_FALSE(h->caseMatch());

    // From another dictionary object: its behaviour and a copy of its entries.
    auto src = KVXHLIST(true, false);
    src->hset("b", Value::list({1}));
    src->hset("a", 2);
    auto copy = KVXHLIST(Value::object(src.get()), true);  // nothing else is read
    EXPECT_TRUE(copy->caseMatch());
    EXPECT_FALSE(copy->order());
    // The source keeps no insertion order, so the copied keys come out sorted.
    EXPECT_EQ(copy->keys(), QStringList({"a", "b"}));
    copy->clear();
    EXPECT_TRUE(copy->caseMatch());
    EXPECT_FALSE(copy->order());

    // Re-initialised from itself: keeps its entries.
    src->init(Value::object(src.get()));
    EXPECT_EQ(src->size(), 2);
}

TEST(KvxHlist, CloneSharesObjectsButNotNestedLists) {
    auto obj = KVXHLIST();
    auto h = KVXHLIST(true);
    h->hset("list", Value::list({1, Value::list({2})}));
    h->hset("dict", Value::dict());
    h->hset("obj", Value::object(obj.get()));
    // The clone keeps the flags and the keys. It shares object values, but lists and dictionaries,
    // including nested lists, are copied.
    auto c = h->clone();
    EXPECT_TRUE(c->caseMatch());
    EXPECT_EQ(c->keys(), h->keys());
    EXPECT_EQ(c->hget("obj").object(), obj.get());
    EXPECT_NE(c->hget("list").listPtr(), h->hget("list").listPtr());
    EXPECT_NE(c->hget("dict").dictPtr(), h->hget("dict").dictPtr());
    // Changing a nested list in the clone leaves the original's literal as {1,{2}}, which shows
    // that the copy reaches nested levels.
    c->hget("list").listPtr()->at(1).listPtr()->push_back(3);
    c->hset("new", 1);
    c->hset("list", 0);
    EXPECT_EQ(h->hget("list").literal(), "{1,{2}}");
    EXPECT_FALSE(h->exists("new"));
}

TEST(KvxHlist, ItemsAreTheEntriesThemselves) {
    auto h = KVXHLIST();
    // items() hands out the live entries rather than a copy, so a key added through it is found by
    // h, regardless of case.
    h->items().dictPtr()->set("x", 1);
    EXPECT_EQ(h->hget("X"), Value(1));
}

TEST(KvxHlist, MembersReadAndAssignKeys) {
    auto h = KVXHLIST();
    h->hset("ProgramDir", "/a/");
    EXPECT_EQ(h->member("ProgramDir"), Value("/a/"));
    EXPECT_EQ(h->member("programdir"), Value("/a/"));
    // A leading underscore marks an assignment. Both the underscored name and the plain name
    // assign to an existing key, and each answers the value assigned.
    EXPECT_EQ(h->setMember("_ProgramDir", "/b/"), Value("/b/"));
    EXPECT_EQ(h->setMember("PROGRAMDIR", "/c/"), Value("/c/"));
    EXPECT_EQ(h->hget("programdir"), Value("/c/"));
    EXPECT_EQ(h->keys(), QStringList({"ProgramDir"}));  // first spelling kept

    // With letter case, only a key written in capitals matches.
    auto cs = KVXHLIST(true);
    cs->hset("DATADIR", 1);
    cs->hset("ProgramDir", 2);
    EXPECT_EQ(cs->member("DataDir"), Value(1));
    EXPECT_EQ(cs->setMember("_datadir", 5), Value(5));
    EXPECT_EQ(cs->hget("DATADIR"), Value(5));
    EXPECT_EQ(cs->keys(), QStringList({"DATADIR", "ProgramDir"}));
    ErrorRecord seen;
    HandlerScope scope([&](ErrorRecord& e) {
        seen = e;
        return Value("sub");
    });
    // Member names are looked up in capitals, so the mixed-case key "ProgramDir" cannot be reached
    // here and the handler's substitute is returned.
    EXPECT_EQ(cs->member("ProgramDir"), Value("sub"));
}

TEST(KvxHlist, UnknownMembersRaiseBaseErrors) {
    struct Case {
        bool assignment;
        const char* name;
        int genCode;
        int subCode;
        const char* operation;
        const char* description;
    };
    // Reads of unknown names raise 13/1004 and assignments raise 16/1005. The operation is the
    // class name followed by the member name in capitals; for an assignment the leading underscore
    // is dropped.
    const Case cases[] = {
        {false, "DataDir", 13, 1004, "KVX_HLIST:DATADIR", "No exported method"},
        {true, "_DataDir", 16, 1005, "KVX_HLIST:DATADIR", "No exported variable"},
        {true, "dataDir", 16, 1005, "KVX_HLIST:DATADIR", "No exported variable"},
        {false, "_x", 13, 1004, "KVX_HLIST:_X", "No exported method"},
    };
    for (const Case& c : cases) {
        auto h = KVXHLIST();
        h->hset("ProgramDir", 1);
        ErrorRecord seen;
        int calls = 0;
        HandlerScope scope([&](ErrorRecord& e) {
            seen = e;
            ++calls;
            return Value(42);
        });
        const Value got = c.assignment ? h->setMember(c.name, "v") : h->member(c.name);
        EXPECT_EQ(got, Value(42)) << c.name;  // the handler's substitute
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(seen.subSystem, "BASE");
        EXPECT_EQ(seen.genCode, c.genCode);
        EXPECT_EQ(seen.subCode, c.subCode);
        EXPECT_EQ(seen.operation, c.operation);
        EXPECT_EQ(seen.description, c.description);
        EXPECT_TRUE(seen.canSubstitute);
        EXPECT_FALSE(seen.canRetry);
        ASSERT_TRUE(seen.args.isList());
        ASSERT_EQ(seen.args.listPtr()->size(), 1u);
        // The error's arguments hold the dictionary object itself.
        EXPECT_EQ(seen.args.listPtr()->at(0).object(), h.get());
        EXPECT_EQ(h->keys(), QStringList({"ProgramDir"}));  // no key added
    }
}

TEST(KvxHlist, UnknownMemberInsideATrapAnswersNoValue) {
    auto h = KVXHLIST();
    platform::ErrorTrap trap;
    // Inside a trap the error is recorded rather than handled, and the read answers nil.
    EXPECT_TRUE(h->member("nothing").isNil());
    EXPECT_TRUE(trap.caught());
    EXPECT_EQ(trap.last().subCode, 1004);
}

TEST(KvxHlistDeathTest, UnknownMemberWithTheDefaultHandlerEndsTheProgram) {
    // The threadsafe style runs the statement in a freshly started copy of the test binary instead
    // of a forked one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto h = KVXHLIST();
    EXPECT_EXIT(h->member("nothing"), ::testing::ExitedWithCode(1), "");
}
