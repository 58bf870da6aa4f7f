// The tree widget and its items: clicks (the item and the 1-based column),
// activation (the tree alone), selection changes, KvxCol, the header's
// callback, and the items' names and parents.
#include "kvx/source/kvx-errorsys.h"
#include "kvx/source/kvx-treewidget.h"
#include "tests/kvx/itemwidgets_support.h"
#include "tests/support/error_capture.h"
#include "tests/support/wait.h"

#include <QHeaderView>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

using platform::Array;
using platform::Value;
using testsupport::waitUntil;

namespace {

class TreeWidgetTest : public itemwidgets::WidgetTest {
protected:
    // A shown, awake tree with two columns and three top-level items.
    kvx_treeWidget* shownTree() {
        kvx_treeWidget* tree = KVXTREE("tree", 0);
        tree->setColumnCount(2);
        for (const char* name : {"one", "two", "three"}) {
            // The tree as parent makes each item a top-level item; the last test counts three of
            // them.
            kvx_treeWidgetItem* item = KVXTREEITEM(name, static_cast<QObject*>(tree));
            item->setText(0, name);
            // Column 1 holds the upper-cased name, so "two" shows "TWO", and the two columns can
            // be told apart.
            item->setText(1, QString(name).toUpper());
            items.push_back(item);
        }
        tree->resize(400, 300);
        tree->show();
        // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions that
        // return void.
        EXPECT_TRUE(waitUntil([&] { return tree->KvxIsWakeUp(); }));
        return tree;
    }
    // The x is the item rect's left plus the section's viewport position plus half its width; the
    // y is the rect's top plus half the row height. For example, a rect at (0,20) of height 20,
    // with column 1 at 200 and 200 wide, gives (300,30).
    QPoint centre(kvx_treeWidget* tree, QTreeWidgetItem* item, int column) {
        return tree->visualItemRect(item).topLeft() +
               QPoint(tree->header()->sectionViewportPosition(column) + tree->header()->sectionSize(column) / 2,
                      tree->visualItemRect(item).height() / 2);
    }

    // Filled by shownTree in creation order, so items[1] is "two".
    std::vector<kvx_treeWidgetItem*> items;
};

using itemwidgets::block;

TEST_F(TreeWidgetTest, ClicksGiveTheItemAndTheOneBasedColumn) {
    kvx_treeWidget* tree = shownTree();
    // With no current item, KvxCol starts at 0 and the later values come only from clicks.
    tree->setCurrentItem(nullptr);
    EXPECT_EQ(tree->KvxCol(), 0);  // no current item
    std::vector<Array> clicks, doubles;
    tree->KvxOnItemClicked(block([&](const Array& a) { clicks.push_back(a); }));
    tree->KvxOnItemDoubleClicked(block([&](const Array& a) { doubles.push_back(a); }));
    tree->KvxOnItemClicked(Value("not a callable"));  // ignored: the callback stays
    EXPECT_TRUE(tree->KvxOnItemClicked().isBlock());

    // This is Qt column 1, which the callback and KvxCol report as 2.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, centre(tree, items[1], 1));
    ASSERT_EQ(clicks.size(), 1u);
    ASSERT_EQ(clicks[0].size(), 2u);
    EXPECT_EQ(clicks[0][0].objectAs<kvx_treeWidgetItem>(), items[1]);
    EXPECT_EQ(clicks[0][1], Value(2));
    EXPECT_EQ(tree->KvxCol(), 2);

    // Only doubles.back() is checked, so any extra double-click reports from this press sequence
    // do not fail the case.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, centre(tree, items[2], 0));
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, centre(tree, items[2], 0));
    ASSERT_FALSE(doubles.empty());
    EXPECT_EQ(doubles.back()[0].objectAs<kvx_treeWidgetItem>(), items[2]);
    EXPECT_EQ(doubles.back()[1], Value(1));
    EXPECT_EQ(tree->KvxCol(), 1);
}

TEST_F(TreeWidgetTest, ActivationAndSelectionChangesGiveTheTreeAlone) {
    kvx_treeWidget* tree = shownTree();
    std::vector<Array> activations, selections;
    tree->KvxOnItemActivated(block([&](const Array& a) { activations.push_back(a); }));
    tree->KvxOnItemSelectionChanged(block([&](const Array& a) { selections.push_back(a); }));

    // The key clicks below go to the tree, so it needs the focus.
    tree->setFocus();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, centre(tree, items[0], 0));
    ASSERT_EQ(selections.size(), 1u);
    // Down moves the current item and the selection from "one" to "two": the second selection
    // change.
    QTest::keyClick(tree, Qt::Key_Down);
    EXPECT_EQ(tree->currentItem(), items[1]);
    EXPECT_EQ(selections.size(), 2u);
    // Return activates the current item, and the callback gets only the tree, not the item.
    QTest::keyClick(tree, Qt::Key_Return);
    ASSERT_EQ(activations.size(), 1u);
    ASSERT_EQ(activations[0].size(), 1u);
    EXPECT_EQ(activations[0][0].objectAs<kvx_treeWidget>(), tree);
    for (const Array& a : selections) {
        ASSERT_EQ(a.size(), 1u);
        EXPECT_EQ(a[0].objectAs<kvx_treeWidget>(), tree);
    }
    // Clicking the selected item again changes nothing.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, centre(tree, items[1], 1));
    EXPECT_EQ(selections.size(), 2u);

    // After KvxDestroyer both callbacks read as nil.
    tree->KvxDestroyer();
    EXPECT_TRUE(tree->KvxOnItemActivated().isNil());
    EXPECT_TRUE(tree->KvxOnItemSelectionChanged().isNil());
}

TEST_F(TreeWidgetTest, HeaderIsTheFrameworksAndTakesTheSectionCallback) {
    kvx_treeWidget* tree = shownTree();
    // qobject_cast gives null unless the header really is a kvx_headerView, and the ASSERT then
    // stops the case.
    auto* header = qobject_cast<kvx_headerView*>(tree->header());
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->parent(), tree);
    std::vector<int> sections;
    // The callback is set on the tree, but the next line finds it on the header.
    tree->KvxOnSectionClicked(block([&](const Array& a) { sections.push_back(static_cast<int>(a.at(0).toInt())); }));
    EXPECT_TRUE(header->KvxOnSectionClicked().isBlock());
    EXPECT_TRUE(header->sectionsClickable());
    ASSERT_TRUE(waitUntil([&] { return header->KvxIsWakeUp(); }));
    // The click lands 5 px into section 1, which is reported 1-based as 2.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(header->sectionViewportPosition(1) + 5, header->height() / 2));
    EXPECT_EQ(sections, std::vector<int>({2}));
}

TEST_F(TreeWidgetTest, ItemsTakeNamesAndParents) {
    kvx_treeWidget* tree = shownTree();
    // Its parent is an item, not the tree, so the top-level count below stays 3.
    kvx_treeWidgetItem* child = KVXTREEWIDGETITEM("child", items[0]);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->parent(), items[0]);
    EXPECT_EQ(child->KvxName(), "CHILD");
    EXPECT_TRUE(child->isDerivedFrom("QTreeWidgetItem"));
    EXPECT_EQ(tree->topLevelItemCount(), 3);

    {
        testsupport::ErrorCapture capture;
        // A name that differs only in case from one already under the same parent is refused. Both
        // calls fail, and the first error is kNameDefined.
        EXPECT_EQ(KVXTREEITEM("Two", static_cast<QObject*>(tree)), nullptr);  // a top-level item's name
        EXPECT_EQ(KVXTREEITEM("CHILD", items[0]), nullptr);
        ASSERT_EQ(capture.errors.size(), 2u);
        EXPECT_EQ(capture.errors[0].subCode, kvx::errcode::kNameDefined);
    }
    // The same name is accepted under a different parent item.
    EXPECT_NE(KVXTREEITEM("child", items[1]), nullptr);  // another branch
    // A nil name is accepted.
    EXPECT_NE(KVXTREEITEM(Value(), items[1]), nullptr);
    EXPECT_EQ(tree->topLevelItemCount(), 3);

    // A deleted item reads as no value where a callback kept it.
    const Value kept = Value::object(static_cast<platform::Object*>(child));
    delete child;
    // The Value does not keep the object alive: after the delete it reads null instead of pointing
    // at freed memory.
    EXPECT_EQ(kept.object(), nullptr);
}

}  // namespace
