// The factories of run iterations, run and test criteria and the coverage
// rows: their items, the run-criterion factory's refusal to add, and what
// the coverage factories add to their fields and list requests.
#include "client/entities/test_lab/run_criteria/criteria_factories.h"

#include "client/core/errors/global_errors.h"
#include "client/core/records/frec.h"
#include "client/core/values/variant_helpers.h"

namespace {

constexpr LONG kDisabledForType = 1;
constexpr UINT kDisabledForTypeMessage = 101;
constexpr LONG kCannotRemove = 1422;
constexpr UINT kCannotRemoveMessage = 627;

// Each instance is a plain function of one signature, so factories with different faces can stand
// in one table.
template <class Factory>
HRESULT MakeCriteriaFactory(const FactoryClass& row, IUnknown** factory) {
  return MakeFactoryObject<CFactoryObject<typename Factory::OwnFace, Factory>>(row, factory);
}

struct Installed {
  const char16_t* name;
  FactoryObjectMaker maker;
};

// Registering and unregistering both walk this table, so a class added here is covered by both.
// The name must be the one FindFactoryClass knows; an unknown name is passed over silently.
const Installed kInstalled[] = {
    {u"CRunIterationFactory", &MakeCriteriaFactory<CRunIterationFactory>},
    {u"CRunCriterionFactory", &MakeCriteriaFactory<CRunCriterionFactory>},
    {u"CTestCriterionFactory", &MakeCriteriaFactory<CTestCriterionFactory>},
    {u"CConfigurationCoverageFactory", &MakeCriteriaFactory<CConfigurationCoverageFactory>},
    {u"CCriterionCoverageFactory", &MakeCriteriaFactory<CCriterionCoverageFactory>},
};

// One selection record of the field metadata.
CBstr Selection(const char16_t* table, bool onlyStored) {
  // The configuration factory asks for TEST_CONFIGS with SF_IS_VIRTUAL "N"; the criterion factory
  // names TEST_CRITERIA alone, so its selection is not narrowed.
  CFrec record;
  record.Add(u"SF_TABLE_NAME", table);
  if (onlyStored) record.Add(u"SF_IS_VIRTUAL", u"N");
  return record.WriteText();
}

}  // namespace

// The key is not even read: the answer is the same for an existing, unknown or empty one.
HRESULT CRunIterationFactory::RemoveItem(VARIANT) {
  return Global::MakeFormatQvError(kCannotRemove, kCannotRemoveMessage, u"Run Iteration", nullptr);
}

// The output is nulled first, so a caller that ignores the error does not use a stale pointer.
// Without a field type the error carries an all-zero source GUID.
HRESULT CRunCriterionFactory::AddItem(VARIANT, IDispatch** pItem) {
  const CLogRecord trace = WrapperTrace("AddItem", this);
  if (pItem) *pItem = nullptr;
  const GUID source = FieldType() ? FieldType()->typeGuid : GUID{};
  return Global::MakeQvError(kDisabledForType, kDisabledForTypeMessage, source, IID_IBaseFactory);
}

template <class IFactory, class Entity, class Item>
HRESULT CCoverageRowFactory<IFactory, Entity, Item>::FillQvFields() {
  // Held over both fills, so another holder of the lock does not find the factory's own fields
  // without the covered table's.
  const typename Base::ScopedLock guard(this);
  const HRESULT hr = Base::FillQvFields();
  if (hr != S_OK) return hr;
  const HRESULT added = this->FillQvFieldsAt(0, Selection(coveredTable_, onlyStored_));
  return FAILED(added) ? added : hr;
}

// The reference is copied under the lock and the values are joined after it is let go. The copy
// keeps the cycles object alive even if ResetCyclesContext runs in between.
template <class IFactory, class Entity, class Item>
HRESULT CCoverageRowFactory<IFactory, Entity, Item>::AddOwnerContext(CFrec& request, const CBstr& filter) {
  const HRESULT hr = Base::AddOwnerContext(request, filter);
  if (FAILED(hr)) return hr;
  CComPtr<IDispatch> cycles;
  {
    const typename Base::ScopedLock guard(this);
    cycles = cycles_;
  }
  if (cycles) request.Set(u"CYCLES_IDS", JoinListValues(cycles.get()));
  return hr;
}

// The bodies above are compiled only here, and the header's extern declarations send other units
// to these two instances. A coverage factory with other template arguments needs its own line in
// both places.
template class CCoverageRowFactory<ICriterionCoverageFactory, CriterionCoverageBase, CriterionCoverage>;
template class CCoverageRowFactory<IConfigurationCoverageFactory2, ConfigurationCoverageBase, ConfigurationCoverage>;

// A null recursive is stored as empty, which AddOwnerContext takes as unset: (7, null) adds
// nothing to the request, while (7, "Y") adds RC_REQ_ID 7 and RECURSIVE "Y". Both values change
// under one hold of the lock, so a request never pairs an old id with a new flag.
HRESULT CConfigurationCoverageFactory::SetFullCoverageOfRequirmentContext(LONG reqId, BSTR recursive) {
  const CLogRecord trace = WrapperTrace("SetFullCoverageOfRequirmentContext", this);
  const ScopedLock guard(this);
  fullCoverageReqId_ = reqId;
  recursive_ = CBstr(recursive ? recursive : u"");
  return S_OK;
}

HRESULT CConfigurationCoverageFactory::ResetFullCoverageOfRequirmentContext() {
  const CLogRecord trace = WrapperTrace("ResetFullCoverageOfRequirmentContext", this);
  const ScopedLock guard(this);
  fullCoverageReqId_ = 0;
  recursive_ = CBstr();
  return S_OK;
}

// The base call adds the owner entries and CYCLES_IDS and does its own locking. The guard comes
// after it, so the cycles are not joined under this method's lock.
HRESULT CConfigurationCoverageFactory::AddOwnerContext(CFrec& request, const CBstr& filter) {
  const HRESULT hr = CCoverageRowFactory::AddOwnerContext(request, filter);
  if (FAILED(hr)) return hr;
  const ScopedLock guard(this);
  // A zero or negative id, or an empty flag, leaves out both entries; one is never sent without
  // the other.
  if (fullCoverageReqId_ > 0 && !recursive_.IsEmpty()) {
    request.Set(u"RC_REQ_ID", CBstr(fullCoverageReqId_));
    request.Set(u"RECURSIVE", recursive_);
  }
  return hr;
}

void RegisterRunCriteriaFactories() {
  for (const Installed& installed : kInstalled) {
    if (const FactoryClass* row = FindFactoryClass(installed.name)) SetFactoryObjectMaker(*row, installed.maker);
  }
}

// A null maker is what removes the one set at registration.
void UnregisterRunCriteriaFactories() {
  for (const Installed& installed : kInstalled) {
    if (const FactoryClass* row = FindFactoryClass(installed.name)) SetFactoryObjectMaker(*row, nullptr);
  }
}
