// Line edit and labelled editor boxes: the line edit's validation and fix-up
// callbacks by keys, each box kind reached as its editor, the box's caption,
// enabled state and value through the base, focus handed to the editor with
// its entry check, boxes made inside an object scope, and a screenshot of a
// search field over a column of boxes.
#include "kvx/source/custom/kvx-cwboxlabeled.h"
#include "kvx/source/custom/kvx-finder.h"
#include "kvx/source/kvx-combobox.h"
#include "kvx/source/kvx-label.h"
#include "kvx/source/kvx-layout.h"
#include "kvx/source/kvx-lineedit.h"
#include "kvx/source/kvx-listbox.h"
#include "kvx/source/kvx-scope.h"
#include "kvx/source/kvx-validator.h"
#include "tests/kvx/inputs_support.h"
#include "tests/kvx/widget_test_support.h"
#include "tests/support/error_capture.h"

#include <QDir>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

using namespace inputs_test;
using platform::Array;
using platform::Value;

namespace {

const testing::Environment* const g_env =
    testing::AddGlobalTestEnvironment(new kvxtest::ApplicationEnvironment("kvx_cwbox_tests"));

// The calendar popups of date inputs are top-level widgets owned by their
// field: each is watched while the others go.
class BoxTest : public testing::Test {
protected:
    void TearDown() override { kvxtest::deleteTopLevelWidgets(); }
};

}  // namespace

// ---------------------------------------------------------------- line edit

TEST_F(BoxTest, LineEditValidatorRefusesOrRewritesAndNeverChangesCase) {
    Form form;
    kvx_lineEdit* edit = form.add(KVXLINEEDIT("LINE", form.window));
    form.show();
    // The keystrokes typed below go to whichever widget has the focus, so the test stops here if
    // the edit cannot take it.
    ASSERT_TRUE(enter(edit));

    // No validator is set yet, so the mixed-case text "aB" stays exactly as typed.
    type("aB");
    EXPECT_EQ(edit->text(), "aB") << "no case conversion";

    // The validator block reads the proposed text through kvx::fromRef on a[0]. It answers a
    // logical false for any text holding 'x', so typing "x" after "aB" leaves the text at "aB".
    edit->KvxValidator(Value::block([](const Array& a) { return Value(!kvx::fromRef(a[0]).toText().contains('x')); }));
    type("x");
    EXPECT_EQ(edit->text(), "aB") << "a false answer refuses the keystroke";

    // This validator replaces the previous one and writes the candidate back through the list
    // behind a[0]. Typing "-" after "aB" therefore proposes "aB-", and the edit ends with "aB."
    // because every '-' becomes '.'.
    edit->KvxValidator(Value::block([](const Array& a) {
        QString t = kvx::fromRef(a[0]).toText();
        a[0].listPtr()->at(0) = Value(t.replace('-', '.'));
        return Value("not a logical");  // counts as true
    }));
    type("-");
    EXPECT_EQ(edit->text(), "aB.");
    // The framework value of the edit reads the same text the widget shows, "aB.".
    EXPECT_EQ(edit->KvxValue(), Value("aB."));

    // The counter shows that each QValidator::fixup call runs the block exactly once.
    int fixups = 0;
    edit->KvxFixup(Value::block([&](const Array& a) {
        ++fixups;
        a[0].listPtr()->at(0) = Value("fixed");
        return Value();
    }));
    QString text = "raw";
    // The fixup is reached through the edit's QValidator with the string passed by reference.
    // Whatever the block stores into a[0]'s list is what the string holds afterwards, here
    // "fixed".
    edit->validator()->fixup(text);
    EXPECT_EQ(text, "fixed");
    EXPECT_EQ(fixups, 1);

    // After KvxDestroyer, both the validator getter and the fixup getter answer nil.
    edit->KvxDestroyer();
    EXPECT_TRUE(edit->KvxValidator().isNil());
    EXPECT_TRUE(edit->KvxFixup().isNil());
}

// ---------------------------------------------------------------- boxes

TEST_F(BoxTest, EachKindHoldsItsEditorAsEdit) {
    // Each row pairs a box kind with the class name its editor must report.
    struct Case {
        int kind;
        const char* editorClass;
    };
    // Kinds 0, 1, 10 and -3 all give a line edit, while kinds 2 to 9 each give a different editor
    // class.
    const std::vector<Case> cases = {
        {0, "KVX_LINEEDIT"},     {1, "KVX_LINEEDIT"},   {2, "KVX_INPUTTEXT"}, {3, "KVX_INPUTNUMERIC"},
        {4, "KVX_INPUTDATE"},    {5, "KVX_INPUTDATEC"}, {6, "KVX_COMBOBOX"},  {7, "KVX_LISTBOX"},
        {8, "KVX_DATETIMEEDIT"}, {9, "KVX_DATEEDIT"},   {10, "KVX_LINEEDIT"}, {-3, "KVX_LINEEDIT"},
    };
    // The window is created with parent 0, so it is a top-level widget handed to
    // deleteTopLevelWidgets in TearDown.
    kvx_widget* window = KVXWIDGET("W", 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Each name is built from kind plus 10, so kind -3 gives "BOX7" and kind 0 gives "BOX10".
        // All twelve names differ under the same window, which matters because a name used twice
        // below one parent yields null.
        kvx_cwBoxLabeled* box = KVXCWBOXLABELED(c.kind, QString("BOX%1").arg(c.kind + 10), window);
        ASSERT_NE(box, nullptr);
        ASSERT_NE(box->edit(), nullptr);
        EXPECT_EQ(box->edit()->className(), c.editorClass);
        EXPECT_EQ(box->edit()->qtWidget()->parentWidget(), box);
        // The editor does not take the box's name; it gets a generated one that starts with
        // "KVX_".
        EXPECT_TRUE(box->edit()->KvxName().startsWith("KVX_")) << "a generated name";
        ASSERT_NE(box->label(), nullptr);
        EXPECT_EQ(box->label()->parentWidget(), box);
        // layOut() is the layout installed on the box itself. It holds exactly two items, the
        // label first and the editor second, with spacing 1 and no margins.
        EXPECT_EQ(box->layout(), box->layOut());
        EXPECT_EQ(box->layOut()->count(), 2);
        EXPECT_EQ(box->layOut()->itemAt(0)->widget(), box->label());
        EXPECT_EQ(box->layOut()->itemAt(1)->widget(), box->edit()->qtWidget());
        EXPECT_EQ(box->layOut()->spacing(), 1);
        EXPECT_EQ(box->layOut()->contentsMargins(), QMargins(0, 0, 0, 0));
        // With frame style 0 the box draws no frame. The focus proxy makes focus given to the box
        // land on the editor, as the focus test below relies on.
        EXPECT_EQ(box->frameStyle(), 0);
        EXPECT_EQ(box->focusProxy(), box->edit()->qtWidget());
    }
    // The nine constructor functions.
    EXPECT_EQ(KVXCWLINEEDIT("A", window)->kind(), 1);
    // Together with KVXCWLINEEDIT just above, the named constructors map one to one onto kinds 1
    // through 9 of the table.
    EXPECT_EQ(KVXCWINPUTTEXT("B", window)->kind(), 2);
    EXPECT_EQ(KVXCWINPUTNUMERIC("C", window)->kind(), 3);
    EXPECT_EQ(KVXCWINPUTDATE("D", window)->kind(), 4);
    EXPECT_EQ(KVXCWINPUTDATEC("E", window)->kind(), 5);
    EXPECT_EQ(KVXCWCOMBOBOX("F", window)->kind(), 6);
    EXPECT_EQ(KVXCWLISTBOX("G", window)->kind(), 7);
    EXPECT_EQ(KVXCWDATETIMEEDIT("H", window)->kind(), 8);
    EXPECT_EQ(KVXCWDATEEDIT("I", window)->kind(), 9);
}

TEST_F(BoxTest, CaptionEnabledAndValueActOnLabelAndEditorThroughTheBase) {
    kvx_widget* window = KVXWIDGET("W", 0);
    kvx_cwBoxLabeled* numeric = KVXCWINPUTNUMERIC("AMOUNT", window);
    // Calling through the kvx_qobj pointer shows that caption, enabled state and value are reached
    // by dynamic dispatch, not only through the derived type.
    kvx_qobj* asBase = numeric;  // as member lookup answers it

    // A new box starts with an empty caption. The setter returns the new caption and writes it
    // into the label.
    EXPECT_EQ(asBase->KvxCaption(), "");
    EXPECT_EQ(asBase->KvxCaption("Amount"), "Amount");
    EXPECT_EQ(numeric->label()->text(), "Amount");

    // Disabling the box disables only its editor; the label and the box widget stay enabled. The
    // getter then reports the editor's state, and the setter returns the state it set.
    EXPECT_FALSE(asBase->KvxEnabled(false));
    EXPECT_FALSE(numeric->edit()->qtWidget()->isEnabled());
    EXPECT_TRUE(numeric->label()->isEnabled()) << "the label keeps its look";
    EXPECT_TRUE(numeric->isEnabled());
    EXPECT_FALSE(asBase->KvxEnabled());
    EXPECT_TRUE(asBase->KvxEnabled(true));

    // A number set on the box reaches the editor and reads back as the number 12.5, both from the
    // box and from the editor.
    asBase->KvxValue(Value(12.5));
    const Value v = asBase->KvxValue();
    ASSERT_TRUE(v.isNumber());
    EXPECT_EQ(v, Value(12.5));
    EXPECT_EQ(numeric->edit()->KvxValue(), Value(12.5));

    const platform::Date day = platform::Date::fromYmd(2024, 3, 15);
    // The date-input kind and the date-editor kind both return, through the base, the same date
    // value they were given.
    for (kvx_cwBoxLabeled* dated : {KVXCWINPUTDATE("ON", window), KVXCWDATEEDIT("DAY", window)}) {
        kvx_qobj* base = dated;
        base->KvxValue(Value(day));
        EXPECT_EQ(base->KvxValue(), Value(day)) << dated->edit()->className().toStdString();
    }
    // The timestamp 2024-03-15 10:30:00.000 comes back unchanged through the date-time kind.
    const platform::Timestamp stamp = platform::Timestamp::fromParts(2024, 3, 15, 10, 30, 0, 0);
    kvx_qobj* when = KVXCWDATETIMEEDIT("WHEN", window);
    when->KvxValue(Value(stamp));
    EXPECT_EQ(when->KvxValue(), Value(stamp));

    kvx_cwBoxLabeled* combo = KVXCWCOMBOBOX("KIND", window);
    // With items "a" and "b", value 2 selects "b". The box value is a 1-based position, while Qt's
    // currentIndex for the same item is 0-based, 1.
    combo->editAs<kvx_comboBox>()->KvxAddMore(Value::list({"a", "b"}));
    kvx_qobj* comboBase = combo;
    comboBase->KvxValue(Value(2));
    EXPECT_EQ(comboBase->KvxValue(), Value(2));
    EXPECT_EQ(combo->editAs<kvx_comboBox>()->currentIndex(), 1);

    kvx_cwBoxLabeled* line = KVXCWLINEEDIT("NOTE", window);
    line->KvxValue(Value("text"));
    EXPECT_EQ(line->editAs<kvx_lineEdit>()->text(), "text");

    // Member lookup on the window finds the box under the name it was given, "AMOUNT".
    EXPECT_EQ(window->member("AMOUNT"), numeric);
}

TEST_F(BoxTest, BoxesMadeInAScopeGoToTheCentralWidgetWithTheirOwnLayout) {
    kvx_widget* window = KVXWIDGET("FORM", 0);
    kvx_widget* central = KVXWIDGET("CENTRAL", window);
    kvx_cwBoxLabeled* descr = nullptr;
    kvx_cwBoxLabeled* amount = nullptr;
    {
        // While the scope lives, objects made without a parent go under central. The inner block
        // ends the scope before any check runs.
        kvx::ObjectScope scope(central);
        // The lower-case name "descr" is stored as "DESCR", yet member lookup with "descr" still
        // finds the box further down.
        descr = KVXCWINPUTTEXT("descr");
        amount = KVXCWINPUTNUMERIC("amount");
    }
    ASSERT_NE(descr, nullptr);
    ASSERT_NE(amount, nullptr);
    EXPECT_EQ(descr->parentWidget(), central);
    EXPECT_EQ(descr->KvxName(), "DESCR");
    // Each box's layout has the box as its parent, so central itself is left with no layout.
    EXPECT_EQ(central->layout(), nullptr) << "the box's layout never lands on the scope's widget";
    EXPECT_EQ(descr->layout(), descr->layOut());
    for (kvx_cwBoxLabeled* box : {descr, amount}) {
        EXPECT_EQ(box->label()->parentWidget(), box);
        EXPECT_EQ(box->edit()->qtWidget()->parentWidget(), box);
        EXPECT_EQ(box->layOut()->parent(), box);
    }
    // Only framework objects among central's direct children are collected. Finding just
    // "DESCR,AMOUNT", in creation order, shows that no label, editor or layout sits directly under
    // central.
    QStringList below;
    for (QObject* o : central->children())
        if (kvx::frameworkObject(o)) below << o->objectName();
    EXPECT_EQ(below.join(','), "DESCR,AMOUNT") << "nothing of the boxes lands on the scope's widget";
    EXPECT_EQ(descr->KvxCaption(), "");
    EXPECT_EQ(descr->edit()->className(), "KVX_INPUTTEXT");
    EXPECT_EQ(central->member("descr"), descr);
    // ErrorCapture collects the errors reported while it lives. A second "DESCR" under central is
    // refused with null and exactly one error.
    testsupport::ErrorCapture errors;
    EXPECT_EQ(KVXCWINPUTTEXT("DESCR", central), nullptr) << "a name used twice below one parent";
    ASSERT_EQ(errors.errors.size(), 1u);
}

TEST_F(BoxTest, FocusOnTheBoxGoesToTheEditorAndRunsItsEntryCheck) {
    Form form;
    // An earlier field holds the focus first, so moving to the box is a real change of focus.
    kvx_inputText* first = form.text("FIRST");
    kvx_cwBoxLabeled* box = form.add(KVXCWINPUTTEXT("DESCR", form.window));
    auto* edit = box->editAs<kvx_inputText>();
    ASSERT_NE(edit, nullptr);
    // The counter and the flag are passed to check by address, so the entry check counts its calls
    // and answers with the flag.
    int whenCalls = 0;
    bool allow = true;
    edit->KvxWhen(check(&whenCalls, &allow));
    form.show();
    ASSERT_TRUE(enter(first));
    // The counter is reset after entering FIRST, so only the move to the box is counted.
    whenCalls = 0;

    // The box's focus proxy hands the focus on to the editor, and the editor's entry check runs
    // exactly once.
    box->KvxSetFocus();
    // Focus arrives through the event loop, so the test polls for it instead of checking at once.
    ASSERT_TRUE(waitUntil([&] { return edit->hasFocus(); }));
    EXPECT_EQ(whenCalls, 1);
}

// ---------------------------------------------------------------- screenshot

TEST_F(BoxTest, ScreenshotOfASearchFieldOverAColumnOfLabelledBoxes) {
    // Grabbing the picture off the screen needs the xcb platform plugin, so every other platform
    // skips the test.
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "on a real X server only";
    kvx_widget* window = KVXWIDGET("SHOT", 0);
    kvx_vboxLayout* column = KVXVBOXLAYOUT("COLUMN", window);
    kvx_finder* finder = KVXFINDER("SEARCH", window);
    column->KvxAddWidget(finder);
    finder->KvxToolTipFind("Find");
    struct Box {
        int kind;
        const char* caption;
    };
    // Kinds are listed in column order, so made[3] is the combo box (kind 6), made[4] the list box
    // (7), made[5] and made[6] the date inputs (4 and 5), made[7] the date-time editor (8) and
    // made[8] the date editor (9).
    const std::vector<Box> boxes = {{1, "Line edit"}, {2, "Description"}, {3, "Amount"},
                                    {6, "Kind"},      {7, "Students"},    {4, "Date"},
                                    {5, "Due date"},  {8, "Entered at"},  {9, "Paid on"}};
    std::vector<kvx_cwBoxLabeled*> made;
    for (const Box& b : boxes) {
        // Object names come from the caption upper-cased with its spaces removed, so "Due date"
        // becomes "DUEDATE". All nine names differ.
        kvx_cwBoxLabeled* box = KVXCWBOXLABELED(b.kind, QString(b.caption).toUpper().remove(' '), window);
        box->KvxCaption(b.caption);
        column->KvxAddWidget(box);
        made.push_back(box);
    }
    made[1]->KvxValue(Value("School trip"));
    made[2]->KvxValue(Value(125.5));
    made[3]->editAs<kvx_comboBox>()->KvxAddMore(Value::list({"Receipt", "Payment"}));
    made[4]->editAs<kvx_listBox>()->KvxAddMore(Value::list({"Rossi Anna", "Bianchi Luca", "Verdi Sara"}));
    made[5]->KvxValue(Value(platform::Date::fromYmd(2026, 12, 14)));
    made[6]->KvxValue(Value(platform::Date::fromYmd(2027, 1, 31)));
    made[7]->KvxValue(Value(platform::Timestamp::fromParts(2026, 12, 14, 18, 30, 0, 0)));
    made[8]->KvxValue(Value(platform::Date::fromYmd(2026, 12, 1)));
    window->resize(360, 720);
    window->show();
    activate(window);
    ASSERT_TRUE(enter(finder));
    type("Ros");
    // The finder is polled until its buttonStatus reports 2 and the window is visible.
    ASSERT_TRUE(waitUntil([&] { return finder->buttonStatus() == 2 && window->isVisible(); }));
    QTest::qWait(200);  // let the server paint; the picture is what the screen shows

    const QRect frame = window->frameGeometry();
    // frameGeometry includes the window decorations. grabWindow with window id 0 copies that
    // rectangle from the whole screen.
    const QPixmap shot = window->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    ASSERT_FALSE(shot.isNull());
    const QString folder = QStringLiteral(FONDO_ARTEFACT_DIR);
    // mkpath creates any missing parent folders and also succeeds when the folder already exists.
    ASSERT_TRUE(QDir().mkpath(folder));
    // The file must be saved before the layout check that follows, which requires each label's
    // bottom edge to lie above its editor's top edge.
    ASSERT_TRUE(shot.save(folder + QStringLiteral("/kvx-finder-boxes.png")));
    // Each caption sits above its editor.
    for (kvx_cwBoxLabeled* box : made)
        EXPECT_LT(box->label()->geometry().bottom(), box->edit()->qtWidget()->geometry().top());
}
