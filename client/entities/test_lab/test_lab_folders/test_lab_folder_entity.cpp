/*
 * Implements a test-lab folder's rules on top of the generic tree entity: child factories, the
 * flat view of test instances, the release cycle and the instance counts. Cycle writes, by field
 * name or by property, meet in put_TargetCycle, which resolves the value, compares it with the
 * father's cycle and only then lets the base class store it. The child factories are made through
 * one helper that binds them to this folder. Server exceptions in the count request are turned
 * into HRESULTs before they reach the caller.
 */
#include "client/entities/test_lab/test_lab_folders/test_lab_folder_entity.h"

#include "client/core/errors/error_codes.h"
#include "client/core/errors/global_errors.h"
#include "client/core/link/named_call.h"
#include "client/core/records/frec.h"
#include "client/entities/test_lab/test_instances/test_instance_factory.h"
#include "client/entities/test_plan/test_folders/folder_names.h"
#include "client/framework/factory_template/factory_object.h"
#include "client/framework/factory_template/owned_child_factory.h"
#include "client/idl/entity_base.h"
#include "platform/errors/com_error.h"

namespace {

constexpr LONG kInvalidObject = 6000;
// A folder that names no sub-tree yet (not posted, or without a path).
constexpr LONG kVirtualFolderView = 6020;
// Messages of the cycle check, in the order it can fail: the object's ID cannot be read, a value
// is no number, the two cycles differ.
constexpr UINT kNoSuchCycle = 486;
constexpr UINT kCycleNotComparable = 487;
constexpr UINT kCycleNotValid = 488;
constexpr const char16_t* kCycleColumn = u"CF_ASSIGN_RCYC";

// Clears itself.
struct Held {
  VARIANT value;
  Held() { VariantInit(&value); }
  ~Held() { VariantClear(&value); }
  // A copy would hold the same string or object pointer, and both destructors would clear it.
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
};

// Follows one level of reference to another variant, as script callers often pass; other
// by-reference kinds come back unchanged. The result refers into the caller's value and must not
// outlive it.
const VARIANT& Referred(const VARIANT& value) {
  return value.vt == (VT_BYREF | VT_VARIANT) && value.pvarVal ? *value.pvarVal : value;
}

// Empty, Null, a null string and "" mean no cycle. The number -1 is not among them, so
// ResolveCycle marks it as a value to check.
bool IsNoCycle(const VARIANT& value) {
  if (value.vt == VT_EMPTY || value.vt == VT_NULL) return true;
  if (value.vt == VT_BSTR) return !value.bstrVal || value.bstrVal[0] == 0;
  return false;
}

HRESULT CycleError(UINT message) { return Global::MakeQvError(kInvalidObject, message, GUID_NULL, GUID_NULL); }

}  // namespace

HRESULT CTestLabFolderBase::GetOwnerFactory(IBaseFactory** factory, const CRemApiLinkXPtr& link) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  CRemApiLinkXPtr asked = link;
  CComPtr<IDispatch> object;
  const HRESULT hr = asked.GetTestLabFolderFactory(&object);
  if (FAILED(hr)) return hr;
  if (!object) return E_POINTER;
  return object->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(factory));
}

// The getters and GetChildFactories share this path, so their factories are bound under the same
// folder type whichever way they were asked for.
HRESULT CTestLabFolderBase::OwnedFactory(const char16_t* factoryClass, IDispatch** factory,
                                         const CRemApiLinkXPtr& link) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  return CreateFactoryOwnedBy(*this, kTestLabFolderType, factoryClass, link, factory);
}

HRESULT CTestLabFolderBase::get_TestLabFolderFactory(IDispatch** factory, const CRemApiLinkXPtr& link) {
  return OwnedFactory(u"CTestLabFolderFactory", factory, link);
}

HRESULT CTestLabFolderBase::get_TestSetFactory(IDispatch** factory, const CRemApiLinkXPtr& link) {
  return OwnedFactory(u"CTestSetFactory", factory, link);
}

// Needs a posted folder with a path. It makes a factory of the test-instance class, sets it up
// with the folder's ID and path, and hands it out only after that succeeded, so a failure leaves
// the result null.
HRESULT CTestLabFolderBase::get_TestInstanceFlatViewFactory(IDispatch** factory, const CRemApiLinkXPtr& link) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  // Without a path the view would name no folder and list the instances of
  // no test set, which a caller cannot tell from an empty folder; a folder
  // not yet posted has none.
  const auto noPath = [this] {
    return Global::MakeQvError(kVirtualFolderView,
                               u"Can not get TestInstanceFlatViewFactory for a folder that is not posted.",
                               TypeInfo().typeGuid, IID_IBaseField);
  };
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  get_Virtual(&isVirtual);
  if (isVirtual != VARIANT_FALSE) return noPath();
  const CBstr pathColumn(u"CF_ITEM_PATH");
  CBstr path;
  HRESULT hr = GetFieldString(pathColumn, path);
  if (FAILED(hr)) return hr;
  // The path may merely not be loaded yet, so the folder is refreshed once and read again before
  // an empty path counts as an error.
  if (path.IsEmpty()) {
    if (FAILED(hr = Refresh()) || FAILED(hr = GetFieldString(pathColumn, path))) return hr;
  }
  if (path.IsEmpty()) return noPath();
  LONG id = 0;
  if (FAILED(hr = GetNodeId(&id))) return hr;
  const FactoryClass* row = FindFactoryClass(u"CTSTestFactory");
  if (!row) return REGDB_E_CLASSNOTREG;
  CComPtr<IUnknown> made;
  if (FAILED(hr = CreateFactoryObjectOfClass(*row, &made))) return hr;
  CComPtr<IFactoryTemplate> object;
  if (FAILED(hr = made->QueryInterface(IFactoryTemplate::kIid, reinterpret_cast<void**>(&object)))) return hr;
  // The template's own object until the test instances install theirs.
  auto* instances = dynamic_cast<CTSTestFactory*>(&object->Core());
  if (!instances) return REGDB_E_CLASSNOTREG;
  // The key holds a plain number and owns nothing, so it needs no VariantClear on the early
  // returns.
  VARIANT key;
  VariantInit(&key);
  key.vt = VT_I4;
  key.lVal = id;
  if (FAILED(hr = instances->InitializeForFolder(key, path, link))) return hr;
  return made->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(factory));
}

HRESULT CTestLabFolderBase::GetChildFactories(std::vector<CComPtr<IBaseFactory>>& factories,
                                              const CRemApiLinkXPtr& link) {
  AvailableChildFactories(
      {u"CTestLabFolderFactory", u"CTestSetFactory"},
      [&](const char16_t* factoryClass, IDispatch** made) { return OwnedFactory(factoryClass, made, link); },
      factories);
  return S_OK;
}

// Matches column names without regard to case. put_TargetCycle writes through the base class's
// put_Field, not this one; calling this one would recurse without end.
HRESULT CTestLabFolderBase::put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                                      PutOrigin origin) {
  if (name.EqualsNoCase(CBstr(kCycleColumn))) return put_TargetCycle(value, wrapper, link_);
  if (name.EqualsNoCase(CBstr(u"CF_ITEM_NAME"))) {
    VARIANT trimmed = qv::test_folders::TrimmedNameValue(Referred(value));
    const HRESULT hr = CQvBaseTreeField::put_Field(name, trimmed, wrapper, origin);
    VariantClear(&trimmed);
    return hr;
  }
  return CQvBaseTreeField::put_Field(name, value, wrapper, origin);
}

// Reduces the forms a cycle can be given in to one value. Resolved is initialized before anything
// can fail, so the caller can clear it on every path.
HRESULT CTestLabFolderBase::ResolveCycle(const VARIANT& given, VARIANT* resolved, bool& checked) {
  const VARIANT& value = Referred(given);
  checked = false;
  VariantInit(resolved);
  if (IsNoCycle(value)) {
    resolved->vt = VT_I4;
    resolved->lVal = -1;
    return S_OK;
  }
  checked = true;
  if (value.vt == VT_DISPATCH) {
    CComPtr<IBaseField> cycle;
    if (!value.pdispVal ||
        FAILED(value.pdispVal->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&cycle)))) {
      return E_POINTER;
    }
    if (FAILED(cycle->get_ID(resolved))) {
      // Drops whatever the failed call may have left before the error is returned.
      VariantClear(resolved);
      return CycleError(kNoSuchCycle);
    }
    return S_OK;
  }
  // Other kinds are copied without a check of their type. A text such as "abc" fails only when
  // CheckAgainstFather has a father's cycle to compare it with.
  return VariantCopy(resolved, &value);
}

// Compares the resolved cycle with that of the direct father only. S_OK means no objection, which
// includes the cases where there is nothing to compare with.
HRESULT CTestLabFolderBase::CheckAgainstFather(const VARIANT& cycle, IDispatch* wrapper,
                                               const CRemApiLinkXPtr& link) {
  LONG id = kTestLabRootFolderId;
  // The starting value is the root's ID. The root passes unchecked, and so does a folder whose ID
  // cannot be read.
  if (FAILED(GetNodeId(&id)) || id == kTestLabRootFolderId) return S_OK;
  CComPtr<IDispatch> fatherObject;
  HRESULT hr = GetParentObject(&fatherObject, wrapper, link);
  if (FAILED(hr)) return hr;
  CComPtr<IBaseField> father;
  if (!fatherObject ||
      FAILED(fatherObject->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&father)))) {
    return S_OK;
  }
  Held fatherId;
  if (FAILED(hr = father->get_ID(&fatherId.value))) return hr;
  // A father's ID that does not convert to a number is not taken for the root, so the check goes
  // on.
  if (SUCCEEDED(VariantChangeType(&fatherId.value, &fatherId.value, 0, VT_I4)) &&
      fatherId.value.lVal == kTestLabRootFolderId) {
    return S_OK;
  }
  Held fathers;
  // get_Field takes a BSTR, which carries a length prefix, so the column name is allocated as one
  // and freed before the result is tested.
  BSTR column = SysAllocString(kCycleColumn);
  hr = father->get_Field(column, &fathers.value);
  SysFreeString(column);
  if (FAILED(hr)) return hr;
  Held fatherCycle;
  bool fatherChecked = false;
  // The father's value goes through the same resolver, so a cycle held as an object is compared by
  // its ID. An empty one ends the check here; one stored as the number -1 ends it below.
  if (FAILED(hr = ResolveCycle(fathers.value, &fatherCycle.value, fatherChecked))) return hr;
  if (!fatherChecked) return S_OK;
  Held mine;
  Held theirs;
  // The conversions go into separate variants, leaving the value to be stored in its own type. The
  // text "7" and the number 7 therefore compare as equal.
  if (FAILED(VariantChangeType(&mine.value, &cycle, 0, VT_I4)) ||
      FAILED(VariantChangeType(&theirs.value, &fatherCycle.value, 0, VT_I4))) {
    return CycleError(kCycleNotComparable);
  }
  // A father without a cycle (-1) leaves the folder free.
  if (theirs.value.lVal == -1) return S_OK;
  // With a father on cycle 5, the value 5 passes and 7 is refused.
  return mine.value.lVal == theirs.value.lVal ? S_OK : CycleError(kCycleNotValid);
}

// The order matters: the field is written last, so a refused value leaves the old cycle in place.
// A value meaning no cycle skips the father check and is stored as -1.
HRESULT CTestLabFolderBase::put_TargetCycle(const VARIANT& value, IDispatch* wrapper, const CRemApiLinkXPtr& link) {
  Held cycle;
  bool checked = false;
  HRESULT hr = ResolveCycle(value, &cycle.value, checked);
  if (FAILED(hr)) return hr;
  if (checked && FAILED(hr = CheckAgainstFather(cycle.value, wrapper, link))) return hr;
  return CQvBaseTreeField::put_Field(CBstr(kCycleColumn), cycle.value, wrapper);
}

HRESULT CTestLabFolderBase::get_TargetCycle(VARIANT* value, IDispatch* wrapper) {
  if (!value) return E_POINTER;
  VariantInit(value);
  return get_Field(CBstr(kCycleColumn), value, wrapper);
}

// The counts come from the server on each call and are not kept in the folder. Both results are
// zeroed first, so they read 0 if the ID or the request fails.
HRESULT CTestLabFolderBase::GetInstancesInformation(LONG* all, LONG* notExecuted, const CRemApiLinkXPtr& link) {
  if (!all || !notExecuted) return E_POINTER;
  *all = 0;
  *notExecuted = 0;
  LONG id = 0;
  HRESULT hr = GetNodeId(&id);
  if (FAILED(hr)) return hr;
  CFrec request;
  request.AddLong(u"CF_ITEM_ID", id);
  CBstr answerText;
  // The named call reports failure by throwing, and a ComError must not leave a method that
  // answers with an HRESULT.
  try {
    answerText = NamedServerCall(link, u"GetTestSetFolderMetaData", request.WriteText());
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, GUID_NULL, GUID_NULL);
  }
  CFrec answer(answerText);
  answer.ReadRecord();
  *all = answer.GetLong(u"TOTAL_INST");
  *notExecuted = answer.GetLong(u"TOTAL_UNEXECUTED");
  return S_OK;
}
