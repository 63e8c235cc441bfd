#pragma once
// Requirements at the loopback gateway: the REQ tree of the factory
// fixture (the root 0, the folder 1, requirements 2 and 4 below it and 3
// below 2) with orders, names, types and targets, served fetches and
// posts, a customization with four requirement types, and the
// requirement factory of the subsystem.
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "client/entities/requirements/req_entity/cycle_releases.h"
#include "client/entities/requirements/req_entity/req_entity.h"
#include "tests/client/entities/customization/rbt/rbt_fixture.h"
#include "tests/client/framework/factory_template/factory_class_fixture.h"

namespace qv::testing {

// The HRESULT of product error n.
constexpr HRESULT ReqError(LONG n) { return static_cast<HRESULT>(0x80040000u | static_cast<ULONG>(n)); }

// Cycles and the releases they belong to; an unknown cycle fails.
class FakeCycleReleases final : public IReqCycleReleases {
 public:
  std::map<LONG, LONG> releaseOf;
  HRESULT ReleaseOfCycle(const CRemApiLinkXPtr&, LONG cycleId, LONG& releaseId) override {
    const auto found = releaseOf.find(cycleId);
    if (found == releaseOf.end()) return E_INVALIDARG;
    releaseId = found->second;
    return S_OK;
  }
};

// Hidden as the set-up it holds is.
class [[gnu::visibility("hidden")]] RequirementsAtTheGateway : public FactoryClassAtTheGateway {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::vector<std::vector<CBstr>> FieldRows() const override;

  // The requirement of the id, as the connection's requirement factory
  // holds it; the reference keeps it.
  requirements::CQvBaseReq* Requirement(LONG id);
  // The automation item of the id.
  CComPtr<IBaseField> Item(LONG id);
  HRESULT Put(IBaseField* item, const char16_t* field, const VARIANT& value);
  HRESULT PutText(IBaseField* item, const char16_t* field, const char16_t* text);
  std::u16string Read(IBaseField* item, const char16_t* field);

  CComPtr<IBaseFactory3> factory_;
  std::vector<RefPtr<ICachedEntity>> held_;
  std::shared_ptr<FakeCycleReleases> cycles_ = std::make_shared<FakeCycleReleases>();
  // The project's risk-based testing set-up, as the customization's RBT.
  std::shared_ptr<RbtSetUp> rbt_ = std::make_shared<RbtSetUp>();
  // The requirement fields the customization's Fields call transient.
  std::shared_ptr<std::set<std::u16string>> transient_ = std::make_shared<std::set<std::u16string>>();
};

}  // namespace qv::testing
