/*
 * Builds a fixed-size dialog with a build label and two buttons in the constructor; DoCreate then
 * supplies the translated captions, the colours and the label's text. A click on Install and a
 * direct call both end in InstallClick, which runs the installation with the options kept since
 * construction. What that run reports goes through the message sink, so ShowMessagesInBoxes has to
 * be called before it for boxes to appear.
 */
#include "setup/connect_form/qv_connect.h"

#include <QApplication>
#include <QPalette>
#include <cstdio>
#include <utility>

#include "setup/install/deliverables.h"
#include "setup/routines/messages.h"
#include "shared/files/file_methods.h"
#include "shared/files/file_version.h"
#include "shared/text/translate.h"
#include "shared/ui/message_box/message_dialog.h"
#include "shared/ui/style/color.h"
#include "shared/ui/style/style_object.h"

namespace qv::setup {
namespace {

QString Tr(const char* text) { return QString::fromStdString(qv::shared::Translate(text)); }

}  // namespace

std::string BuildNumberText(const std::string& folder) {
  const std::string version = qv::shared::GetFileVersionText(qv::shared::AddTrailingBackslash(folder) + kFlatApiFile);
  const std::size_t dot = version.rfind('.');
  return qv::shared::TranslateFmt("Build No %s", {dot == std::string::npos ? version : version.substr(dot + 1)});
}

// The label and buttons have the form as parent, so Qt deletes them with it and the raw pointers
// need no delete.
TQvConnect::TQvConnect(InstallOptions options, QWidget* owner)
    : TQvBaseForm(owner),
      options_(std::move(options)),
      style_(new qv::ui::TQvStyleObject(this)),
      build_no_(new QLabel(this)),
      install_(new QPushButton(this)),
      exit_(new QPushButton(this)) {
  setObjectName("QvConnect");
  style_->SetBasicStyle(qv::ui::TQvBasicStyles::btBlackWhite);
  setFixedSize(451, 322);
  build_no_->setObjectName("BuildNo");
  build_no_->setGeometry(16, 290, 200, 20);
  install_->setObjectName("Install");
  install_->setText("&Install");
  install_->setGeometry(270, 286, 80, 26);
  install_->setDefault(true);
  exit_->setObjectName("Exit");
  exit_->setText("E&xit");
  exit_->setGeometry(360, 286, 80, 26);
  setTabOrder(install_, exit_);
  QObject::connect(install_, &QPushButton::clicked, this, [this] { InstallClick(); });
  QObject::connect(exit_, &QPushButton::clicked, this, [this] { ExitClick(); });
}

void TQvConnect::DoCreate() {
  // The form's texts go through the dictionary like every other text.
  setWindowTitle(Tr("Install NBConnectivity"));
  // The ampersand marks the keyboard shortcut and is part of the text looked up, so a translation
  // has to carry its own.
  install_->setText(Tr("&Install"));
  exit_->setText(Tr("E&xit"));
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, qv::ui::ToQColor(style_->ButtonColorBackground()));
  palette.setColor(QPalette::WindowText, qv::ui::ToQColor(style_->ButtonColorTextCold()));
  setPalette(palette);
  // Lets Qt fill the form with the palette's Window colour set above before anything else is
  // painted.
  setAutoFillBackground(true);
  build_no_->setText(QString::fromStdString(BuildNumberText(options_.source_folder)));
  TQvBaseForm::DoCreate();
}

bool TQvConnect::InstallClick() {
  // RunInstallation turns exceptions from the installation steps into false, so the form closes
  // after a failed run as well.
  const bool installed = RunInstallation(options_);
  close();
  return installed;
}

// Escape closes the form as the Exit button does (QDialog's reject).
void TQvConnect::ExitClick() { close(); }

void ShowMessagesInBoxes() {
  SetMessageSink([](const std::string& text, MessageKind kind) {
    // A note opens no box, so it cannot hold up the run.
    if (kind == MessageKind::kNote) {
      std::fprintf(stderr, "%s\n", text.c_str());
      return;
    }
    // Any kind that is neither information nor warning is shown as an error.
    const qv::ui::TMsgDlgType type = kind == MessageKind::kInformation ? qv::ui::TMsgDlgType::mtInformation
                                     : kind == MessageKind::kWarning   ? qv::ui::TMsgDlgType::mtWarning
                                                                       : qv::ui::TMsgDlgType::mtError;
    qv::ui::MessageDlg(QString::fromStdString(text), type, {qv::ui::TMsgDlgBtn::mbOK});
  });
}

}  // namespace qv::setup
