// What the dependent entities of runs, tests and coverage add to the
// simple-key road: their creation columns, a test criterion's defaults and
// its lock through the test, and the targets of the coverage rows.
#include "client/entities/test_lab/run_criteria/criteria_entities.h"

#include "client/core/entities/entity_key.h"
#include "client/core/errors/global_errors.h"
#include "client/core/link/user_session.h"
#include "client/core/text/string_table.h"
#include "client/core/values/variant_helpers.h"
#include "client/framework/extensions/entity_by_key.h"
#include "client/idl/run_criteria.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch_driver.h"

namespace {

constexpr LONG kLockOwner = 14;
constexpr LONG kUnlockOwner = 15;
constexpr UINT kNoRunMessage = 103;
constexpr char16_t kOneCriterion[] = u"ADD_TESTCRITERIA1";

}  // namespace

// The caller's vector is emptied first, so old entries never mix in. The names follow the order
// given to the constructor: a run iteration yields RNI_ORDER, then RNI_STATUS.
HRESULT CRunDependentEntity::GetCreationColumns(std::vector<CBstr>& columns) {
  columns.clear();
  for (const char16_t* column : creationColumns_) columns.emplace_back(column);
  return S_OK;
}

// The base sets the owner up first, and its failure ends the call before any default is written.
// The defaults then go only to a criterion that get_Virtual reports as virtual; for others the
// base's result is simply passed on.
HRESULT TestCriterionBase::InitDefaultSubtype(LONG ownerId, const CRemApiLinkXPtr& link) {
  const HRESULT hr = CRunDependentEntity::InitDefaultSubtype(ownerId, link);
  if (FAILED(hr)) return hr;
  const auto session = UserSessionOf(link);
  // Read before the entity's lock is taken, so the session is not asked under it. Without a
  // session the name is empty, and an empty text is what TCR_CREATED_BY gets.
  const CBstr user = session ? session->UserName() : CBstr();
  const qv::sys::CriticalSectionLock guard(EntityLock());
  // Starting at VARIANT_FALSE means a get_Virtual that fails without writing leaves the fields as
  // they are.
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  get_Virtual(&isVirtual);
  if (isVirtual == VARIANT_TRUE) {
    SetFieldValueKeepOriginal(CBstr(u"TCR_EXECUTION_STATUS"), CBstr(qv::core::LoadStringResource(kNoRunMessage)));
    SetFieldValueKeepOriginal(CBstr(u"TCR_CREATED_BY"), user);
  }
  return hr;
}

// changed may be null. It is set before the event goes out, so it reads VARIANT_FALSE whatever the
// test does; only the returned result tells whether the event succeeded.
HRESULT TestCriterionBase::LockObject(VARIANT_BOOL* changed) {
  if (changed) *changed = VARIANT_FALSE;
  // The criterion holds no lock of its own: the test locks itself. The
  // event goes out with the criterion's lock let go, since the test takes
  // its own lock and calls the server.
  CBstr text(kOneCriterion);
  return SendOwnerEvent(kLockOwner, text);
}

// Carries the same text as LockObject, so the two requests differ only in the event number.
HRESULT TestCriterionBase::UnLockObject() {
  CBstr text(kOneCriterion);
  return SendOwnerEvent(kUnlockOwner, text);
}

// Goes from the link to the TEST factory, from TCR_TEST_ID to the test, and asks that object for
// its lock state. On a failure along the way locked stays VARIANT_FALSE, so a caller must look at
// the result before trusting the value.
HRESULT TestCriterionBase::get_IsLocked(VARIANT_BOOL* locked) {
  if (!locked) return E_POINTER;
  *locked = VARIANT_FALSE;
  CRemApiLinkXPtr link = link_;
  CComPtr<IDispatch> object;
  HRESULT hr = link.GetFactoryByTableName(CBstr(u"TEST"), &object);
  if (FAILED(hr)) return hr;
  CComPtr<IBaseFactory> tests;
  // A null object that came with a success code skips QueryInterface and leaves hr at S_OK; the
  // line below then turns it into E_FAIL, so an absent factory is not reported as success. The
  // test object further down is handled the same way.
  if (!object || FAILED(hr = object->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&tests)))) {
    return FAILED(hr) ? hr : E_FAIL;
  }
  LONG testId = 0;
  {
    // Held only while the id is read; the factory and the test are called after it is let go.
    const qv::sys::CriticalSectionLock guard(EntityLock());
    if (FAILED(hr = GetFieldLong(CBstr(u"TCR_TEST_ID"), &testId))) return hr;
  }
  // A VT_I4 variant owns no memory, so no return path below has to clear the key.
  VARIANT key;
  VariantInit(&key);
  key.vt = VT_I4;
  key.lVal = testId;
  CComPtr<IDispatch> test;
  if (FAILED(hr = tests->get_Item(key, &test))) return hr;
  CComPtr<IObjectLockingSupport> locking;
  if (!test || FAILED(hr = test->QueryInterface(IObjectLockingSupport::kIid, reinterpret_cast<void**>(&locking)))) {
    return FAILED(hr) ? hr : E_FAIL;
  }
  return locking->get_IsLocked(locked);
}

// Builds a key for the target out of the row's own key and looks the entity up by it. With
// CNC_CONFIGURATION_ID 12 and table TEST_CONFIGS, the key gets id 12 and type TEST_CONFIGS while
// the rest stays the row's.
HRESULT CCoverageRowEntity::GetTarget(const char16_t* targetColumn, const char16_t* targetTable, IDispatch** target) {
  if (!target) return E_POINTER;
  *target = nullptr;
  LONG id = 0;
  CBstr ownKey;
  {
    // The id and the key text are read under one hold of the lock, so they describe the same state
    // of the row. The lookup itself runs without it.
    const qv::sys::CriticalSectionLock guard(EntityLock());
    const HRESULT hr = GetFieldLong(CBstr(targetColumn), &id);
    if (FAILED(hr)) return hr;
    ownKey = GetKeyText();
  }
  // The target lies where the row lies: the row's own key (its baseline
  // included) with the target's table and id; a row without a key text
  // names the connected project.
  std::unique_ptr<CExtensibleID> key = CExtensibleID::Parse(ownKey);
  if (!key) {
    const auto session = UserSessionOf(link_);
    if (!session) return Global::MakeQvError(1021, u"Project is not connected.", IID_NULL, IID_NULL);
    key = std::make_unique<CExtensibleID>(session->DomainName(), session->ProjectName(), id, CBstr(targetTable));
  }
  // On a parsed key these replace the row's own id and table, without which the lookup would find
  // the row itself. On a key made from the session they write the same values again.
  key->SetId(id);
  key->SetType(CBstr(targetTable));
  CRemApiLinkXPtr link = link_;
  const HRESULT hr = GetEntityByExtensibleKey(*key, link, target);
  // Other success codes are folded into S_OK.
  return FAILED(hr) ? hr : S_OK;
}

// Gets the factory from the parent's property, gives it the cycles and then asks it for a list.
// SetCyclesContext has to come before NewList, because the coverage factory reads the context
// while it builds the list request.
HRESULT ConfigurationCoverageBase::GetCriterionCoverage(IDispatch* cycles, IList** list, IDispatch* wrapper) {
  if (!list) return E_POINTER;
  *list = nullptr;
  CComPtr<IDispatch> parent;
  HRESULT hr = GetParentObject(&parent, wrapper, link_);
  if (FAILED(hr)) return hr;
  if (!parent) return E_FAIL;
  VARIANT value;
  VariantInit(&value);
  if (FAILED(hr = qv::com::GetProperty(parent.get(), u"CriterionCoverageFactory", &value))) return hr;
  CComPtr<ICriterionCoverageFactory> factory;
  // Only a non-null VT_DISPATCH is asked for the interface; an empty or otherwise typed property
  // gives E_NOINTERFACE.
  if (value.vt == VT_DISPATCH && value.pdispVal) {
    hr = value.pdispVal->QueryInterface(ICriterionCoverageFactory::kIid, reinterpret_cast<void**>(&factory));
  } else {
    hr = E_NOINTERFACE;
  }
  // Clearing releases the property's reference. The factory pointer already holds its own from
  // QueryInterface, so it outlives the variant.
  VariantClear(&value);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = factory->SetCyclesContext(cycles))) return hr;
  CBstr id;
  {
    const qv::sys::CriticalSectionLock guard(EntityLock());
    VARIANT own;
    VariantInit(&own);
    // The result is checked only after the variant is cleared, so a failure does not leak what
    // get_ID put there.
    hr = get_ID(&own);
    id = CBstr(CBstr::FromVariant(own));
    VariantClear(&own);
    if (FAILED(hr)) return hr;
  }
  // For row 42 the text is "[Filter]OTHER_CONTEXT:42".
  const CBstr filter = CBstr(u"[Filter]OTHER_CONTEXT:") + id;
  // This method owns the allocated string and frees it before returning, whether or not NewList
  // succeeded.
  BSTR text = filter.AllocSysString();
  hr = factory->NewList(text, list);
  SysFreeString(text);
  return hr;
}
