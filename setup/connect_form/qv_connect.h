#pragma once
// The set-up program's main form. It is never shown in a normal run: the
// program creates it hidden and runs the installation at once, and the
// form closes when that ends. Its buttons serve a run where the form is
// shown.
#include <QLabel>
#include <QPushButton>
#include <string>

#include "setup/install/installation.h"
#include "shared/ui/form/base_form.h"

namespace qv::ui {
class TQvStyleObject;
}

namespace qv::setup {

class TQvConnect : public qv::ui::TQvBaseForm {
 public:
  // `options` tell where the files are and whether the run is silent.
  explicit TQvConnect(InstallOptions options, QWidget* owner = nullptr);

  // The installation; closes the form when it ends. Answers its result.
  bool InstallClick();
  void ExitClick();

  qv::ui::TQvStyleObject& FormStyle() const { return *style_; }
  QLabel& BuildNo() const { return *build_no_; }
  QPushButton& InstallButton() const { return *install_; }
  QPushButton& ExitButton() const { return *exit_; }

 protected:
  void DoCreate() override;

 private:
  InstallOptions options_;
  qv::ui::TQvStyleObject* style_;
  QLabel* build_no_;
  QPushButton* install_;
  QPushButton* exit_;
};

// The text of the form's build label: "Build No " and the last part of
// the flat API library's version in `folder`.
std::string BuildNumberText(const std::string& folder);

// Shows the installation's messages in the system's message boxes; notes
// (MessageKind::kNote) go to standard error.
void ShowMessagesInBoxes();

}  // namespace qv::setup
