// Combo box and list box: item descriptions by text, list and dictionary,
// 1-based rows, data round trips through the data text, hostile data texts,
// and the callbacks driven by keys and mouse.
#include "kvx/source/kvx-combobox.h"
#include "kvx/source/kvx-itemdata.h"
#include "kvx/source/kvx-listbox.h"
#include "kvx/source/kvx-utils.h"
#include "kvx/source/kvx-widget.h"
#include "platform/ordered_dict.h"
#include "tests/kvx/widget_test_support.h"

#include <QAbstractItemView>
#include <QListWidgetItem>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using platform::Array;
using platform::Value;

namespace {

// Runs one table of item cases against both the combo box and the list box through the Widget
// record of adapters. Each case builds a fresh widget, seeds the rows A,B,C, acts, and compares
// the row texts joined with commas. Other tests read rows back in list and dictionary form, check
// the update rules for text, data and tool tip, and round trip data values through the item data
// text. Hostile raw texts are also written straight into role 33 and read back. The last tests
// drive keys and mouse to check which callbacks fire, with what arguments, and that none fire
// before the wake-up.
const testing::Environment* const g_env =
    testing::AddGlobalTestEnvironment(new kvxtest::ApplicationEnvironment("kvx_itemboxes_tests"));

using kvxtest::Recorder;
using kvxtest::waitUntil;

class ItemBoxesTest : public testing::Test {
protected:
    // Deletes every top-level widget after each test, so windows a test shows or leaves behind do
    // not reach the next test.
    void TearDown() override { kvxtest::deleteTopLevelWidgets(); }
};

Value list(Array a) { return Value::list(std::move(a)); }
// Sets each key in the order given, which fixes the key order seen by the dictionary forms of item
// descriptions.
Value dict(std::initializer_list<std::pair<const char*, Value>> entries) {
    Value d = Value::dict();
    for (const auto& e : entries) d.dictPtr()->set(e.first, e.second);
    return d;
}

// The operations the two widgets share, so one table of cases runs on both.
struct Widget {
    const char* what;
    std::function<kvx_qobj*()> make;
    std::function<bool(kvx_qobj*, const Value&, const Value&)> addRow;
    std::function<bool(kvx_qobj*, const Value&, const Value&)> addMore;
    std::function<bool(kvx_qobj*, const Value&, const Value&)> update;
    std::function<bool(kvx_qobj*, const Value&)> delRow;
    std::function<bool(kvx_qobj*, const Value&)> sort;
    std::function<int(kvx_qobj*)> count;
    std::function<Value(kvx_qobj*, const Value&)> getArray;
    std::function<Value(kvx_qobj*, const Value&)> getHash;
    std::function<void(kvx_qobj*, int, const QString&)> setRawData;  // role 33 through Qt
    // True only for the list box; the read-back test expects foreground, background and weight to
    // be stored only when this is true, and to read as none otherwise.
    bool appliesBrushes;
};

// Casts to the concrete widget class that each adapter names; it yields null when the object is of
// another class.
template <class T>
T* as(kvx_qobj* o) {
    return dynamic_cast<T*>(o);
}

// Returns the combo box entry, then the list box entry. The setRawData adapters take a 0-based Qt
// index, unlike the 1-based rows of the Kvx methods, and write role 33 without going through the
// item data text.
std::vector<Widget> widgets() {
    return {
        {"combo box", [] { return KVXCOMBOBOX("C", 0); },
         [](kvx_qobj* o, const Value& d, const Value& r) { return as<kvx_comboBox>(o)->KvxAddRow(d, r); },
         [](kvx_qobj* o, const Value& d, const Value& r) { return as<kvx_comboBox>(o)->KvxAddMore(d, r); },
         [](kvx_qobj* o, const Value& d, const Value& r) { return as<kvx_comboBox>(o)->KvxUpdate(d, r); },
         [](kvx_qobj* o, const Value& r) { return as<kvx_comboBox>(o)->KvxDelRow(r); },
         [](kvx_qobj* o, const Value& r) { return as<kvx_comboBox>(o)->KvxSort(r); },
         [](kvx_qobj* o) { return as<kvx_comboBox>(o)->KvxCount(); },
         [](kvx_qobj* o, const Value& r) { return as<kvx_comboBox>(o)->KvxGetArray(r); },
         [](kvx_qobj* o, const Value& r) { return as<kvx_comboBox>(o)->KvxGetHash(r); },
         [](kvx_qobj* o, int index, const QString& t) { as<kvx_comboBox>(o)->setItemData(index, t, 33); }, false},
        {"list box", [] { return KVXLISTBOX("L", 0); },
         [](kvx_qobj* o, const Value& d, const Value& r) { return as<kvx_listBox>(o)->KvxAddRow(d, r); },
         [](kvx_qobj* o, const Value& d, const Value& r) { return as<kvx_listBox>(o)->KvxAddMore(d, r); },
         [](kvx_qobj* o, const Value& d, const Value& r) { return as<kvx_listBox>(o)->KvxUpdate(d, r); },
         [](kvx_qobj* o, const Value& r) { return as<kvx_listBox>(o)->KvxDelRow(r); },
         [](kvx_qobj* o, const Value& r) { return as<kvx_listBox>(o)->KvxSort(r); },
         [](kvx_qobj* o) { return as<kvx_listBox>(o)->KvxCount(); },
         [](kvx_qobj* o, const Value& r) { return as<kvx_listBox>(o)->KvxGetArray(r); },
         [](kvx_qobj* o, const Value& r) { return as<kvx_listBox>(o)->KvxGetHash(r); },
         [](kvx_qobj* o, int index, const QString& t) { as<kvx_listBox>(o)->item(index)->setData(33, t); }, true},
    };
}

// The texts of every row, joined.
QString texts(const Widget& w, kvx_qobj* o) {
    QStringList out;
    // The text is element 0 of each row's list form. A row with empty text still adds its
    // separator, so rows A,B,C plus an empty item join to "A,B,C,,".
    for (int r = 1; r <= w.count(o); ++r) out << w.getArray(o, r).listPtr()->at(0).toText();
    return out.join(',');
}

// Data is element 1 of the list form; it is none when the row holds no data.
Value dataOf(const Widget& w, kvx_qobj* o, int row) { return w.getArray(o, row).listPtr()->at(1); }

}  // namespace

// ---------------------------------------------------------------- items

TEST_F(ItemBoxesTest, AddingInsertsBeforeAValidRowAndAppendsOtherwise) {
    struct Case {
        const char* what;
        std::function<bool(const Widget&, kvx_qobj*)> act;
        bool answer;
        const char* rows;
    };
    // Every case starts from rows A,B,C. Adding inserts before rows 1 to 3, and appends for no
    // row, row 0 or any row past the end. Deleting and updating need a row from 1 to 3. Only sort
    // 1 is accepted, and it sorts descending.
    const std::vector<Case> cases = {
        {"text appended", [](const Widget& w, kvx_qobj* o) { return w.addRow(o, "D", Value()); }, true, "A,B,C,D"},
        {"before row 1", [](const Widget& w, kvx_qobj* o) { return w.addRow(o, "D", 1); }, true, "D,A,B,C"},
        {"before row 3", [](const Widget& w, kvx_qobj* o) { return w.addRow(o, list({"D"}), 3); }, true, "A,B,D,C"},
        {"row 0", [](const Widget& w, kvx_qobj* o) { return w.addRow(o, "D", 0); }, true, "A,B,C,D"},
        {"row past the end", [](const Widget& w, kvx_qobj* o) { return w.addRow(o, "D", 4); }, true, "A,B,C,D"},
        {"dictionary",
         [](const Widget& w, kvx_qobj* o) {
             // The key is upper case here and lower case in the addMore case below, and both set
             // the text.
             return w.addRow(o, dict({{"TEXT", "D"}}), 2);
         },
         true, "A,D,B,C"},
        {"a number is no description", [](const Widget& w, kvx_qobj* o) { return w.addRow(o, 5, Value()); }, false,
         "A,B,C"},
        {"three at row 2",
         [](const Widget& w, kvx_qobj* o) {
             // A text, a one-element list and a dictionary may be mixed in one addMore call; the
             // three go in before row 2, in order.
             return w.addMore(o, list({"x", list({"y"}), dict({{"text", "z"}})}), 2);
         },
         true, "A,x,y,z,B,C"},
        {"three at row 0",
         [](const Widget& w, kvx_qobj* o) {
             return w.addMore(o, list({"x", "y", "z"}), 0);
         },
         true, "A,B,C,x,y,z"},
        {"three past the end",
         [](const Widget& w, kvx_qobj* o) {
             return w.addMore(o, list({"x", "y", "z"}), 9);
         },
         true, "A,B,C,x,y,z"},
        {"more needs a list", [](const Widget& w, kvx_qobj* o) { return w.addMore(o, "x", Value()); }, false, "A,B,C"},
        {"an element of another kind leaves an empty item",
         [](const Widget& w, kvx_qobj* o) {
             // The number still makes an item, but one with empty text, and the call as a whole
             // succeeds; that item joins as the trailing empty field.
             return w.addMore(o, list({"x", 7}), Value());
         },
         true, "A,B,C,x,"},
        {"delete row 2", [](const Widget& w, kvx_qobj* o) { return w.delRow(o, 2); }, true, "A,C"},
        {"delete row 0", [](const Widget& w, kvx_qobj* o) { return w.delRow(o, 0); }, false, "A,B,C"},
        {"delete past the end", [](const Widget& w, kvx_qobj* o) { return w.delRow(o, 4); }, false, "A,B,C"},
        {"update row 2", [](const Widget& w, kvx_qobj* o) { return w.update(o, "b2", 2); }, true, "A,b2,C"},
        {"update row 0", [](const Widget& w, kvx_qobj* o) { return w.update(o, "b2", 0); }, false, "A,B,C"},
        {"update past the end", [](const Widget& w, kvx_qobj* o) { return w.update(o, "b2", 4); }, false, "A,B,C"},
        {"update with a number", [](const Widget& w, kvx_qobj* o) { return w.update(o, 3, 2); }, false, "A,B,C"},
        {"sort descending", [](const Widget& w, kvx_qobj* o) { return w.sort(o, 1); }, true, "C,B,A"},
        {"sort 2 refused", [](const Widget& w, kvx_qobj* o) { return w.sort(o, 2); }, false, "A,B,C"},
    };
    for (const Widget& w : widgets()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(w.what) + ": " + c.what);
            kvx_qobj* o = w.make();
            // B and C are appended, then A is inserted before row 1, so both add methods are
            // exercised before every case.
            ASSERT_TRUE(w.addMore(o, list({"B", "C"}), Value()));
            ASSERT_TRUE(w.addRow(o, "A", 1));
            EXPECT_EQ(c.act(w, o), c.answer);
            EXPECT_EQ(texts(w, o), QString(c.rows));
            // Deletes the Qt widget itself so that each case starts from a fresh widget.
            delete o->qtWidget();
        }
    }
}

TEST_F(ItemBoxesTest, ReadBackAsListAndDictionaryInBothWidgets) {
    for (const Widget& w : widgets()) {
        SCOPED_TRACE(w.what);
        kvx_qobj* o = w.make();
        const Value red = kvx::qtValue(QVariant::fromValue(QBrush(Qt::red)));
        // The eight elements are text, data, icon, tool tip, foreground, background, weight and
        // one extra; the extra is dropped, so the list form has seven.
        ASSERT_TRUE(w.addRow(o, list({"first", 42, Value(), "tip", red, Value(), 75, "beyond seven"}), Value()));
        ASSERT_TRUE(w.addRow(o, "plain", Value()));

        const Value a = w.getArray(o, 1);
        ASSERT_TRUE(a.isList());
        const Array& item = *a.listPtr();
        ASSERT_EQ(item.size(), 7u);
        EXPECT_EQ(item[0], Value("first"));
        EXPECT_EQ(item[1], Value(42));
        ASSERT_NE(item[2].objectAs<kvx::QtValueObject>(), nullptr);
        // Even with none as the icon, the list form gives an icon object.
        EXPECT_EQ(item[2].object()->className(), "QICON");
        EXPECT_EQ(item[3], Value("tip"));
        if (w.appliesBrushes) {
            EXPECT_EQ(item[4].objectAs<kvx::QtValueObject>()->variant().value<QBrush>().color(), QColor(Qt::red));
            // A background given as none reads back as a brush with no style rather than as none.
            EXPECT_EQ(item[5].objectAs<kvx::QtValueObject>()->variant().value<QBrush>().style(), Qt::NoBrush);
            EXPECT_EQ(item[6], Value(75));
        } else {
            EXPECT_TRUE(item[4].isNil() && item[5].isNil() && item[6].isNil());
        }

        const Value plain = w.getArray(o, 2);
        EXPECT_TRUE(plain.listPtr()->at(1).isNil()) << "a text alone has no data";
        EXPECT_TRUE(plain.listPtr()->at(3).isNil()) << "no tool tip set";

        const Value h = w.getHash(o, 1);
        ASSERT_TRUE(h.isDict());
        QStringList keys;
        for (int i = 0; i < h.dictPtr()->size(); ++i) keys << h.dictPtr()->keyAt(i);
        EXPECT_EQ(keys.join(','), "text,data,icon,tooltip,foreground,background,weight");
        EXPECT_EQ(h.dictPtr()->value("data"), Value(42));

        // Row 0 and row 3 are outside the two rows, and the text "1" is not a number, so each
        // reads as none in both forms.
        for (const Value& row : {Value(0), Value(3), Value("1")}) {
            EXPECT_TRUE(w.getArray(o, row).isNil());
            EXPECT_TRUE(w.getHash(o, row).isNil());
        }
        delete o->qtWidget();
    }
}

TEST_F(ItemBoxesTest, UpdateRulesForDataTextAndToolTip) {
    struct Case {
        const char* what;
        Value description;
        const char* text;
        Value data;
        Value tip;
    };
    // The old row holds text "old", data 7 and tip "old tip". A dictionary keeps the data unless
    // it gives a data value other than none. A list with none in position 2 stores none. A text of
    // the wrong kind, or a tool tip of the wrong kind, is ignored while the other fields still
    // apply.
    const std::vector<Case> cases = {
        {"dictionary without data keeps the data", dict({{"text", "new"}}), "new", Value(7), "old tip"},
        {"dictionary with data none keeps the data", dict({{"data", Value()}}), "old", Value(7), "old tip"},
        {"list with none in position 2 stores none", list({"new", Value()}), "new", Value(), "old tip"},
        {"list of one text keeps the data", list({"new"}), "new", Value(7), "old tip"},
        {"a text keeps the data", Value("new"), "new", Value(7), "old tip"},
        {"dictionary text that is no text is ignored", dict({{"text", 5}, {"data", 8}}), "old", Value(8), "old tip"},
        {"tool tip that is no text is ignored", list({"new", 9, Value(), 12}), "new", Value(9), "old tip"},
        {"tool tip replaced", dict({{"tooltip", "new tip"}}), "old", Value(7), "new tip"},
    };
    for (const Widget& w : widgets()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(w.what) + ": " + c.what);
            kvx_qobj* o = w.make();
            // Position 3 is left none so that only text, data and tool tip differ between cases.
            ASSERT_TRUE(w.addRow(o, list({"old", 7, Value(), "old tip"}), Value()));
            EXPECT_TRUE(w.update(o, c.description, 1));
            const Array item = *w.getArray(o, 1).listPtr();
            EXPECT_EQ(item[0], Value(c.text));
            EXPECT_EQ(item[1], c.data);
            EXPECT_EQ(item[3], c.tip);
            delete o->qtWidget();
        }
    }
}

// ---------------------------------------------------------------- data text

TEST_F(ItemBoxesTest, DataValuesComeBackEqualAndKeepTheirKinds) {
    // Empty lists and dictionaries are nested at several depths, so the round trip has to keep
    // empty containers as well as their kinds.
    const Value nested =
        list({1, list({2, "two", list({})}), dict({{"k", list({dict({{"deep", true}})})}}), Value::dict()});
    struct Case {
        const char* what;
        Value value;
    };
    const std::vector<Case> cases = {
        {"date", Value(platform::Date::fromYmd(2024, 3, 15))},
        {"empty date", Value(platform::Date())},
        {"timestamp", Value(platform::Timestamp::fromParts(2024, 2, 29, 23, 59, 58, 7))},
        {"true", Value(true)},
        {"false", Value(false)},
        {"none", Value()},
        {"text with quotes and a backslash", Value(QStringLiteral("he said \"a\\b\" isn't [it]"))},
        {"text with a double quote only", Value(QStringLiteral("5\" disk"))},
        {"empty text", Value(QString())},
        {"text that looks like a call", Value(QStringLiteral("QUIT()"))},
        {"whole number", Value(12)},
        {"decimal", Value(12.5)},
        {"negative", Value(-0.25)},
        {"nested lists and dictionaries", nested},
        {"list of numbers", list({1, 2, 3})},
    };
    for (const Widget& w : widgets()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(w.what) + ": " + c.what);
            kvx_qobj* o = w.make();
            ASSERT_TRUE(w.addRow(o, list({"x", c.value}), Value()));
            const Value back = dataOf(w, o, 1);
            // The type letter and the literal are checked for every value, and plain equality is
            // checked only for values that are neither lists nor dictionaries.
            EXPECT_EQ(back.typeLetter(), c.value.typeLetter());
            EXPECT_EQ(back.literal(), c.value.literal());
            if (!c.value.isList() && !c.value.isDict()) {
                EXPECT_EQ(back, c.value);
            }
            delete o->qtWidget();
        }
    }
    const Value twelve = kvx::readItemDataText(kvx::itemDataText(12));
    // An integer stays an integer, and 12.5 keeps its single decimal, so the number's kind
    // survives the text.
    EXPECT_TRUE(twelve.toNumber().isInteger());
    const Value twelveAndHalf = kvx::readItemDataText(kvx::itemDataText(12.5));
    EXPECT_FALSE(twelveAndHalf.toNumber().isInteger());
    EXPECT_EQ(twelveAndHalf.toNumber().decimals(), 1);
    // The data text wraps the value's literal in "{||" and "}", with lists braced and texts
    // double-quoted.
    EXPECT_EQ(kvx::itemDataText(list({1, "a"})), QStringLiteral("{||{1,\"a\"}}"));
}

TEST_F(ItemBoxesTest, HostileDataTextsReadAsNoValue) {
    // 100000 levels of nesting, far beyond the depth the reader accepts, both inside and outside
    // the "{||...}" wrapper.
    const QString deep = QString(100000, '{') + QString(100000, '}');
    // These cover calls, names, operators, indexing, a code block with parameters, text after the
    // closing brace, an unterminated quote, a malformed number, an invalid date, a hash literal,
    // excess nesting, text without the wrapper, and an empty text. Each must read as none rather
    // than be run or partly parsed.
    const std::vector<QString> hostile = {
        "{||QUIT()}",
        "{||x}",
        "{||NILS}",
        "{||1+1}",
        "{||{1,2}[1]}",
        "{||.T..AND..F.}",
        "{||@f()}",
        "{||{|| 1 }}",
        "{|x| 1}",
        "{||\"a\"} + run()",
        "{||\"unterminated}",
        "{||12abc}",
        "{||0d20241345}",
        "{||{\"a\"=>1, 2=>3}}",
        "{||" + deep + "}",
        deep,
        "plain text",
        "",
    };
    for (const Widget& w : widgets()) {
        kvx_qobj* o = w.make();
        ASSERT_TRUE(w.addRow(o, list({"x", 1}), Value()));
        for (const QString& text : hostile) {
            SCOPED_TRACE(std::string(w.what) + ": " + text.left(40).toStdString());
            // Overwrites role 33 of the only item directly, which skips the item data text writer
            // so that the reader alone is tested.
            w.setRawData(o, 0, text);
            EXPECT_TRUE(dataOf(w, o, 1).isNil());
        }
        delete o->qtWidget();
    }
    // Just inside the bound, nesting still reads.
    QString inside = "{||" + QString(kvx::kMaxDataDepth, '{') + QString(kvx::kMaxDataDepth, '}') + "}";
    EXPECT_TRUE(kvx::readItemDataText(inside).isList());
}

// ---------------------------------------------------------------- combo box

TEST_F(ItemBoxesTest, ComboChoiceByKeysGivesItsRowAndAValueByProgramNone) {
    kvx_widget* window = KVXWIDGET("W", 0);
    kvx_comboBox* combo = KVXCOMBOBOX("C", window);
    ASSERT_TRUE(combo->KvxAddMore(list({"one", "two", "three"})));
    Recorder rec;
    combo->KvxOnUserClick(rec.callback());
    window->show();
    // Callbacks stay silent until the wake-up, so the test waits for it before sending any key.
    ASSERT_TRUE(waitUntil([&] { return combo->KvxIsWakeUp(); }));
    // Once items are added, the combo value is row 1.
    EXPECT_EQ(combo->KvxValue(), Value(1));

    combo->KvxValue(3);
    EXPECT_EQ(combo->KvxValue(), Value(3));
    combo->KvxValue(2);
    // Both program sets, to 3 and then to 2, have run, yet neither reached the callback.
    EXPECT_TRUE(rec.calls.empty()) << "a value set by program calls no callback";

    combo->setFocus();
    // Down moves from row 2 to row 3; the callback gets the combo object and the new 1-based row.
    QTest::keyClick(combo, Qt::Key_Down);
    ASSERT_EQ(rec.calls.size(), 1u);
    ASSERT_EQ(rec.calls[0].size(), 2u);
    EXPECT_EQ(rec.calls[0][0].object(), static_cast<platform::Object*>(combo));
    EXPECT_EQ(rec.calls[0][1], Value(3));
    EXPECT_EQ(combo->KvxValue(), Value(3));

    // KvxClear returns the combo itself, and an empty combo has value 0.
    EXPECT_EQ(combo->KvxClear(), combo);
    EXPECT_EQ(combo->KvxValue(), Value(0));
    // Setting row 9 on an empty combo changes nothing and calls no callback.
    combo->KvxValue(9);
    EXPECT_EQ(combo->KvxValue(), Value(0));
    EXPECT_EQ(rec.calls.size(), 1u);
}

// ---------------------------------------------------------------- list box

TEST_F(ItemBoxesTest, ListClickActivationAndSelectionCallbacks) {
    kvx_widget* window = KVXWIDGET("W", 0);
    window->resize(300, 300);
    kvx_listBox* box = KVXLISTBOX("L", window);
    box->resize(280, 280);
    ASSERT_TRUE(box->KvxAddMore(list({"one", "two", "three"})));
    Recorder clicks, activations, selections;
    box->KvxOnUserClick(clicks.callback());
    box->KvxOnItemActivated(activations.callback());
    box->KvxOnItemSelectionChanged(selections.callback());
    window->show();
    ASSERT_TRUE(waitUntil([&] { return box->KvxIsWakeUp(); }));
    // No row is selected yet, so the list value is 0.
    EXPECT_EQ(box->KvxValue(), Value(0));

    QListWidgetItem* two = box->KvxGetItem(2);
    // Clicks the centre of row 2 inside the viewport, where the items are drawn.
    QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, box->visualItemRect(two).center());
    ASSERT_EQ(clicks.calls.size(), 1u);
    ASSERT_EQ(clicks.calls[0].size(), 3u);
    EXPECT_EQ(clicks.calls[0][0].object(), static_cast<platform::Object*>(box));
    EXPECT_EQ(clicks.calls[0][1], Value(2));
    // The third argument is a pointer to the clicked item itself.
    EXPECT_EQ(clicks.calls[0][2].pointer(), static_cast<void*>(two));
    ASSERT_FALSE(selections.calls.empty());
    for (const Array& call : selections.calls) EXPECT_TRUE(call.empty()) << "the selection callback gets nothing";
    EXPECT_EQ(box->KvxValue(), Value(2));

    box->setFocus();
    // Return on the current item activates it, and the activation callback gets only the list box.
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_EQ(activations.calls.size(), 1u);
    ASSERT_EQ(activations.calls[0].size(), 1u);
    EXPECT_EQ(activations.calls[0][0].object(), static_cast<platform::Object*>(box));

    // Selected items in three forms.
    QTest::mouseClick(box->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      box->visualItemRect(box->KvxGetItem(3)).center());
    // Argument 7 gives item pointers, 1 gives each item's seven-element list form, and 2 gives its
    // dictionary form.
    const Value asItems = box->KvxSelectedItems(7);
    ASSERT_EQ(asItems.listPtr()->size(), 2u);
    EXPECT_TRUE(asItems.listPtr()->at(0).isPointer());
    EXPECT_EQ(box->KvxSelectedItems(1).listPtr()->at(0).listPtr()->size(), 7u);
    EXPECT_TRUE(box->KvxSelectedItems(2).listPtr()->at(0).isDict());

    // Removing items never calls the selection callback.
    const size_t before = selections.calls.size();
    // Deleting a selected row and clearing both change the selection, yet the selection count must
    // stay the same.
    EXPECT_TRUE(box->KvxDelRow(2));
    EXPECT_TRUE(box->KvxClear());
    EXPECT_EQ(selections.calls.size(), before);
    EXPECT_EQ(box->KvxCount(), 0);
}

TEST_F(ItemBoxesTest, ListValueIsZeroWhileTheCurrentRowIsNotSelected) {
    kvx_listBox* box = KVXLISTBOX("L", 0);
    ASSERT_TRUE(box->KvxAddMore(list({"one", "two", "three"})));
    // NoUpdate makes row 1 (0-based) current without selecting it.
    box->setCurrentRow(1, QItemSelectionModel::NoUpdate);
    EXPECT_EQ(box->currentRow(), 1);
    // The value is 0 because the current row is not selected.
    EXPECT_EQ(box->KvxValue(), Value(0));
    // Setting the value selects that row, so the value follows it.
    box->KvxValue(3);
    EXPECT_EQ(box->KvxValue(), Value(3));
    EXPECT_TRUE(box->KvxGetItem(3)->isSelected());
    box->clearSelection();
    // Clearing the selection brings the value back to 0 even though a current row remains.
    EXPECT_EQ(box->KvxValue(), Value(0));
}

TEST_F(ItemBoxesTest, ListTakesAReadyItemUnchanged) {
    kvx_listBox* box = KVXLISTBOX("L", 0);
    ASSERT_TRUE(box->KvxAddRow("b"));
    auto* ready = new QListWidgetItem("ready");
    // The item is placed before row 1 as it is, so row 1 is the very same pointer.
    EXPECT_TRUE(box->KvxAddRow(ready, 1));
    EXPECT_EQ(box->KvxGetItem(1), ready);
    // The item now belongs to this list, so adding it again is refused.
    EXPECT_FALSE(box->KvxAddRow(ready)) << "an item already in a list";
    // With two rows, updating row 2 from this item succeeds yet leaves its text "b", and row 3 is
    // past the end.
    EXPECT_TRUE(box->KvxUpdate(ready, 2));
    EXPECT_FALSE(box->KvxUpdate(ready, 3));
    EXPECT_EQ(box->KvxGetItem(2)->text(), "b");
    // Row 0 is not a row, so no item is returned.
    EXPECT_EQ(box->KvxGetItem(0), nullptr);
    // The box has no parent window, so the test deletes it itself.
    delete box;
}

TEST_F(ItemBoxesTest, CallbacksStaySilentUntilTheWakeUp) {
    kvx_comboBox* combo = KVXCOMBOBOX("C", 0);
    kvx_listBox* box = KVXLISTBOX("L", 0);
    // The first pass runs before the wake-up and expects no callbacks; the second waits for it and
    // expects both.
    for (bool awake : {false, true}) {
        SCOPED_TRACE(awake ? "awake" : "before the wake-up");
        if (awake) {
            ASSERT_TRUE(waitUntil([&] { return combo->KvxIsWakeUp() && box->KvxIsWakeUp(); }));
        }
        combo->KvxClear();
        box->KvxClear();
        ASSERT_TRUE(combo->KvxAddMore(list({"one", "two"})));
        ASSERT_TRUE(box->KvxAddMore(list({"one", "two"})));
        Recorder choices, selections;
        combo->KvxOnUserClick(choices.callback());
        box->KvxOnItemSelectionChanged(selections.callback());
        QTest::keyClick(combo, Qt::Key_Down);
        // A value set by program on the list box reaches the selection callback once awake, unlike
        // the combo box, whose program sets call no callback.
        box->KvxValue(2);
        EXPECT_EQ(choices.calls.size(), awake ? 1u : 0u);
        EXPECT_EQ(selections.calls.empty(), !awake);
    }
    delete combo;
    delete box;
}
