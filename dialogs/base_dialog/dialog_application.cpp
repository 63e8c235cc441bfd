#include "dialogs/base_dialog/dialog_application.h"

#include <QApplication>
#include <QThread>
#include <mutex>

namespace qv::dialogs {

namespace {

std::mutex application_lock;  // leaf: held only while the application is made

// Qt keeps pointers to the arguments for the application's life.
int argument_count = 1;
char program_name[] = "qvclntui";
char* arguments[] = {program_name, nullptr};

}  // namespace

bool EnsureDialogApplication() {
  std::lock_guard<std::mutex> guard(application_lock);
  if (QCoreApplication* existing = QCoreApplication::instance())
    return qobject_cast<QApplication*>(existing) != nullptr && existing->thread() == QThread::currentThread();
  // Made once and kept until the process ends: the host may call again.
  new QApplication(argument_count, arguments);
  return true;
}

}  // namespace qv::dialogs
