#pragma once
// The sample project at the loopback gateway with tests: two folders (5
// holds Login and Logout, 6 holds Search) in the store's TEST table, the
// tests' requests served, the test factory registered and the project's
// TEST fields known to the metadata.
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client/entities/test_plan/tests/test_entity.h"
#include "client/entities/test_plan/tests/test_factory.h"
#include "client/entities/test_plan/tests/test_wrapper.h"
#include "client/idl/test_plan.h"
#include "tests/client/framework/factory_template/factory_class_fixture.h"

namespace qv::testing {

// A VARIANT of a text (VT_BSTR) and of a number (VT_I4), for arguments.
inline VARIANT TextValue(std::u16string_view text) {
  VARIANT value;
  VariantInit(&value);
  CBstr(text).CopyToVariant(&value);
  return value;
}
inline VARIANT NumberValue(LONG n) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_I4;
  value.lVal = n;
  return value;
}

// What the objects registered under one key are told, and whether another
// thread could take the lock given in `watched` at that moment (a lock the
// teller still held would keep it out).
class TestInstanceSubscriber final : public ISubscriber {
 public:
  LONG OnNotify(LONG& eventValue, CBstr& text, void*) override {
    told.emplace_back(eventValue, text.Str());
    if (watched) {
      bool taken = false;
      std::thread other([&] {
        if (!watched->TryEnter()) return;
        taken = true;
        watched->Leave();
      });
      other.join();
      watchedFree.push_back(taken);
    }
    return 0;
  }
  std::vector<std::pair<LONG, std::u16string>> told;
  qv::locks::CriticalSection* watched = nullptr;
  std::vector<bool> watchedFree;  // one per event told while watched is set
};

class TestsAtTheGateway : public FactoryClassAtTheGateway {
 protected:
  std::vector<std::vector<CBstr>> FieldRows() const override;
  void SetUp() override;
  void TearDown() override;

  // A test factory of the folder (-1: the connection's, of the project).
  CComPtr<ITestFactory2> Tests(LONG folder);
  // The item of an id through the factory.
  CComPtr<ITest3> TestOf(ITestFactory2* factory, LONG id);
  // The test entity behind an item.
  static CQvBaseBusinessProcess* EntityOf(IUnknown* item);
  // The last record a server function was sent, read.
  CFrec LastSent(std::u16string_view function);
  // A test instance of the test registered below it, told its events.
  std::shared_ptr<TestInstanceSubscriber> InstanceOf(CQvBaseBusinessProcess& test);
  // The error text the thread holds now.
  static std::u16string ErrorText();

  // The TEST columns the project's fields show by code (a derived
  // fixture names them before SetUp).
  std::vector<std::u16string> byCodeColumns_;
};

// The same project opened by a member of the administrators' group.
class TestsOfAnAdministrator : public TestsAtTheGateway {
 protected:
  void BeforeProjectOpens() override { project_->SetAccountGroupMask(u"8"); }
};

}  // namespace qv::testing
