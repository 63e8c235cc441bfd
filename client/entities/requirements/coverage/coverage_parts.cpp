/*
 * Connects tests, test instances and requirements to their coverage factories through three part
 * objects that hold no state of their own. A call first gets the factory kept by the entity, made
 * on first use, and then either hands it out or reaches the concrete class behind it, whose method
 * does the covering or the removal. The state lives in the entity: the kept factory and, for a
 * test, the cover count. The parts are reachable between InstallRequirementCoverage and
 * UninstallRequirementCoverage.
 */
#include "client/entities/requirements/coverage/coverage_parts.h"

#include <memory>

#include "client/core/text/value_text.h"
#include "client/core/values/variant_helpers.h"
#include "client/entities/requirements/coverage/coverage_columns.h"
#include "client/entities/requirements/coverage/coverage_factories.h"
#include "client/entities/requirements/coverage/req_coverage_queries.h"
#include "client/entities/requirements/req_entity/req_entity.h"
#include "client/entities/requirements/req_entity/req_parts.h"
#include "client/entities/test_lab/test_instances/test_instance_entity.h"
#include "client/entities/test_lab/test_instances/test_instance_parts.h"
#include "client/entities/test_plan/tests/test_entity.h"
#include "client/entities/test_plan/tests/test_parts.h"
#include "client/framework/factory_template/factory_object.h"
#include "client/framework/factory_template/factory_template_core.h"

using namespace qv::coverage;

namespace {

// The entity's coverage factory of the class: the one it keeps, else a new
// one bound to the entity (made with no lock of the entity held).
HRESULT KeptFactory(CExtensibleFactoryEntity& entity, std::u16string_view className, LONG ownerType,
                    const CRemApiLinkXPtr& link, CComPtr<IDispatch>& factory) {
  factory = entity.KeptCoverageFactory();
  if (factory) return S_OK;
  // Tells the new factory whether its owner is still unsaved; if get_Virtual fails the owner
  // counts as stored.
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  entity.get_Virtual(&isVirtual);
  CComPtr<IDispatch> made;
  const HRESULT hr =
      CreateCoverageFactory(className, ownerType, entity.GetKeyText(), isVirtual == VARIANT_TRUE, link, &made);
  if (FAILED(hr)) return hr;
  // The entity's answer is used and not the one just made. As no lock is held while making it, two
  // calls can each make a factory, and both must end up with the one the entity keeps.
  factory = entity.KeepCoverageFactory(made);
  return S_OK;
}

// Gets from the automation pointer to the C++ object: first the IFactoryTemplate interface, then a
// dynamic_cast of its core. A factory of another class gives E_NOINTERFACE, a null one E_POINTER.
// The pointer in made carries no reference, so the caller must keep factory alive for as long as
// it uses made.
template <class Class>
HRESULT FactoryClassOf(const CComPtr<IDispatch>& factory, Class*& made) {
  made = nullptr;
  CComPtr<IFactoryTemplate> core;
  HRESULT hr = factory ? factory->QueryInterface(IFactoryTemplate::kIid, reinterpret_cast<void**>(&core)) : E_POINTER;
  if (FAILED(hr)) return hr;
  made = dynamic_cast<Class*>(&core->Core());
  return made ? S_OK : E_NOINTERFACE;
}

// The entity's coverage factory handed out with a new reference: what
// every owner's CoverageFactory answers.
HRESULT HandOutKeptFactory(CExtensibleFactoryEntity& entity, std::u16string_view className, LONG ownerType,
                           const CRemApiLinkXPtr& link, IDispatch** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  CComPtr<IDispatch> kept;
  const HRESULT hr = KeptFactory(entity, className, ownerType, link, kept);
  if (FAILED(hr)) return hr;
  *out = kept.get();
  // kept releases its own reference on return, so the caller needs one of its own.
  if (*out) (*out)->AddRef();
  return S_OK;
}

// An empty or null filter becomes an empty text; any other value is converted to text. One level
// of reference is followed first, so a VARIANT that refers to an empty one also gives an empty
// text.
CBstr FilterText(const VARIANT& filter) {
  const VARIANT& value = filter.vt == (VT_BYREF | VT_VARIANT) && filter.pvarVal ? *filter.pvarVal : filter;
  return value.vt == VT_EMPTY || value.vt == VT_NULL ? CBstr() : CBstr(CBstr::FromVariant(value));
}

// Shared by tests and test instances, which differ only in ownerType. The local factory pointer
// holds the object that coverage points into until the call is over.
HRESULT Cover(CExtensibleFactoryEntity& entity, LONG ownerType, const VARIANT& requirement, const VARIANT& filter,
              bool recursive, const CRemApiLinkXPtr& link) {
  CComPtr<IDispatch> factory;
  HRESULT hr = KeptFactory(entity, u"CCoverageFactory", ownerType, link, factory);
  if (FAILED(hr)) return hr;
  CCoverageFactory* coverage = nullptr;
  if (FAILED(hr = FactoryClassOf(factory, coverage))) return hr;
  // Configurations and criteria are not chosen on this path: both go as the text "-1", and no
  // result object is asked for.
  return coverage->CoverRequirement(requirement, FilterText(filter), recursive, CBstr(-1L), CBstr(-1L), nullptr);
}

class CTestCoverage final : public ITestCoveragePart {
 public:
  HRESULT CoverRequirement(CQvBaseBusinessProcess& test, const VARIANT& requirement, const VARIANT& filter,
                           bool recursive, const CRemApiLinkXPtr& link) override {
    return Cover(test, kTestType, requirement, filter, recursive, link);
  }
  HRESULT CoverageFactory(CQvBaseBusinessProcess& test, const CRemApiLinkXPtr& link, IDispatch** factory) override {
    return HandOutKeptFactory(test, u"CCoverageFactory", kTestType, link, factory);
  }
  // Removes through the test's own factory, which needs the test's numeric id, and then stores the
  // new cover count in the test.
  HRESULT RemoveCoverage(CQvBaseBusinessProcess& test, const VARIANT& requirements,
                         const CRemApiLinkXPtr& link) override {
    CComPtr<IDispatch> factory;
    HRESULT hr = KeptFactory(test, u"CCoverageFactory", kTestType, link, factory);
    if (FAILED(hr)) return hr;
    CCoverageFactory* coverage = nullptr;
    if (FAILED(hr = FactoryClassOf(factory, coverage))) return hr;
    VARIANT id;
    VariantInit(&id);
    if (FAILED(hr = test.get_ID(&id))) return hr;
    const LONG testId = StrToLong(CBstr::FromVariant(id));
    VariantClear(&id);
    // -1 means that no count came back. Zero is a real count, left when the last requirement is
    // removed, so the check below is for >= 0. It is made before hr is returned, so a count that
    // arrived is stored even when the removal reports a failure.
    LONG ownCount = -1;
    hr = coverage->RemoveTestCoverage(requirements, testId, ownCount);
    if (ownCount >= 0) test.SetCoverCount(ownCount);
    return hr;
  }
};

class CTestInstanceCoverage final : public ITestInstanceCoveragePart {
 public:
  HRESULT CoverRequirement(CQvBaseTSTest& instance, const VARIANT& requirement, const VARIANT& filter,
                           bool recursive, const CRemApiLinkXPtr& link) override {
    return Cover(instance, kTestInstanceType, requirement, filter, recursive, link);
  }
  HRESULT CoverageFactory(CQvBaseTSTest& instance, const CRemApiLinkXPtr& link, IDispatch** factory) override {
    return HandOutKeptFactory(instance, u"CCoverageFactory", kTestInstanceType, link, factory);
  }
};

// The requirement's side: the three ways of adding coverage end in Send and differ in which id
// lists they fill.
class CReqCover final : public qv::requirements::IReqCoverPart {
 public:
  HRESULT AddCoverage(qv::requirements::CQvBaseReq& req, LONG kind, LONG parent, LONG item, const CBstr& filter,
                      const CRemApiLinkXPtr& link, const CBstr& typeId) override {
    // Whole tests or folders name no single criteria or configurations, so both lists go as "-1".
    return Send(req, kind, parent, item, filter, link, typeId, CBstr(-1L), CBstr(-1L));
  }
  HRESULT AddCriteriaToCoverage(qv::requirements::CQvBaseReq& req, const CBstr&, const CRemApiLinkXPtr& link,
                                const CBstr& typeId, const VARIANT& ids) override {
    CBstr list;
    const HRESULT hr = IdList(ids, list);
    if (FAILED(hr)) return hr;
    // The tests are given by the criteria ids alone: parent and item are -1, the criteria list is
    // filled and the configuration list is empty. For ids 4 and 9 the list is "4,9".
    return Send(req, kTestType, -1, -1, CBstr(), link, typeId, CBstr(), list);
  }
  HRESULT AddConfigurationsToCoverage(qv::requirements::CQvBaseReq& req, const CBstr&, const CRemApiLinkXPtr& link,
                                      const CBstr& typeId, const VARIANT& ids) override {
    CBstr list;
    const HRESULT hr = IdList(ids, list);
    if (FAILED(hr)) return hr;
    // The mirror image of the criteria call: here the configuration list is filled and the
    // criteria list is empty. Both are CBstr arguments side by side, so swapping them would still
    // compile.
    return Send(req, kTestType, -1, -1, CBstr(), link, typeId, list, CBstr());
  }
  HRESULT CoverageFactory(qv::requirements::CQvBaseReq& req, IDispatch** factory,
                          const CRemApiLinkXPtr& link) override {
    return HandOutKeptFactory(req, u"CReqCoverageFactory", kRequirementType, link, factory);
  }

 private:
  // The ids of an array of numbers joined by ","; E_INVALIDARG for an
  // empty argument (or one that refers to an empty value).
  static HRESULT IdList(const VARIANT& ids, CBstr& list) {
    // A reference without a target is read as an empty VARIANT, so it ends in E_INVALIDARG on the
    // next line and is never dereferenced.
    const VARIANT& value = ids.vt == (VT_BYREF | VT_VARIANT) ? (ids.pvarVal ? *ids.pvarVal : VARIANT{}) : ids;
    if (value.vt == VT_EMPTY) return E_INVALIDARG;
    SAFEARRAY* array = nullptr;
    const HRESULT hr = GetVariantSafeArray(value, &array);
    if (FAILED(hr)) return hr;
    return SafeArrayToCommaList(array, list);
  }
  static HRESULT Send(qv::requirements::CQvBaseReq& req, LONG kind, LONG parent, LONG item, const CBstr& filter,
                      const CRemApiLinkXPtr& link, const CBstr& typeId, const CBstr& configurations,
                      const CBstr& criteria) {
    // Must outlive the AddCoverage call below, since coverage is a plain pointer into this object.
    CComPtr<IDispatch> factory;
    HRESULT hr = KeptFactory(req, u"CReqCoverageFactory", kRequirementType, link, factory);
    if (FAILED(hr)) return hr;
    CReqCoverageFactory* coverage = nullptr;
    if (FAILED(hr = FactoryClassOf(factory, coverage))) return hr;
    return coverage->AddCoverage(kind, parent, item, filter, nullptr, configurations, criteria, typeId);
  }
};

}  // namespace

// The makers are registered before the parts, because a part's first call creates a factory by
// class name and would find no maker otherwise.
void InstallRequirementCoverage() {
  RegisterCoverageFactories();
  SetTestCoveragePart(std::make_shared<CTestCoverage>());
  SetTestInstanceCoveragePart(std::make_shared<CTestInstanceCoverage>());
  qv::requirements::SetReqCoverPart(std::make_shared<CReqCover>());
  InstallReqCoverageQueries();
}

// Takes things away in the exact reverse order, so the makers stay registered until no part is
// left that could ask for one.
void UninstallRequirementCoverage() {
  UninstallReqCoverageQueries();
  qv::requirements::SetReqCoverPart(nullptr);
  SetTestInstanceCoveragePart(nullptr);
  SetTestCoveragePart(nullptr);
  UnregisterCoverageFactories();
}
