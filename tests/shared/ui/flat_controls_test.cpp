/*
 * Builds flat panels, page controls and the maximise button as real widgets and checks them
 * through getters, grabbed pixels and mapped geometry. The colour scheme is shared state reached
 * through StyleObject(), so tests that change it hold a SchemeRestored. The page control tests
 * share a fixture that installs a fake context, whose list of exits shows when an edit was
 * committed before a page change. The maximise test runs a modal window, so it queues the code
 * that inspects and closes that window before it clicks.
 */
#include <QApplication>
#include <QKeyEvent>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "tests/shared/ui/find_child.h"

#include "shared/ui/context/messages.h"
#include "shared/ui/flat_buttons/flat_butt.h"
#include "shared/ui/flat_controls/flat_page_control.h"
#include "shared/ui/flat_controls/flat_panel.h"
#include "shared/ui/flat_controls/host_form.h"
#include "shared/ui/sidebar/image_list.h"
#include "tests/shared/ui/fake_context.h"
#include "tests/shared/ui/harness/screenshot.h"

namespace qv::ui {
namespace {

// Puts the common scheme back when a test leaves its scope, early returns included. It sets
// btCommon whatever was active before, so a test must not count on another scheme surviving it.
class SchemeRestored {
 public:
  ~SchemeRestored() { StyleObject().SetBasicStyle(TQvBasicStyles::btCommon); }
};

TEST(FlatPanel, LevelsTakeTheSchemesFrameColours) {
  SchemeRestored restored;
  struct Case {
    TQvFlatPanelLevel level;
    TQvStyleColor color;
  };
  const Case cases[] = {
      {TQvFlatPanelLevel::pl_1st, TQvStyleColor::FrameColorBackground1},
      {TQvFlatPanelLevel::pl_2nd, TQvStyleColor::FrameColorBackground2},
      {TQvFlatPanelLevel::pl_3rd, TQvStyleColor::FrameColorBackground3},
      {TQvFlatPanelLevel::pl_4th, TQvStyleColor::FrameColorBackground4},
      {TQvFlatPanelLevel::pl_5th, TQvStyleColor::FrameColorBackground5},
  };
  // Two schemes are tried, and the expected colour is read from the style object after the switch,
  // so a panel that kept the first scheme's colour would fail in the second round.
  for (const TQvBasicStyles scheme : {TQvBasicStyles::btCommon, TQvBasicStyles::btBlackWhite}) {
    StyleObject().SetBasicStyle(scheme);
    for (const Case& c : cases) {
      // A new panel for each level: SetLevel alone must fetch the colour, as ApplyStyle is not
      // called here.
      TFlatPanel panel;
      panel.SetLevel(c.level);
      // The level is streamed as a number so that a failure tells which row it came from.
      EXPECT_EQ(panel.Color(), StyleObject().Color(c.color)) << int(c.level);
    }
    TFlatPanel custom;
    custom.SetLevel(TQvFlatPanelLevel::pl_custom);
    custom.SetColor(0x123456);
    // Restyling must leave a custom panel's colour alone; the levels above would take theirs from
    // the scheme.
    custom.ApplyStyle();
    EXPECT_EQ(custom.Color(), 0x123456u);
    TFlatPanel white;
    // This level is white in both schemes, so the expected value is a constant and not a scheme
    // colour.
    white.SetLevel(TQvFlatPanelLevel::pl_new_ks_look_feel);
    white.ApplyStyle();
    EXPECT_EQ(white.Color(), 0xFFFFFFu);
  }
}

TEST(FlatPanel, ApplyStyleFollowsANewSchemeAndTellsTheChildren) {
  SchemeRestored restored;
  // A child that counts the restyle messages it is sent.
  class Child : public QWidget {
   public:
    using QWidget::QWidget;
    int told = 0;

   protected:
    // Returns true for the style message so that it counts as handled, and hands other events to
    // QWidget, which still needs them.
    bool event(QEvent* event) override {
      if (event->type() == QEvent::Type(kFlatPanelStyleMessage)) return ++told, true;
      return QWidget::event(event);
    }
  };
  TFlatPanel panel;
  panel.SetLevel(TQvFlatPanelLevel::pl_2nd);
  // Created after SetLevel, so the count covers what is sent from here on. The panel owns the
  // child.
  auto* child = new Child(&panel);
  // Changing a scheme colour does not reach existing panels by itself: the panel keeps its old
  // colour until ApplyStyle runs.
  StyleObject().SetFrameColorBackground2(0x010203);
  EXPECT_NE(panel.Color(), 0x010203u);
  panel.ApplyStyle();
  EXPECT_EQ(panel.Color(), 0x010203u);
  // Exactly one message: the colour change sent none and ApplyStyle sent one.
  EXPECT_EQ(child->told, 1);
}

TEST(FlatPanel, TabPanelHasASingleBorderOpenAtTheTop) {
  TFlatPanel panel;
  panel.resize(100, 50);
  panel.SetTabPanel(true);
  EXPECT_EQ(panel.BorderWidth(), 6);
  EXPECT_EQ(panel.BorderStyle(), TPanelBorderStyle::bsSingle);
  // The picture is 100 by 50, so its last column is 99 and its last row 49. Both top corners
  // belong to the side borders, while (50, 0) lies between them and shows the fill because the top
  // is open. After the switch back that same pixel must be border.
  const QImage picture = panel.grab().toImage();
  const QColor border = ToQColor(StyleObject().FrameColorBorder());
  const QColor fill = ToQColor(panel.Color());
  EXPECT_EQ(picture.pixelColor(0, 0), border);
  EXPECT_EQ(picture.pixelColor(99, 0), border);
  EXPECT_EQ(picture.pixelColor(50, 0), fill);
  EXPECT_EQ(picture.pixelColor(0, 25), border);
  EXPECT_EQ(picture.pixelColor(50, 49), border);
  // Switching it off keeps both.
  panel.SetTabPanel(false);
  EXPECT_EQ(panel.BorderWidth(), 6);
  EXPECT_EQ(panel.BorderStyle(), TPanelBorderStyle::bsSingle);
  EXPECT_EQ(panel.grab().toImage().pixelColor(50, 0), border);
}

TEST(FlatPanel, TransparentButtonOnAPageShowsThePageControlsColour) {
  TFlatPageControl pages;
  auto* page = new QWidget;
  pages.addTab(page, "One");
  // The button's parent is a plain page that sets no colour, so what shows through must come from
  // the page control further up. It is created before show(), which makes it visible along with
  // its parents.
  auto* button = new TFlatButt(page);
  button->SetFlatStyle(TFlatButtStyle::bsDarkTransparent);
  pages.resize(200, 100);
  pages.show();
  EXPECT_EQ(button->grab().toImage().pixelColor(5, 3), ToQColor(pages.PageControlColor()));
}

// A page control with `pages` plain pages.
// The right edge of a widget, in the page control's coordinates.
int RightOf(const QWidget& widget) { return widget.mapTo(widget.window(), QPoint(widget.width(), 0)).x(); }

// The context is declared before the control, so it is in place when the control is built and is
// destroyed after it.
class PageControlTest : public testing::Test {
 protected:
  // Titles count from 1 but indexes from 0, so "Page 2" is index 1. The width of 300 is what the
  // button position tests calculate with.
  void Build(int pages) {
    for (int i = 0; i < pages; ++i) control_.addTab(new QWidget, QString("Page %1").arg(i + 1));
    control_.resize(300, 200);
    control_.show();
  }
  // Sends the key to the active page; answers whether someone took it.
  bool Key(int key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    // The plain page ignores keys, so Qt offers the event to its parents in turn until one accepts
    // it. If none does, the event ends up ignored and the answer is false.
    QApplication::sendEvent(control_.currentWidget(), &press);
    return press.isAccepted();
  }

  test::ContextInstalled installed_;
  TFlatPageControl control_;
};

TEST_F(PageControlTest, CtrlDigitPicksAPageWhenThereIsOne) {
  Build(2);
  struct Case {
    int key;
    Qt::KeyboardModifiers modifiers;
    bool handled;
    int page;
  };
  // The rows run in order on one control, so the expected page depends on the rows before. It
  // starts at 0, goes to 1, stays there because a third page does not exist, and returns to 0. The
  // last three rows are not handled. That makes two real changes, which is the number of commits
  // expected below.
  const Case cases[] = {
      {Qt::Key_2, Qt::ControlModifier, true, 1},
      {Qt::Key_3, Qt::ControlModifier, true, 1},  // handled, nothing changes
      {Qt::Key_1, Qt::ControlModifier, true, 0},
      {Qt::Key_0, Qt::ControlModifier, false, 0},
      {Qt::Key_2, Qt::ControlModifier | Qt::AltModifier, false, 0},
      {Qt::Key_2, Qt::NoModifier, false, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Key(c.key, c.modifiers), c.handled) << c.key;
    EXPECT_EQ(control_.currentIndex(), c.page) << c.key;
  }
  // Each change committed the form's edit first.
  EXPECT_EQ(installed_.context->exited.size(), 2u);
}

TEST_F(PageControlTest, AnEditThatCannotBeCommittedKeepsThePage) {
  Build(2);
  // With the commit failing, the key still counts as taken, but the page must not change and leave
  // the edit behind.
  installed_.context->fail_exit = true;
  EXPECT_TRUE(Key(Qt::Key_2));
  EXPECT_EQ(control_.currentIndex(), 0);
}

TEST_F(PageControlTest, WithoutTheCardFrameCtrlDigitIsTakenButChangesNothing) {
  Build(2);
  control_.SetNoBorder(true);
  EXPECT_TRUE(Key(Qt::Key_2));
  EXPECT_EQ(control_.currentIndex(), 0);
}

TEST_F(PageControlTest, MaxButtonFollowsItsImageIndex) {
  TCustomImageList images(16, 16);
  control_.SetImages(&images);
  Build(1);
  // The button exists only while an image index is set, so callers must expect null before that
  // and again after -1.
  EXPECT_EQ(control_.MaxButton(), nullptr);
  control_.SetMaxButtonImageIndex(2);
  // A second index must update the existing button and not add another, hence the search for
  // exactly one. The image list is empty, so the index is stored without a picture to match it.
  control_.SetMaxButtonImageIndex(3);
  const QList<TMaxButton*> buttons = test::FindAll<TMaxButton>(control_);
  ASSERT_EQ(buttons.size(), 1);
  EXPECT_EQ(buttons[0], control_.MaxButton());
  EXPECT_EQ(buttons[0]->ImageIndex(), 3);
  EXPECT_EQ(buttons[0]->ImageList(), &images);
  EXPECT_FALSE(buttons[0]->isEnabled());
  EXPECT_EQ(buttons[0]->Hint(), "Maximize Content");
  EXPECT_EQ(buttons[0]->WindowCaption(), "Nimbrel Content");
  EXPECT_EQ(buttons[0]->height(), 18);
  // RightOf gives x plus width, one past the last pixel, so a gap of 2 reads 298 at width 300 and
  // 398 after the resize.
  EXPECT_EQ(RightOf(*buttons[0]), 300 - 2);
  control_.resize(400, 200);
  EXPECT_EQ(RightOf(*buttons[0]), 400 - 2);
  control_.SetMaxButtonImageIndex(-1);
  EXPECT_EQ(control_.MaxButton(), nullptr);
  EXPECT_TRUE(test::FindAll<TMaxButton>(control_).isEmpty());
}

TEST_F(PageControlTest, CloseButtonPropertiesAndMaxButtonBesideIt) {
  Build(1);
  EXPECT_EQ(control_.CloseButtonImageIndex(), -1);
  // Image index and hint are dropped while the close button is not shown. They must be set after
  // SetShowCloseButton(true), which is why both are set again below.
  control_.SetCloseButtonImageIndex(4);
  control_.SetCloseButtonHint("Close");
  EXPECT_EQ(control_.CloseButtonImageIndex(), -1);
  EXPECT_TRUE(control_.CloseButtonHint().isEmpty());
  control_.SetShowCloseButton(true);
  control_.SetCloseButtonImageIndex(4);
  control_.SetCloseButtonHint("Close");
  EXPECT_EQ(control_.CloseButtonImageIndex(), 4);
  EXPECT_EQ(control_.CloseButtonHint(), "Close");
  control_.SetMaxButtonImageIndex(0);
  // Left of the close button (at 300 - 16 - 2), two pixels apart.
  EXPECT_EQ(RightOf(*control_.MaxButton()), 300 - 16 - 2 - 2);
}

// Six tabs fill the strip: the buttons sit beside them, never over them,
// and the close button closes the active page's tab.
TEST_F(PageControlTest, ButtonsSitBesideTheTabsAndCloseClosesTheActiveTab) {
  Build(6);
  for (int i = 0; i < 6; ++i) control_.setTabText(i, QString("Design Steps %1").arg(i + 1));
  control_.resize(420, 160);
  control_.SetShowCloseButton(true);
  control_.SetCloseButtonHint("Close");
  control_.SetMaxButtonImageIndex(0);
  control_.show();
  // Lets pending layout work finish, so that the rectangles read below are final.
  QApplication::processEvents();
  auto* close = control_.findChild<QToolButton*>("CloseButton");
  ASSERT_NE(close, nullptr);
  // The widgets have different parents, so their rectangles are all mapped to the page control
  // before they are compared.
  const QRect tabs(control_.tabBar()->mapTo(&control_, QPoint()), control_.tabBar()->size());
  const QRect close_rect(close->mapTo(&control_, QPoint()), close->size());
  const QRect max_rect(control_.MaxButton()->mapTo(&control_, QPoint()), control_.MaxButton()->size());
  EXPECT_FALSE(tabs.intersects(close_rect)) << "tab bar right " << tabs.right() << ", close left " << close_rect.left();
  EXPECT_FALSE(tabs.intersects(max_rect));
  // QRect::right() is the last pixel inside, so 1 is added to get the edge and 2 for the gap. The
  // close button's own edge is then 418 at width 420.
  EXPECT_EQ(max_rect.right() + 1 + 2, close_rect.left());
  EXPECT_EQ(close_rect.right() + 1, 420 - 2);
  EXPECT_TRUE(close->isVisible());
  EXPECT_FALSE(test::SaveScreenshot(control_, "page_control_six_tabs").isEmpty());

  // This switch and the click together record a single commit.
  control_.setCurrentIndex(2);
  QTest::mouseClick(close, Qt::LeftButton);
  // Closing hides the tab and moves to another page. The page is not removed, so the indexes of
  // the others stay valid.
  EXPECT_FALSE(control_.isTabVisible(2));
  EXPECT_NE(control_.currentIndex(), 2);
  EXPECT_EQ(control_.count(), 6) << "the page itself stays";
  EXPECT_EQ(installed_.context->exited.size(), 1u) << "the edit is committed first";
}

TEST(FlatPageControl, ColoursByNestingAndBorder) {
  const TQvStyleObject& s = StyleObject();
  struct Case {
    bool inside;
    bool no_border;
    TColor tabs;
    TColor control;
  };
  // A nested control takes the active tab colour for its strip, where an outer one takes the tab
  // background. Without a border the page area has the same colour as the strip, so the last two
  // columns agree in rows two and four.
  const Case cases[] = {
      {false, false, s.TabColorBackground(), s.TabColorActiveEar()},
      {false, true, s.TabColorBackground(), s.TabColorBackground()},
      {true, false, s.TabColorActiveEar(), s.FrameColorBackground1()},
      {true, true, s.TabColorActiveEar(), s.TabColorActiveEar()},
  };
  for (const Case& c : cases) {
    TFlatPageControl control;
    control.SetInsidePageControl(c.inside);
    control.SetNoBorder(c.no_border);
    EXPECT_EQ(control.Colors().unselected_tab, c.tabs) << c.inside << c.no_border;
    EXPECT_EQ(control.Colors().background, c.tabs);
    EXPECT_EQ(control.Colors().control, c.control) << c.inside << c.no_border;
    EXPECT_EQ(control.Colors().frame, s.TabColorActiveBorder());
    EXPECT_EQ(control.Colors().hot_track, s.TabColorTextHot());
  }
  // A custom level keeps its colours.
  TFlatPageControl custom;
  custom.SetLevel(TQvFlatTabControlLevel::tcl_custom);
  // At another level this would turn the control colour into the tab background; the custom level
  // keeps the colour it had with a border.
  custom.SetNoBorder(true);
  EXPECT_EQ(custom.Colors().control, s.TabColorActiveEar());
}

// A panel that moves itself and records where to.
class MovablePanel : public TFlatPanel, public IMaximizablePanel {
 public:
  using TFlatPanel::TFlatPanel;
  // Does not move anything: it records the name of the parent asked for, so the test can see which
  // calls the button makes.
  void MoveToParent(QWidget* parent) override { moves.push_back(parent ? parent->objectName() : QString("(none)")); }
  std::vector<QString> moves;
};

TEST(MaxButton, ShowsThePanelInAMaximisedWindowAndPutsItBack) {
  QWidget page;
  auto* layout = new QVBoxLayout(&page);
  // Takes index 0 so that the panel sits at 1. Putting the panel back at the wrong end of the
  // layout would then show.
  layout->addWidget(new QWidget);
  auto* panel = new TFlatPanel;
  layout->addWidget(panel);
  page.show();
  TMaxButton button(&page);
  button.SetWindowCaption("Test details");
  button.Click();  // no panel: nothing
  button.SetPanel(panel);
  QWidget* host_parent = nullptr;
  QString title;
  bool maximised = false;
  // Click() does not return until the modal window closes, so the inspection is queued first and
  // runs inside that window's event loop. It copies what it needs and then ends the window with
  // done().
  QMetaObject::invokeMethod(
      qApp,
      [&] {
        auto* host = dynamic_cast<TfrmHost*>(QApplication::activeModalWidget());
        if (host == nullptr) return;
        // Set only if the panel really sits in the host's main panel at this moment. Later the
        // pointer is compared with null and not followed.
        host_parent = panel->parentWidget() == host->pnlMain ? host->pnlMain : nullptr;
        title = host->windowTitle();
        maximised = host->windowState().testFlag(Qt::WindowMaximized);
        host->done(0);
      },
      Qt::QueuedConnection);
  button.Click();
  EXPECT_NE(host_parent, nullptr);
  EXPECT_EQ(title, "Test details");
  EXPECT_TRUE(maximised);
  EXPECT_EQ(panel->parentWidget(), &page);
  EXPECT_EQ(layout->indexOf(panel), 1);
  EXPECT_TRUE(panel->isVisible());

  MovablePanel movable;
  button.SetPanel(&movable);
  // The panel records its own moves, so this time the queued code just has to close the window.
  QMetaObject::invokeMethod(
      qApp, [] { if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) modal->done(0); },
      Qt::QueuedConnection);
  button.Click();
  ASSERT_EQ(movable.moves.size(), 2u);
  EXPECT_EQ(movable.moves[0], "pnlMain");
  EXPECT_EQ(movable.moves[1], "(none)");  // it had no parent
}

}  // namespace
}  // namespace qv::ui
