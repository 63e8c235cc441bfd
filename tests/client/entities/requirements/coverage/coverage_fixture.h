#pragma once
// Requirement coverage at the loopback gateway: the requirement tree of
// the requirements fixture (Folder A 1 of a type without direct coverage,
// Login 2 with Password 3 below it, Logout 4), the tests 12 ("Login test")
// and 13 in folder 5, test set 7 with the instances 40 and 41 of test 12,
// and the REQ_COVER rows the gateway keeps; the coverage factories and
// parts installed as the module installs them.
#include <string>
#include <vector>

#include "client/idl/coverage.h"
#include "client/idl/test_plan.h"
#include "tests/client/entities/requirements/req_entity/req_fixture.h"

namespace qv::testing {

class [[gnu::visibility("hidden")]] CoverageAtTheGateway : public RequirementsAtTheGateway {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::vector<std::vector<CBstr>> FieldRows() const override;

  // The automation object of a test (10) or test instance (12) or
  // requirement (7), as the connection finds it.
  CComPtr<IDispatch> Entity(LONG type, LONG id);
  // The coverage factory an entity hands out.
  CComPtr<IBaseFactory> CoverageOf(LONG type, LONG id);
  // A new, unposted coverage row of the entity's coverage factory.
  CComPtr<ITestCoverage> NewCoverage(LONG type, LONG id);
  // A coverage row the store holds.
  long long Cover(long long req, long long entity, const char16_t* type);
  CFrec LastSent(std::u16string_view function);
  // The text of a field of an automation object.
  static std::u16string FieldOf(IDispatch* item, const char16_t* field);
  static VARIANT Long(LONG n);
  static VARIANT Text(const char16_t* text);
  static std::u16string Description();
  IObjectTypeTable* previousTypes_ = nullptr;
};

}  // namespace qv::testing
