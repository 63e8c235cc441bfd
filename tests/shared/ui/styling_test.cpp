/*
 * Checks two passes over a widget tree: one that restyles controls and one that replaces words in
 * their visible texts. Each test builds its widgets under one root on the stack, sets fonts,
 * colours or texts that differ from the expected result, runs the pass on the root and reads the
 * children back. Qt parent ownership frees the children with their root. Controls that must stay
 * unchanged stand beside the others, so a pass that reaches too far fails as well.
 */
#include "shared/ui/form/styling.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QSplitter>
#include <QTableWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "shared/ui/form/replace_in_components.h"
#include "shared/ui/sidebar/side_bar.h"
#include "shared/ui/style/style_object.h"

namespace qv::ui {
namespace {

// Counts its ApplyStyle calls, so a test can tell a control that was missed (0) from one that was
// styled twice (2).
class FlatPanel : public QWidget, public IFlatControl {
 public:
  using QWidget::QWidget;
  void ApplyStyle() override { ++applied; }
  int applied = 0;
};

// A thick splitter handle takes the parent's Window colour, a thin one a fixed grey. Among the
// horizontal cases the change falls between 2 and 3: width 3 gives the parent's (10, 120, 30),
// width 2 gives (0xA3, 0xA9, 0xB1).
TEST(StyleComponentTree, SplittersTakeTheirColourByThickness) {
  struct Case {
    Qt::Orientation orientation;
    int thickness;
    bool parent_colour;
  };
  const Case cases[] = {
      {Qt::Horizontal, 3, true},  {Qt::Horizontal, 2, false}, {Qt::Vertical, 4, true},
      {Qt::Vertical, 1, false},   {Qt::Horizontal, 0, false},
  };
  const QColor parent_colour(10, 120, 30);
  for (const Case& c : cases) {
    QWidget parent;
    QPalette colours = parent.palette();
    colours.setColor(QPalette::Window, parent_colour);
    parent.setPalette(colours);
    auto* splitter = new QSplitter(c.orientation, &parent);
    // Two widgets are needed to get a handle between them: Qt keeps handle(0) hidden, so handle(1)
    // is the one to look at.
    splitter->addWidget(new QWidget);
    splitter->addWidget(new QWidget);
    splitter->setHandleWidth(c.thickness);
    StyleComponentTree(&parent);
    const QColor expected = c.parent_colour ? parent_colour : QColor(0xA3, 0xA9, 0xB1);
    EXPECT_EQ(splitter->handle(1)->palette().color(QPalette::Window), expected)
        << c.orientation << " " << c.thickness;

    // Styling again after the parent's colour changed follows the parent.
    colours.setColor(QPalette::Window, Qt::yellow);
    parent.setPalette(colours);
    // The first pass has already coloured the handle, so the second must overwrite that colour.
    // The thin cases stay grey even under a yellow parent.
    StyleComponentTree(&parent);
    EXPECT_EQ(splitter->handle(1)->palette().color(QPalette::Window),
              c.parent_colour ? QColor(Qt::yellow) : QColor(0xA3, 0xA9, 0xB1));
  }
}

// The label sits three levels down (root, flat, nested_flat, label), so its font changes only if
// the pass goes on below flat controls too.
TEST(StyleComponentTree, FlatControlsLabelsAndSideBarsThroughTheWholeTree) {
  QWidget root;
  auto* flat = new FlatPanel(&root);
  auto* nested_flat = new FlatPanel(flat);
  auto* label = new QLabel("Name", nested_flat);
  auto* edit = new QLineEdit(&root);
  auto* bar = new TNBSideBar(&root);
  auto* menu = new QMenu(&root);
  QFont courier("Courier");
  courier.setPointSize(20);
  // Fonts set on the widgets themselves do not follow the parent's, so Arial afterwards can only
  // come from the pass.
  for (QWidget* w : std::initializer_list<QWidget*>{label, edit, menu}) w->setFont(courier);
  bar->SetItemFont(TQvFont{.name = "Courier", .size = 20});

  StyleComponentTree(&root);
  EXPECT_EQ(flat->applied, 1);
  EXPECT_EQ(nested_flat->applied, 1);
  EXPECT_EQ(label->font().family(), "Arial");
  EXPECT_EQ(label->font().pointSize(), GetUIFontSize());
  EXPECT_EQ(bar->ItemFont().name, "Arial");
  EXPECT_EQ(bar->ItemFont().size, GetUIFontSize());
  EXPECT_EQ(menu->font().family(), "Arial");
  // Other controls keep their font.
  EXPECT_EQ(edit->font().family(), "Courier");
}

class ReplaceInComponentsTest : public testing::Test {
 protected:
  shared::TQvReplaceTitleObject replacer_{{"Orvalis"}, {"Acme"}};
};

// Only the whole word is replaced: "Orvalis:" becomes "Acme:" because punctuation ends the word,
// while "OrvalisX" stays as it is.
TEST_F(ReplaceInComponentsTest, TextsOfEveryKindOfControl) {
  QWidget window;
  window.setWindowTitle("Orvalis settings");
  window.setToolTip("About Orvalis");
  auto* label = new QLabel("Orvalis user", &window);
  auto* edit = new QLineEdit("Orvalis", &window);
  auto* glued = new QLabel("OrvalisX", &window);
  auto* tree = new QTreeWidget(&window);
  tree->setColumnCount(2);
  // With sorting on, a changed text can move its row while the items are being walked. The test
  // therefore also checks that sorting and updates are on again after the pass.
  tree->setSortingEnabled(true);
  auto* top = new QTreeWidgetItem(tree, QStringList{"Orvalis tests", "Orvalis: one"});
  new QTreeWidgetItem(top, QStringList{"In Orvalis"});
  auto* list = new QListWidget(&window);
  list->addItem("Orvalis list");
  auto* table = new QTableWidget(2, 2, &window);
  // Column 1 and row 0 get no header item, and Qt returns null for those, so the pass has to cope
  // with gaps in both headers.
  table->setHorizontalHeaderItem(0, new QTableWidgetItem("Orvalis column"));
  table->setVerticalHeaderItem(1, new QTableWidgetItem("Orvalis row"));
  table->setItem(0, 0, new QTableWidgetItem("Orvalis cell"));
  auto* bar = new TNBSideBar(&window);
  bar->AddGroup("Orvalis group").AddItem("Orvalis item");

  ReplaceInComponents(replacer_, &window);
  EXPECT_EQ(window.windowTitle(), "Acme settings");
  EXPECT_EQ(window.toolTip(), "About Acme");
  EXPECT_EQ(label->text(), "Acme user");
  EXPECT_EQ(edit->text(), "Acme");
  EXPECT_EQ(glued->text(), "OrvalisX");
  EXPECT_EQ(top->text(0), "Acme tests");
  EXPECT_EQ(top->text(1), "Acme: one");
  EXPECT_EQ(top->child(0)->text(0), "In Acme");
  EXPECT_TRUE(tree->isSortingEnabled());
  EXPECT_TRUE(tree->updatesEnabled());
  EXPECT_EQ(list->item(0)->text(), "Acme list");
  EXPECT_EQ(table->horizontalHeaderItem(0)->text(), "Acme column");
  EXPECT_EQ(table->verticalHeaderItem(1)->text(), "Acme row");
  EXPECT_EQ(table->item(0, 0)->text(), "Orvalis cell");  // only the fixed cells
  EXPECT_EQ(bar->Group(0).caption, "Acme group");
  EXPECT_EQ(bar->Group(0).Item(0).caption, "Acme item");
}

TEST_F(ReplaceInComponentsTest, EmptyReplacerTouchesNothing) {
  QLabel label("Orvalis");
  ReplaceInComponents(shared::TitleReplacer(), &label);
  EXPECT_EQ(label.text(), "Orvalis");
  // The same label changes once a replacer with a pair is used, which shows that its text could
  // have been replaced before. The label's text goes by the property name "Caption".
  ReplaceInProperty(replacer_, &label, "Caption");
  EXPECT_EQ(label.text(), "Acme");
}

}  // namespace
}  // namespace qv::ui
