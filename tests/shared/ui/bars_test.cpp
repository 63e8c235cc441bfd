/*
 * Tests toolbar buttons, the actions that wrap them, and the bar manager that supplies colours and
 * closes menus, using real widgets. A button is configured first and then wrapped by Loaded, after
 * which clicks, shortcuts and enabled state pass through its action. Controls made by
 * CreateControl are clicked and painted to check what a user would meet. Help handler and active
 * window belong to the whole application, so tests that change them may have to put them back.
 */
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QMainWindow>
#include <QMenu>
#include <QStyleOptionToolButton>
#include <gtest/gtest.h>

#include "shared/ui/bars/action.h"
#include "shared/ui/bars/bar_fixes.h"
#include "shared/ui/bars/bar_manager.h"
#include "shared/ui/bars/enhanced_button.h"
#include "shared/ui/flat_buttons/help_context.h"
#include "shared/text/exception.h"
#include "tests/shared/ui/error_path.h"
#include "tests/shared/ui/find_child.h"

namespace qv::ui {
namespace {

// A form "frmMain" with a bar manager and one toolbar.
class BarTest : public testing::Test {
 protected:
  // form_ must stay the first member, because the manager and the bar are built with its address.
  // Its object name matters too: generated action names end in it.
  BarTest() : manager_(new TdxEnhancedBarManager(&form_)), bar_(new TdxBar(*manager_, &form_)) {
    form_.setObjectName("frmMain");
    form_.resize(400, 200);
  }
  // Makes a button whose handler records the sender it receives. Loaded is left to the caller,
  // since wrapping copies the button's state and must come after the properties are set. Without a
  // handler the button has nothing to run until a test supplies something.
  TdxBarEnhancedButton* Button(const char* name, bool with_handler = true) {
    auto* button = new TdxBarEnhancedButton(&form_, manager_);
    button->setObjectName(name);
    button->SetCaption(name);
    if (with_handler) button->OnClick = [this](QObject* sender) { senders_.push_back(sender); };
    return button;
  }

  QWidget form_;
  TdxEnhancedBarManager* manager_;
  TdxBar* bar_;
  std::vector<QObject*> senders_;
};

TEST_F(BarTest, WrappedActionsAreNamedAfterButtonAndFormAndMadeUnique) {
  TdxBarEnhancedButton* save = Button("btnSave");
  TdxBarEnhancedButton* again = Button("btnSave");
  TdxBarEnhancedButton* help1 = Button("btnHelp", false);
  TdxBarEnhancedButton* help2 = Button("btnHelp2", false);
  TdxBarEnhancedButton* idle = Button("btnIdle", false);  // neither handler nor help
  help1->SetShowHelp(true);
  help2->SetShowHelp(true);
  // The order decides the names: the first button to ask for a name gets it plain, and the next
  // one gets a 1 appended.
  for (TdxBarEnhancedButton* button : {save, again, help1, help2, idle}) button->Loaded();

  ASSERT_NE(save->Action(), nullptr);
  EXPECT_EQ(save->Action()->objectName(), "_dxact_btnSave_frmMain");
  EXPECT_EQ(again->Action()->objectName(), "_dxact_btnSave_frmMain1");
  // A button that only shows help gets a shared base name instead of one built from its own, so
  // "btnHelp2" also ends up with the suffix 1.
  EXPECT_EQ(help1->Action()->objectName(), "act_Help_frmMain");
  EXPECT_EQ(help2->Action()->objectName(), "act_Help_frmMain1");
  EXPECT_EQ(idle->Action(), nullptr);
  // One action list, made for the form, holds them in order.
  const QList<TActionList*> lists = test::FindAll<TActionList>(form_);
  ASSERT_EQ(lists.size(), 1);
  EXPECT_EQ(lists[0]->objectName(), "__dxActionList");
  // Four, not five: the idle button has nothing to run and gets no action.
  EXPECT_EQ(lists[0]->Actions().size(), 4u);
  // An explicit name, and a button already wrapped.
  TdxBarEnhancedButton* named = Button("btnNamed");
  named->WrapInAction("actPrint");
  EXPECT_EQ(named->Action()->objectName(), "actPrint");
  TdxAction* before = save->Action();
  // A second wrap changes nothing; the button keeps its action and the new name is ignored.
  save->WrapInAction("other");
  EXPECT_EQ(save->Action(), before);
}

TEST_F(BarTest, NoActionWithoutANameOrAForm) {
  TdxBarEnhancedButton* unnamed = Button("");
  unnamed->Loaded();
  EXPECT_EQ(unnamed->Action(), nullptr);
  QObject not_a_form;
  // This button has a name and a handler, so the missing form alone prevents the action.
  TdxBarEnhancedButton loose(&not_a_form);
  loose.setObjectName("btnLoose");
  loose.OnClick = [](QObject*) {};
  loose.Loaded();
  EXPECT_EQ(loose.Action(), nullptr);
}

TEST_F(BarTest, ActionTakesTheButtonsStateAndRunsItsHandlerWithTheButton) {
  TdxBarEnhancedButton* save = Button("btnSave");
  save->SetHint("Save the test");
  save->SetImageIndex(4);
  save->SetTag(9);
  save->SetHelpContext(77);
  save->SetShortCut(QKeySequence("Ctrl+S"));
  save->SetChecked(true);
  save->Loaded();
  TdxAction* action = save->Action();
  EXPECT_EQ(action->text(), "btnSave");
  EXPECT_EQ(action->toolTip(), "Save the test");
  EXPECT_EQ(action->image_index, 4);
  EXPECT_EQ(action->tag, 9);
  EXPECT_EQ(action->help_context, 77);
  EXPECT_EQ(action->shortcut(), QKeySequence("Ctrl+S"));
  EXPECT_TRUE(action->isChecked());
  EXPECT_FALSE(action->disable_if_no_handler);
  // Wrapping moved the handler into the action. Had it stayed on the button as well, one click
  // could run it twice.
  EXPECT_FALSE(save->OnClick);

  // The handler must receive the button as its sender even when the action starts it, since
  // handlers may look at who called them.
  action->trigger();
  EXPECT_EQ(senders_, std::vector<QObject*>{save});
  save->Click();  // through the action
  EXPECT_EQ(senders_, (std::vector<QObject*>{save, save}));

  // The shortcut fires anywhere on the form, as the user presses it.
  auto* field = new QLineEdit(&form_);
  form_.show();
  // Qt delivers a shortcut only within the active window, and the key press needs a focused widget
  // to go to.
  QApplication::setActiveWindow(&form_);
  field->setFocus();
  QTest::keyClick(field, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(senders_, (std::vector<QObject*>{save, save, save}));
}

// A command that fails reports through the application's error path; the
// bar, menu or shortcut that ran it never sees the exception.
TEST_F(BarTest, AFailingCommandIsReportedNotRaised) {
  TdxBarEnhancedButton* failing = Button("btnFail", false);
  failing->OnClick = [](QObject*) { throw shared::Exception("the command failed"); };
  failing->SetShortCut(QKeySequence("Ctrl+K"));
  failing->Loaded();
  TdxBarEnhancedButtonControl* control = failing->CreateControl(bar_);
  bar_->addWidget(control);
  form_.show();
  QApplication::setActiveWindow(&form_);
  // Created before both attempts so that it collects their messages. The mouse click and the
  // shortcut reach the command by different routes, and each has to report once.
  test::ErrorsReported errors;
  QTest::mouseClick(control, Qt::LeftButton);
  QTest::keyClick(&form_, Qt::Key_K, Qt::ControlModifier);
  EXPECT_EQ(errors.messages, (std::vector<QString>{"the command failed", "the command failed"}));
}

TEST_F(BarTest, DisabledDropDownButtonKeepsItsMenuButIgnoresClicks) {
  QMenu menu;
  menu.addAction("Export as HTML");
  TdxBarEnhancedButton* exporter = Button("btnExport");
  exporter->SetButtonStyle(TdxBarButtonStyle::bsDropDown);
  exporter->SetDropDownMenu(&menu);
  TdxBarEnhancedButtonControl* control = exporter->CreateControl(bar_);
  bar_->addWidget(control);
  form_.show();

  exporter->SetEnabled(false);
  // Two states are kept apart: RequestedEnabled is what the program asked for, and Enabled is what
  // the control shows. They differ here because the arrow has to keep opening the menu.
  EXPECT_FALSE(exporter->RequestedEnabled());
  EXPECT_TRUE(exporter->Enabled());
  EXPECT_TRUE(control->isEnabled());
  EXPECT_EQ(control->menu(), &menu);
  // The widget itself is enabled, so the button has to swallow both clicks on its own, whether
  // they come from code or from the control.
  exporter->Click();
  control->click();
  EXPECT_TRUE(senders_.empty());

  // The face paints as a disabled button's, the arrow as an enabled one's.
  QToolButton enabled_twin, disabled_twin;
  for (QToolButton* twin : {&enabled_twin, &disabled_twin}) {
    twin->setStyleSheet(bar_->styleSheet());
    twin->setText(control->text());
    twin->setMenu(&menu);
    twin->setPopupMode(QToolButton::MenuButtonPopup);
    twin->setFont(control->font());
    twin->resize(control->size());
  }
  disabled_twin.setEnabled(false);
  // The face stops 16 pixels from the right edge and the arrow starts at 14. The two columns
  // between belong to neither, which keeps the dividing line out of both comparisons.
  const QRect face(0, 0, control->width() - 16, control->height());
  const QRect arrow(control->width() - 14, 0, 14, control->height());
  // Counts exact colour matches only; blended pixels at the edges of letters are left out.
  auto count = [](const QImage& image, QColor color) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) n += image.pixelColor(x, y) == color;
    return n;
  };
  const QColor disabled_text = ToQColor(StyleObject().ButtonColorTextDisabled());
  const QImage drawn = control->grab().toImage();
  EXPECT_GT(count(drawn.copy(face), disabled_text), 0);
  EXPECT_EQ(count(drawn.copy(face), Qt::black), 0);
  // Proves that an enabled face does contain black, without which the count of zero above would
  // mean nothing.
  EXPECT_GT(count(enabled_twin.grab().toImage().copy(face), Qt::black), 0);
  const QImage enabled_arrow = enabled_twin.grab().toImage().copy(arrow);
  // If both arrows looked the same, the comparison below would pass whatever the control had
  // drawn.
  ASSERT_NE(enabled_arrow, disabled_twin.grab().toImage().copy(arrow)) << "the style draws both arrows alike";
  EXPECT_EQ(drawn.copy(arrow), enabled_arrow);

  // Without DropDownAlwaysEnabled the whole button follows.
  exporter->SetDropDownAlwaysEnabled(false);
  EXPECT_FALSE(exporter->Enabled());
  EXPECT_FALSE(control->isEnabled());
  exporter->SetEnabled(true);
  exporter->Click();
  // One entry in total: the two clicks made while disabled added none, and this last one got
  // through.
  EXPECT_EQ(senders_.size(), 1u);
}

TEST_F(BarTest, WrappingADisabledDropDownButtonKeepsItDisabled) {
  QMenu menu;
  TdxBarEnhancedButton* exporter = Button("btnExport");
  exporter->SetButtonStyle(TdxBarButtonStyle::bsDropDown);
  exporter->SetDropDownMenu(&menu);
  exporter->SetEnabled(false);
  exporter->Loaded();
  ASSERT_NE(exporter->Action(), nullptr);
  // The action has to take the requested state. Enabled can remain true for a disabled drop-down
  // button, and copying that would switch the button on by wrapping it.
  EXPECT_FALSE(exporter->Action()->isEnabled());
  EXPECT_FALSE(exporter->RequestedEnabled());
  exporter->Click();
  EXPECT_TRUE(senders_.empty());
}

TEST_F(BarTest, EnabledStateOfTheActionReachesADropDownButtonOnlyWhileTheyAgree) {
  QMenu menu;
  TdxBarEnhancedButton* exporter = Button("btnExport");
  exporter->SetButtonStyle(TdxBarButtonStyle::bsDropDown);
  exporter->SetDropDownMenu(&menu);
  exporter->Loaded();
  TdxAction* action = exporter->Action();
  ASSERT_NE(action, nullptr);
  EXPECT_TRUE(exporter->ActionLink()->IsEnabledLinked());
  action->SetEnabled(false);
  EXPECT_FALSE(exporter->RequestedEnabled());
  // The program enabled the button by hand: the action no longer agrees
  // with it and its next change does not reach the button.
  exporter->SetEnabled(true);
  EXPECT_FALSE(exporter->ActionLink()->IsEnabledLinked());
  // This change does not reach the button, but it leaves both enabled and so in agreement again.
  // The following change to false therefore gets through, and the button ends up disabled.
  action->SetEnabled(true);
  action->SetEnabled(false);
  EXPECT_FALSE(exporter->RequestedEnabled());
}

TEST_F(BarTest, ShowHelpShowsTheBarsContextBeforeTheClick) {
  std::vector<int> shown;
  // The handler refers to the local list, so the previous one must be put back before this test
  // returns.
  THelpHandler previous = SetApplicationHelpHandler([&shown](int context) { shown.push_back(context); });
  // The button has no context of its own at first, so the first click shows 540 from the form.
  // Once it is given 12, its own context takes precedence.
  SetHelpContext(form_, 540);
  TdxBarEnhancedButton* button = Button("btnHelp");
  button->SetShowHelp(true);
  bar_->addWidget(button->CreateControl(bar_));
  button->Click();
  button->SetHelpContext(12);
  button->Click();
  SetApplicationHelpHandler(previous);
  EXPECT_EQ(shown, (std::vector<int>{540, 12}));
  // Showing help does not replace the command; the handler ran on both clicks.
  EXPECT_EQ(senders_.size(), 2u);
}

TEST_F(BarTest, SchemeColoursComeFromTheStyleObjectOrTheManager) {
  // An index outside the scheme, such as -1 or 10, gives colour 0 and no brush, so a caller has to
  // check the brush for null.
  EXPECT_EQ(manager_->GetSchemeColor(10), 0u);
  EXPECT_EQ(manager_->GetSchemeColor(-1), 0u);
  EXPECT_EQ(manager_->SchemeBrush(-1), nullptr);
  EXPECT_EQ(manager_->SchemeBrush(10), nullptr);
  EXPECT_TRUE(manager_->UseCustomColorScheme());
  EXPECT_TRUE(manager_->UseQvStyleColorScheme());

  // The colour is stored but stays hidden while the style object supplies the scheme. It appears
  // only once that source is switched off below.
  manager_->SetSchemeColor(TdxEnhancedBarManager::ToolbarsColor, 0x112233);
  EXPECT_EQ(manager_->GetSchemeColor(0), StyleObject().ToolbarsColor());
  EXPECT_EQ(manager_->SchemeBrush(0)->color(), ToQColor(StyleObject().ToolbarsColor()));
  manager_->SetUseQvStyleColorScheme(false);
  EXPECT_EQ(manager_->GetSchemeColor(0), 0x112233u);
  EXPECT_EQ(manager_->SchemeBrush(0)->color(), ToQColor(0x112233));
  EXPECT_EQ(manager_->ToolbarColor(), ToQColor(0x112233));
  form_.show();
  // Reads the middle of the empty bar, where nothing but the background is painted, to show that
  // the colour reaches the screen.
  EXPECT_EQ(bar_->grab().toImage().pixelColor(bar_->width() / 2, bar_->height() / 2), ToQColor(0x112233));

  manager_->SetUseCustomColorScheme(false);
  EXPECT_EQ(manager_->ToolbarColor(), QApplication::palette().color(QPalette::Button));
  // Compares addresses, not colours: without a custom scheme the bar must use the manager's own
  // flat brush.
  EXPECT_EQ(BarControlBrush(*bar_, 0), &manager_->FlatToolbarBrush());
}

TEST_F(BarTest, MainMenuBarUsesTheMenuBarColoursAndFont) {
  // The last argument marks the main menu bar. The same brush index then leads to a menu bar
  // colour here and to a toolbar colour for the fixture's bar.
  auto* menu_bar = new TdxBar(*manager_, &form_, true);
  manager_->ApplyStyle();
  EXPECT_EQ(menu_bar->FontColor(), StyleObject().MenubarsFontColor());
  EXPECT_EQ(BarControlBrush(*menu_bar, 0)->color(), ToQColor(StyleObject().MenubarsColor()));
  EXPECT_EQ(BarControlBrush(*menu_bar, 3)->color(), ToQColor(StyleObject().MenubarsDownedSelColor()));
  EXPECT_EQ(BarControlBrush(*bar_, 3)->color(), ToQColor(StyleObject().ToolbarsDownedSelColor()));
}

TEST(BarFixes, RelatedWindowsShareAnAncestor) {
  QWidget main_window;
  QWidget child_window(&main_window, Qt::Window);
  QWidget sibling_window(&main_window, Qt::Window);
  QWidget stranger;
  main_window.show();
  child_window.show();
  QApplication::setActiveWindow(&child_window);
  EXPECT_TRUE(IsRelatedToActiveWindow(&child_window));
  EXPECT_TRUE(IsRelatedToActiveWindow(&main_window));
  // Neither window owns the other; they are related only through their common parent.
  EXPECT_TRUE(IsRelatedToActiveWindow(&sibling_window));
  EXPECT_FALSE(IsRelatedToActiveWindow(&stranger));
  EXPECT_EQ(ActiveBarFormWindow(), &child_window);
  // Leaves no active window behind, since these windows are destroyed when the test ends.
  QApplication::setActiveWindow(nullptr);
}

TEST_F(BarTest, ActivatingAnUnrelatedWindowClosesOpenBarMenus) {
  QMenu menu;
  menu.addAction("Export as HTML");
  TdxBarEnhancedButton* exporter = Button("btnExport");
  exporter->SetDropDownMenu(&menu);
  QWidget child(&form_, Qt::Window);
  QWidget stranger;
  form_.show();
  auto activate = [](QWidget& window) {
    // Sends the activation event directly, so the result does not depend on whether the window
    // system really switches windows.
    QEvent event(QEvent::WindowActivate);
    QApplication::sendEvent(&window, &event);
  };
  struct Case {
    QWidget* window;
    bool closes;
  };
  activate(form_);
  // Windows of the same form and the menu itself leave the menu open; only the unrelated window
  // closes it.
  for (const Case c : {Case{&child, false}, Case{&form_, false}, Case{&menu, false}, Case{&stranger, true}}) {
    menu.popup(QPoint(10, 10));
    ASSERT_TRUE(menu.isVisible());
    activate(*c.window);
    EXPECT_EQ(menu.isVisible(), !c.closes) << c.window;
    // Each case starts with the menu closed and the form as the last activated window, so that no
    // case depends on the one before it.
    menu.close();
    activate(form_);
  }
}

}  // namespace
}  // namespace qv::ui
