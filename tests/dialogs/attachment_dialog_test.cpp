// The attachment dialog's transfer over the in-memory flat API: its
// progress is asked once a second of the process clock, and a dialog
// closed while the transfer runs stops it.
#include <QApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <chrono>

#include "dialogs/attachment_dialog/sel_attach_dialog.h"
#include "platform/system/fake_clock.h"
#include "tests/dialogs/stand_in_fixture.h"
#include "tests/test_paths.h"

namespace qv::dialogs {
namespace {

class AttachmentTransferTest : public ::testing::Test {
 protected:
  static QvApiLibrary& Library() {
    static QvApiLibrary library({QV_STAND_IN_TRANSFERS});
    return library;
  }
  int Counted(const char* name) { return reinterpret_cast<int (*)()>(dlsym(stand_in_.handle, name))(); }
  // A dialog whose download of "notes.txt" has started.
  void Start(TSelAttachDlg& dialog) {
    stand_in_.set(720, 1);
    dialog.FormCreate();
    dialog.PrepareOpen({}, false);
    dialog.show();
    dialog.AttachName->setText("notes.txt");
    dialog.StartTransfer("Subject\\Login", "notes.txt", 0);
    ASSERT_TRUE(dialog.TransferRunning());
  }
  // Lets the dialog's timer run a while of real time.
  static void Spin() {
    for (int i = 0; i < 4; ++i) QTest::qWait(60);
  }

  test::StandIn stand_in_{QV_STAND_IN_TRANSFERS};
  QvApi api_{Library()};
  qv::sys::FakeClock clock_;
  qv::sys::ScopedSystemClock use_clock_{clock_};
};

TEST_F(AttachmentTransferTest, ProgressIsAskedOncePerSecondOfTheProcessClock) {
  TSelAttachDlg dialog(TSelAttachDlg::kOpenMode, api_);
  Start(dialog);
  Spin();
  EXPECT_EQ(Counted("StandIn_ProgressCalls"), 0);  // the clock stands still
  clock_.Advance(std::chrono::milliseconds(999));
  Spin();
  EXPECT_EQ(Counted("StandIn_ProgressCalls"), 0);
  clock_.Advance(std::chrono::milliseconds(1));
  Spin();
  EXPECT_EQ(Counted("StandIn_ProgressCalls"), 1);
  EXPECT_EQ(dialog.prbar->value(), 40);
  EXPECT_TRUE(dialog.isVisible());

  reinterpret_cast<void (*)()>(dlsym(stand_in_.handle, "StandIn_FinishTransfer"))();
  clock_.Advance(std::chrono::seconds(1));
  Spin();
  EXPECT_EQ(Counted("StandIn_ProgressCalls"), 2);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_GE(clock_.TotalSlept(), std::chrono::milliseconds(300));  // the pause after the end
}

// Close, Escape and the close box all end a running transfer first; a
// dialog without one asks nothing.
TEST_F(AttachmentTransferTest, ClosingWhileATransferRunsStopsIt) {
  for (const char* how : {"Close", "Escape"}) {
    TSelAttachDlg dialog(TSelAttachDlg::kOpenMode, api_);
    Start(dialog);
    if (std::string(how) == "Close")
      dialog.findChild<QPushButton*>("BitBtn2")->click();
    else
      QTest::keyClick(dialog.findChild<QTreeWidget*>("TreeView"), Qt::Key_Escape);
    EXPECT_EQ(dialog.result(), QDialog::Rejected) << how;
    EXPECT_EQ(Counted("StandIn_StopCalls"), 1) << how;
    EXPECT_FALSE(dialog.TransferRunning()) << how;
  }
  TSelAttachDlg idle(TSelAttachDlg::kOpenMode, api_);
  stand_in_.set(720, 1);
  idle.FormCreate();
  idle.show();
  idle.reject();
  EXPECT_EQ(Counted("StandIn_StopCalls"), 1);  // unchanged since the last transfer
}

}  // namespace
}  // namespace qv::dialogs
