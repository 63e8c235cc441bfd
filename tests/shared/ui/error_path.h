#pragma once
// Collects what reaches the application's error path during one test, and
// puts the previous handler back afterwards.
#include <QString>
#include <exception>
#include <vector>

#include "shared/ui/context/application_errors.h"

namespace qv::ui::test {

class ErrorsReported {
 public:
  ErrorsReported()
      : previous_(SetApplicationErrorHandler([this](std::exception_ptr error) {
          try {
            std::rethrow_exception(error);
          } catch (const std::exception& e) {
            messages.push_back(QString::fromUtf8(e.what()));
          } catch (...) {
            messages.push_back("?");
          }
        })) {}
  ~ErrorsReported() { SetApplicationErrorHandler(previous_); }
  ErrorsReported(const ErrorsReported&) = delete;
  ErrorsReported& operator=(const ErrorsReported&) = delete;

  std::vector<QString> messages;

 private:
  TApplicationErrorHandler previous_;
};

}  // namespace qv::ui::test
