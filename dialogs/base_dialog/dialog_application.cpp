#include "dialogs/base_dialog/dialog_application.h"

#include <QApplication>
#include <QThread>
#include <mutex>

namespace qv::dialogs {

namespace {

std::mutex application_lock;  // leaf: held only while the application is made

}  // namespace

bool EnsureDialogApplication() {
  std::lock_guard<std::mutex> guard(application_lock);
  if (QCoreApplication* existing = QCoreApplication::instance())
    return qobject_cast<QApplication*>(existing) != nullptr && existing->thread() == QThread::currentThread();
  // Made once and kept until the process ends: the host may call again.
  // Qt keeps pointers to the arguments for the application's life, which
  // outlasts this library when a host unloads it, so they are not kept in
  // the library's own memory.
  auto* argument_count = new int(1);
  auto** arguments = new char*[2]{new char[9]{'q', 'v', 'c', 'l', 'n', 't', 'u', 'i', '\0'}, nullptr};
  new QApplication(*argument_count, arguments);
  return true;
}

}  // namespace qv::dialogs
