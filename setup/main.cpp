// QvConnectivity: installs and registers the client's libraries from the
// folder it runs from. With any command-line parameter it runs silently;
// the exit status says whether the installation succeeded.
#include <QApplication>
#include <QTimer>
#include <filesystem>

#include "platform/system/module.h"
#include "setup/connect_form/qv_connect.h"
#include "setup/connect_form/unattended.h"
#include "shared/files/file_methods.h"
#include "shared/ui/form/base_form.h"

int main(int argc, char** argv) {
  const bool silent = argc > 1;
  qv::setup::ChooseUnattendedPlatform(silent);
  QApplication application(argc, argv);
  QApplication::setApplicationName("NBConnectivity");
  QApplication::setQuitOnLastWindowClosed(false);
  qv::setup::InstallOptions options;
  options.program_path = qv::sys::ExecutablePath();
  options.source_folder =
      qv::shared::AddTrailingBackslash(std::filesystem::path(options.program_path).parent_path().string());
  options.silent = silent;
  qv::setup::RouteInstallMessages(silent);
  auto* form = qv::ui::CreateForm<qv::setup::TQvConnect>(options);
  form->hide();
  int status = 1;
  QTimer::singleShot(0, form, [form, &status] {
    status = form->InstallClick() ? 0 : 1;
    QApplication::exit(status);
  });
  QApplication::exec();
  delete form;
  return status;
}
