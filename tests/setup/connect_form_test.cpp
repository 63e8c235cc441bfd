// The set-up's main form offscreen: its face, its keys, and the message
// boxes of a failed installation as a user answers them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <filesystem>
#include <memory>

#include "platform/registry/registry.h"
#include "platform/system/environment.h"
#include "platform/system/fake_clock.h"
#include "setup/connect_form/qv_connect.h"
#include "setup/routines/messages.h"
#include "shared/ui/style/style_object.h"
#include "tests/client/support/scratch_folder.h"
#include "tests/setup/stamped_file.h"
#include "tests/setup/test_machine.h"
#include "tests/shared/ui/harness/screenshot.h"
#include "tests/shared/ui/modal_script.h"

namespace qv::setup {
namespace {

namespace fs = std::filesystem;
using qv::ui::test::ModalScript;

// Builds the set-up's main form over a scratch source folder that holds a single stamped library,
// then works it through key events as a user would. The folder lacks the object model, so an
// installation started from it fails at a known step. The message sink is shared by the whole
// process, which is why the fixture clears it at the end. Each call of Form() makes a new form
// that the test owns.
class ConnectFormTest : public ::testing::Test, protected test::TestMachine {
 protected:
  // The last of the four version numbers is the one the form shows: 8.0.1.1234 gives "Build No
  // 1234".
  ConnectFormTest() { test::WriteStampedFile(scratch_ / "source" / "libqvclient.so", {8, 0, 1, 1234}); }
  ~ConnectFormTest() override { SetMessageSink(nullptr); }
  std::unique_ptr<TQvConnect> Form() {
    return std::unique_ptr<TQvConnect>(
        qv::ui::CreateForm<TQvConnect>(InstallOptions{(scratch_ / "source").string() + "/", false, "QvConnectivity"}));
  }
};

TEST_F(ConnectFormTest, IsMadeHiddenWithItsBlackAndWhiteStyleAndBuildNumber) {
  auto form = Form();
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(form->windowTitle(), "Install NBConnectivity");
  EXPECT_EQ(form->size(), QSize(451, 322));
  EXPECT_EQ(form->FormStyle().BasicStyle(), qv::ui::TQvBasicStyles::btBlackWhite);
  EXPECT_EQ(form->BuildNo().text(), "Build No 1234");
  form->show();
  EXPECT_FALSE(qv::ui::test::SaveScreenshot(*form, "qv_connect").isEmpty());
}

// Without a version to read, the text stops after its prefix, the trailing blank included.
TEST_F(ConnectFormTest, BuildNumberOfAFolderWithoutTheFlatApiIsEmpty) {
  EXPECT_EQ(BuildNumberText((scratch_ / "windows").string()), "Build No ");
}

TEST_F(ConnectFormTest, KeyboardTabsFromInstallToExitAndEscapeOrEnterOnExitCloses) {
  // The key closes the form, so each key gets a form of its own.
  for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
    auto form = Form();
    form->show();
    // Qt reports a focus widget only inside the active window, so this has to come before the
    // focus checks.
    QApplication::setActiveWindow(form.get());
    form->InstallButton().setFocus();
    QTest::keyClick(&form->InstallButton(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), &form->ExitButton());
    QTest::keyClick(QApplication::focusWidget(), key);
    EXPECT_FALSE(form->isVisible()) << key;
  }
}

// Enter on the default button installs from a folder that has nothing but
// the flat API: the failing step's box, then the summary, each answered by
// Enter.
TEST_F(ConnectFormTest, AFailedInstallationShowsItsStepAndTheSummaryInBoxes) {
  ShowMessagesInBoxes();
  QStringList texts;
  // Makes the handler for one box: it notes the text, takes a picture and presses Enter. The box
  // must close here, or the installation waiting behind it would not go on. The texts are held by
  // reference and must outlive the script.
  auto answer = [&texts](const char* picture) {
    return [&texts, picture](QDialog& dialog) {
      QApplication::setActiveWindow(&dialog);
      if (auto* message = dialog.findChild<QLabel*>("Message")) texts << message->text();
      EXPECT_FALSE(qv::ui::test::SaveScreenshot(dialog, picture).isEmpty());
      QTest::keyClick(&dialog, Qt::Key_Return);
      EXPECT_FALSE(dialog.isVisible());
    };
  };
  // The script has to be in place before Enter is pressed, because the key click returns only
  // after the installation and both its boxes are done.
  ModalScript script({answer("qv_connect_step_failed"), answer("qv_connect_unsuccessful")});
  auto form = Form();
  form->show();
  QApplication::setActiveWindow(form.get());
  form->InstallButton().setFocus();
  QTest::keyClick(&form->InstallButton(), Qt::Key_Return);
  EXPECT_EQ(script.Remaining(), 0u);
  EXPECT_EQ(script.Unexpected(), 0);
  EXPECT_EQ(texts, QStringList({"source file not found libZephClient.so", "Installation completed Unsuccessfully"}));
  EXPECT_FALSE(form->isVisible());
}

}  // namespace
}  // namespace qv::setup
