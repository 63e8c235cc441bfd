/*
 * Drives the side bar through mouse clicks, wheel events, digit messages and grabbed pixels.
 * Within the fixture, Build comes before Click, because it creates the groups and shows the
 * widget; its callbacks log into members that the test reads afterwards. A click that is taken
 * runs in a fixed order: the context ends the pending edit, the bar asks whether the focus may
 * change, and the item's own handler runs. If either of the first two steps fails, the confirmed
 * item is selected again and the handler is not called.
 */
#include "shared/ui/sidebar/side_bar.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include "shared/ui/context/messages.h"
#include "tests/shared/ui/error_path.h"
#include "tests/shared/ui/harness/screenshot.h"
#include "tests/shared/ui/fake_context.h"

namespace qv::ui {
namespace {

// The default size matches the 32 by 32 image lists of the image fixture. A caller passes another
// size to match a smaller list, or to be unlike the list on purpose.
QPixmap Solid(const QColor& color, int size = 32) {
  QPixmap pixmap(size, size);
  pixmap.fill(color);
  return pixmap;
}

// A side bar with a first group of `items` items and a second group of two;
// records the clicks it takes and the questions it asks.
class SideBarTest : public testing::Test {
 protected:
  void Build(int items) {
    // The height grows with the item count: five items give 60 + 5 * 70 = 410 pixels. A test that
    // wants items out of sight shrinks the bar after Build.
    bar_.resize(120, 60 + items * 70);
    TSideGroup& first = bar_.AddGroup("Modules");
    for (int i = 0; i < items; ++i) {
      TSideBarItem& item = first.AddItem(QString("Item %1").arg(i + 1), 0);
      // Logs the index of the item the bar passes in, not the loop counter, so a call with the
      // wrong item shows up in actions_.
      item.on_click = [this](TSideBarItem& clicked) { actions_.push_back(clicked.Index()); };
    }
    bar_.AddGroup("Other").AddItem("Other item", 0);
    bar_.OnCanChangeFocus = [this](TNBSideBar&, bool& can_change) {
      // Counted before the answer is given, so a refused change counts too. allow_ is read at each
      // call, which lets a test change its mind between two clicks.
      ++asked_;
      can_change = allow_;
    };
    bar_.show();
  }

  void Click(int index) {
    // Looked up afresh for each click, since scrolling moves the items. The item has to be in view
    // for the click to reach it.
    const QRect rect = bar_.ItemRect(bar_.Group(0).Item(index));
    QTest::mouseClick(&bar_, Qt::LeftButton, Qt::NoModifier, rect.center());
  }

  // Gives -1 when nothing is selected, so callers need no null check.
  int SelectedIndex() const { return bar_.SelectedItem() ? bar_.SelectedItem()->Index() : -1; }

  // Declared before bar_ so that it is constructed first and destroyed last: the bar's clicks call
  // into this context and must not outlive it.
  test::ContextInstalled installed_;
  TNBSideBar bar_;
  std::vector<int> actions_;
  int asked_ = 0;
  bool allow_ = true;
};

// Digits count from one and '0' means the tenth item: with ten items '9' gives index 8 and '0'
// gives 9, while with five items '6' and '0' match nothing. The message returns true even when no
// item matches.
TEST_F(SideBarTest, DigitMessageSelectsAndClicksAnItemOfTheFirstGroup) {
  struct Case {
    int items;
    char digit;
    int expected;  // selected index, -1 for none
  };
  const Case cases[] = {
      {5, '1', 0}, {5, '5', 4}, {5, '6', -1}, {5, '0', -1}, {10, '9', 8}, {10, '0', 9}, {5, 'A', -1},
  };
  for (const Case& c : cases) {
    // Each case needs a new bar, because a selection left by the case before would make a repeated
    // digit do nothing.
    TNBSideBar bar;
    std::vector<int> actions;
    TSideGroup& group = bar.AddGroup("Modules");
    for (int i = 0; i < c.items; ++i)
      group.AddItem(QString::number(i)).on_click = [&actions](TSideBarItem& item) { actions.push_back(item.Index()); };
    EXPECT_TRUE(SendUIMessage(&bar, kSideBarDigitMessage, WPARAM(c.digit), 0));
    const int selected = bar.SelectedItem() ? bar.SelectedItem()->Index() : -1;
    EXPECT_EQ(selected, c.expected) << c.items << " items, digit " << c.digit;
    EXPECT_EQ(actions, c.expected < 0 ? std::vector<int>{} : std::vector<int>{c.expected}) << c.digit;
  }
}

TEST_F(SideBarTest, PostedDigitWaitsForTheEventLoopSentOneActsAtOnce) {
  Build(5);
  PostUIMessage(&bar_, kSideBarDigitMessage, '2', 0);
  EXPECT_EQ(bar_.SelectedItem(), nullptr);
  // Limited to this widget and this message type, so other events waiting in the queue cannot
  // affect the result.
  QCoreApplication::sendPostedEvents(&bar_, kSideBarDigitMessage);
  EXPECT_EQ(SelectedIndex(), 1);
  EXPECT_EQ(actions_, std::vector<int>{1});

  // The item that is already selected is neither selected nor clicked again.
  SendUIMessage(&bar_, kSideBarDigitMessage, '2', 0);
  EXPECT_EQ(actions_, std::vector<int>{1});
  EXPECT_EQ(asked_, 1);
}

TEST_F(SideBarTest, ClickCommitsTheEditAsksAndConfirms) {
  Build(5);
  Click(2);
  EXPECT_EQ(SelectedIndex(), 2);
  EXPECT_EQ(bar_.ConfirmedItem(), bar_.SelectedItem());
  EXPECT_EQ(actions_, std::vector<int>{2});
  EXPECT_EQ(asked_, 1);
  // The edit was ended once, with a null widget instead of a particular control.
  EXPECT_EQ(installed_.context->exited, std::vector<QWidget*>{nullptr});

  // A second click on the confirmed item does nothing at all.
  Click(2);
  EXPECT_EQ(actions_, std::vector<int>{2});
  EXPECT_EQ(asked_, 1);
  EXPECT_EQ(installed_.context->exited.size(), 1u);

  Click(4);
  EXPECT_EQ(actions_, (std::vector<int>{2, 4}));
  EXPECT_EQ(bar_.ConfirmedItem(), &bar_.Group(0).Item(4));
}

TEST_F(SideBarTest, RefusedChangeSelectsTheConfirmedItemAgain) {
  Build(5);
  Click(1);
  allow_ = false;
  // Set by hand so that the refusal has a hot item to clear.
  bar_.SetHotItem(&bar_.Group(0).Item(3));
  Click(3);
  // One question for the accepted click on item 1 and one for the refused click on item 3.
  EXPECT_EQ(asked_, 2);
  EXPECT_EQ(SelectedIndex(), 1);
  EXPECT_EQ(bar_.ConfirmedItem(), &bar_.Group(0).Item(1));
  EXPECT_EQ(bar_.HotItem(), nullptr);
  EXPECT_EQ(actions_, std::vector<int>{1});
}

TEST_F(SideBarTest, FailedCommitRevertsAndRaises) {
  Build(5);
  Click(0);
  installed_.context->fail_exit = true;
  // Selecting from code does not confirm: item 2 is now selected while item 0 is still the
  // confirmed one, which is where the failure has to lead back.
  bar_.SetSelectedItem(&bar_.Group(0).Item(2));
  EXPECT_THROW(bar_.ClickSelectedItem(), std::runtime_error);
  EXPECT_EQ(SelectedIndex(), 0);
  EXPECT_EQ(asked_, 1);  // the question comes after the commit
  EXPECT_EQ(actions_, std::vector<int>{0});

  // By the mouse and by the digit message the failure never leaves the
  // event handler: the application's error path reports it.
  test::ErrorsReported errors;
  Click(3);
  EXPECT_EQ(SelectedIndex(), 0);
  EXPECT_EQ(bar_.ConfirmedItem(), &bar_.Group(0).Item(0));
  // '4' means index 3, the item the mouse has just failed to take. The revert left item 0
  // selected, so this is a new attempt with a second report.
  SendUIMessage(&bar_, kSideBarDigitMessage, '4', 0);
  EXPECT_EQ(SelectedIndex(), 0);
  EXPECT_EQ(errors.messages, (std::vector<QString>{"the edit cannot be ended", "the edit cannot be ended"}));
  EXPECT_EQ(actions_, std::vector<int>{0});
}

TEST_F(SideBarTest, ItemsBeyondTheBarsHeightScrollIntoViewAndNeverCoverTheHeaders) {
  Build(12);
  // Build made the bar 60 + 12 * 70 = 900 pixels high; at 260 the last items no longer fit.
  bar_.resize(120, 260);
  const QRect area = bar_.ItemArea();
  const QRect lower_header = bar_.GroupHeaderRect(bar_.Group(1));
  // QRect::bottom() is the last row inside the rectangle, so one more is the first row below it:
  // the item area and the lower header meet without gap or overlap.
  EXPECT_EQ(area.bottom() + 1, lower_header.top());
  const TSideBarItem& last = bar_.Group(0).Item(11);
  EXPECT_FALSE(area.contains(bar_.ItemRect(last)));
  // The argument picks the arrow: true is the one that scrolls up, false the one that scrolls
  // down. At the top only the latter has anything to do.
  EXPECT_TRUE(bar_.ScrollButtonShown(false));
  EXPECT_FALSE(bar_.ScrollButtonShown(true));

  // The lower header looks as it does over an empty group.
  TNBSideBar empty;
  empty.resize(bar_.size());
  empty.AddGroup("Modules");
  empty.AddGroup("Other").AddItem("Other item", 0);
  const QImage full = bar_.grab().toImage().copy(lower_header);
  EXPECT_EQ(full, empty.grab().toImage().copy(lower_header));

  // The wheel and the arrow bring the last item in; a click takes it.
  QWheelEvent wheel(QPointF(area.center()), QPointF(bar_.mapToGlobal(area.center())), {}, QPoint(0, -120 * 20),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(&bar_, &wheel);
  EXPECT_EQ(bar_.ScrollPosition(), bar_.MaxScrollPosition());
  EXPECT_TRUE(area.contains(bar_.ItemRect(last)));
  EXPECT_TRUE(bar_.ScrollButtonShown(true));
  EXPECT_FALSE(bar_.ScrollButtonShown(false));
  EXPECT_EQ(full, bar_.grab().toImage().copy(lower_header));
  Click(11);
  EXPECT_EQ(SelectedIndex(), 11);
  EXPECT_EQ(actions_, std::vector<int>{11});
  const int before = bar_.ScrollPosition();
  // The arrow moves the view without clicking an item, so actions_ stays as it was.
  QTest::mouseClick(&bar_, Qt::LeftButton, Qt::NoModifier, bar_.ScrollButtonRect(true).center());
  EXPECT_LT(bar_.ScrollPosition(), before);
  EXPECT_EQ(actions_, std::vector<int>{11});
  EXPECT_FALSE(test::SaveScreenshot(bar_, "side_bar_scrolled").isEmpty());
}

// For the mouse, a click is a repeat only when it hits the confirmed item; being selected is not
// enough.
TEST_F(SideBarTest, FirstClickConfirmsAgainstThePreviousSelection) {
  Build(5);
  bar_.SetSelectedItem(&bar_.Group(0).Item(0));
  EXPECT_EQ(bar_.ConfirmedItem(), nullptr);
  // The selected item was never confirmed, so a click on it is taken.
  Click(0);
  EXPECT_EQ(actions_, std::vector<int>{0});
  EXPECT_EQ(bar_.ConfirmedItem(), &bar_.Group(0).Item(0));
}

class SideBarImagesTest : public SideBarTest {
 protected:
  // The colour at the centre of an item's image.
  QColor ImageColour(int index) {
    const QImage picture = bar_.grab().toImage();
    const QRect rect = bar_.ItemRect(bar_.Group(0).Item(index));
    // Row 6 + 8 = 14 below the item's top lies within the image, away from the caption.
    return picture.pixelColor(rect.center().x(), rect.top() + 6 + 8);
  }

  // Members of the derived fixture are destroyed before bar_ in the base, so the bar still holds
  // these lists when they go and has to drop them itself.
  TCustomImageList unselected_{32, 32};
  TCustomImageList selected_{32, 32};
  TCustomImageList hover_{32, 32};
};

TEST_F(SideBarImagesTest, EachStateDrawsFromItsListOrTheFirstAssigned) {
  unselected_.Add(Solid(Qt::red));
  selected_.Add(Solid(Qt::green));
  hover_.Add(Solid(Qt::blue));
  Build(3);
  bar_.SetUnSelectedImages(&unselected_);
  bar_.SetSelectedImages(&selected_);
  bar_.SetHoverImages(&hover_);
  bar_.SetSelectedItem(&bar_.Group(0).Item(0));
  bar_.SetHotItem(&bar_.Group(0).Item(1));
  EXPECT_EQ(ImageColour(0), QColor(Qt::green));
  EXPECT_EQ(ImageColour(1), QColor(Qt::blue));
  EXPECT_EQ(ImageColour(2), QColor(Qt::red));

  bar_.SetUnSelectedImages(nullptr);
  bar_.SetHoverImages(nullptr);
  // Only the selected list is left, so the hot item and the plain one both turn green.
  EXPECT_EQ(ImageColour(1), QColor(Qt::green));
  EXPECT_EQ(ImageColour(2), QColor(Qt::green));
}

TEST_F(SideBarImagesTest, ItemsTakeTheSizeOfTheUnselectedImages) {
  Build(3);
  const int default_height = bar_.ItemRect(bar_.Group(0).Item(0)).height();
  // The list holds no picture: the item size comes from the list's dimensions alone. 48 instead of
  // the default 32 adds 16 pixels of height.
  TCustomImageList large(48, 48);
  bar_.SetUnSelectedImages(&large);
  EXPECT_EQ(bar_.ItemRect(bar_.Group(0).Item(0)).height(), default_height + 16);
  EXPECT_EQ(bar_.sizeHint().width(), 48 + 40);
  // Only the unselected images decide the size.
  TCustomImageList huge(64, 64);
  bar_.SetSelectedImages(&huge);
  bar_.SetHoverImages(&huge);
  EXPECT_EQ(bar_.ItemRect(bar_.Group(0).Item(0)).height(), default_height + 16);
  bar_.SetUnSelectedImages(nullptr);
  EXPECT_EQ(bar_.ItemRect(bar_.Group(0).Item(0)).height(), default_height);
}

TEST_F(SideBarImagesTest, ListDestroyedWhileAssignedIsLetGo) {
  Build(3);
  {
    // Assigned in two roles, so its destruction has to clear both pointers.
    TCustomImageList going(16, 16);
    going.Add(Solid(Qt::red, 16));
    bar_.SetUnSelectedImages(&going);
    bar_.SetHoverImages(&going);
  }
  EXPECT_EQ(bar_.UnSelectedImages(), nullptr);
  EXPECT_EQ(bar_.HoverImages(), nullptr);
  // A hot item makes the grab below ask for a hover image, the place where a stale list would be
  // used.
  bar_.SetHotItem(&bar_.Group(0).Item(1));
  EXPECT_FALSE(bar_.grab().isNull());
}

TEST_F(SideBarImagesTest, SelectedItemHasItsOwnBackground) {
  Build(3);
  bar_.SetSelectedItem(&bar_.Group(0).Item(1));
  const QImage picture = bar_.grab().toImage();
  const QRect selected = bar_.ItemRect(bar_.Group(0).Item(1));
  const QRect other = bar_.ItemRect(bar_.Group(0).Item(2));
  EXPECT_EQ(picture.pixelColor(selected.left() + 2, selected.top() + 2), QColor(0xD4, 0xD4, 0xD4));
  EXPECT_EQ(picture.pixelColor(other.left() + 2, other.top() + 2), bar_.palette().color(QPalette::Window));
}

// A picture drawn for a screen of twice the density keeps its device
// pixels in a list of logical size, and draws as sharp as it was made.
TEST(ImageList, PicturesForDenseScreensKeepTheirDevicePixels) {
  QImage made(32, 32, QImage::Format_ARGB32_Premultiplied);
  made.fill(Qt::white);
  // Single dots on the diagonal would blur under any rescaling, so equal images at the end prove
  // that none took place.
  for (int i = 0; i < 32; i += 2) made.setPixelColor(i, i, Qt::black);  // one-device-pixel detail
  QPixmap dense = QPixmap::fromImage(made);
  // 32 device pixels at ratio 2 make a logical size of 16, which is the size of the list.
  dense.setDevicePixelRatio(2.0);
  TCustomImageList list(16, 16);
  ASSERT_EQ(list.Add(dense), 0);
  QPixmap target(32, 32);
  target.setDevicePixelRatio(2.0);
  target.fill(Qt::transparent);
  QPainter painter(&target);
  list.Draw(painter, 0, 0, 0);
  // The painter has to finish before the pixmap is read.
  painter.end();
  EXPECT_EQ(target.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), made);
  // A picture of another size is still fitted to the list.
  ASSERT_EQ(list.Add(Solid(Qt::red, 24)), 1);
}

}  // namespace
}  // namespace qv::ui
