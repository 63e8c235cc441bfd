#pragma once
// A global UI context that records what the forms ask of it, installed for
// one test and cleared afterwards.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "shared/ui/context/global_context.h"

namespace qv::ui::test {

class FakeContext : public IUIGlobalNBContext {
 public:
  std::string GetText() const override { return text; }
  void ExitActiveControl(QWidget* form) override {
    exited.push_back(form);
    if (fail_exit) throw std::runtime_error("the edit cannot be ended");
  }

  std::string text;
  bool fail_exit = false;
  std::vector<QWidget*> exited;
};

class ContextInstalled {
 public:
  ContextInstalled() : context(std::make_shared<FakeContext>()) { SetGlobalNBContext(context); }
  ~ContextInstalled() { SetGlobalNBContext(nullptr); }
  ContextInstalled(const ContextInstalled&) = delete;
  ContextInstalled& operator=(const ContextInstalled&) = delete;

  std::shared_ptr<FakeContext> context;
};

}  // namespace qv::ui::test
