/*
 * Adds, removes, lists, pastes and looks up cycles, putting the steps peculiar to releases around
 * the shared keyed factory. Adding and removing clear the connection's release tree root. A paste
 * goes through CheckPaste first, which asks GetReleaseIdOfCycle about the copied ids and stops
 * before the base class is reached when one does not fit. The requirements use the same lookup
 * through a small service object, so a change to it affects both pasting and requirements.
 */
#include "client/entities/releases/cycles/cycle_factory.h"

#include <memory>

#include "client/core/records/frec.h"
#include "client/entities/libraries/library_folders/tree_factory_support.h"
#include "client/entities/releases/release_folders/tree_root.h"
#include "client/entities/releases/releases/id_list_items.h"
#include "client/entities/releases/releases/release_factory.h"
#include "client/entities/requirements/req_entity/cycle_releases.h"
#include "client/framework/factory_mail/factory_clipboard.h"

namespace {

constexpr LONG kNotCreated = 1421;
constexpr LONG kSingleCycle = 17;
constexpr LONG kMultiCycle = 18;
constexpr LONG kCycleModule = 8;
constexpr LONG kCycleProperty = 10;

// Looks through one level of reference, as scripts may pass a VARIANT by reference; the result
// points into the caller's data and must not outlive it.
const VARIANT& Given(const VARIANT& data) {
  return data.vt == (VT_BYREF | VT_VARIANT) && data.pvarVal ? *data.pvarVal : data;
}

// The requirements ask the connection's cycle factory.
class CycleReleasesOfFactory final : public IReqCycleReleases {
 public:
  // Asks the factory for _ICycleReleaseService, one of the two faces OwnFaceFor adds, and ends in
  // GetReleaseIdOfCycle. A failure before that call leaves releaseId untouched.
  HRESULT ReleaseOfCycle(const CRemApiLinkXPtr& link, LONG cycleId, LONG& releaseId) override {
    CComPtr<IDispatch> factory;
    HRESULT hr = CycleFactoryOf(link, &factory);
    if (FAILED(hr)) return hr;
    CComPtr<_ICycleReleaseService> service;
    if (FAILED(hr = factory->QueryInterface(_ICycleReleaseService::kIid, reinterpret_cast<void**>(&service)))) {
      return hr;
    }
    return service->GetReleaseIdOfCycle(cycleId, &releaseId);
  }
};

}  // namespace

// Each cast names the base whose IUnknown is meant, since the class has several. No reference is
// added here.
IUnknown* CCycleFactory::OwnFaceFor(REFIID iid) {
  if (iid == IFieldValueConversion::kIid) return static_cast<IFieldValueConversion*>(this);
  if (iid == _ICycleReleaseService::kIid) return static_cast<_ICycleReleaseService*>(this);
  return CKeyedFactory::OwnFaceFor(iid);
}

HRESULT CCycleFactory::AddOwnerContext(CFrec& request, const CBstr&) {
  AddOwnerFolder(*this, request);
  return S_OK;
}

HRESULT CCycleFactory::NewList(BSTR Filter, IList** pList) {
  return NewListByName(*this, Filter, u"RCYC_NAME", pList);
}

HRESULT CCycleFactory::AddItem(VARIANT ItemData, IDispatch** pItem) {
  const CLogRecord trace = WrapperTrace("AddItem", this);
  if (!pItem) return E_POINTER;
  *pItem = nullptr;
  const VARIANT& given = Given(ItemData);
  // An empty argument is refused before the tree root is touched. The later steps get ItemData as
  // it came, not the unwrapped value.
  if (given.vt == VT_EMPTY) return E_INVALIDARG;
  // Runs before the argument is checked, so an add that is refused afterwards has cleared the root
  // as well.
  HRESULT hr = ClearReleaseTreeRoot(Link());
  if (FAILED(hr)) return hr;
  if (FAILED(hr = CheckAddArgument(*this, ItemData))) return hr;
  CComPtr<IDispatch> made;
  if (FAILED(hr = AddOfArgument(*this, ItemData, u"RCYC_PARENT_ID", made))) return hr;
  *pItem = made.Detach();
  return S_OK;
}

HRESULT CCycleFactory::RemoveItem(VARIANT ItemKey) {
  HRESULT hr = CKeyedFactory::RemoveItem(ItemKey);
  // A removal that failed changes nothing in the tree, so the root is cleared only after success.
  if (FAILED(hr)) return hr;
  return ClearReleaseTreeRoot(Link());
}

HRESULT CCycleFactory::BuildCoverageGraph(LONG CycleID, IDispatch** pGraph) {
  const CLogRecord trace = WrapperTrace("BuildCoverageGraph", this);
  if (!pGraph) return E_POINTER;
  *pGraph = nullptr;
  return FailOnThrow([&] { return BuildReleaseCoverageGraph(Link(), kCycleModule, kCycleProperty, CycleID, pGraph); });
}

// Lets a null clipboard text pass, leaving it to the base class. Otherwise the source must match
// and each copied cycle must belong to the target release; the first that does not ends the check.
HRESULT CCycleFactory::CheckPaste(BSTR ClipboardData, BSTR TargetID) {
  if (!ClipboardData) return S_OK;
  CFactoryClipboard clipboard(*this);
  if (!clipboard.IsSameSource(ClipboardData)) return Fail(kNotCreated, u"You cannot copy a cycle to another project.");
  CFrec copied{CBstr(ClipboardData)};
  copied.ReadRecord();
  std::vector<CBstr> ids;
  copied.Get(u"IDS").SplitToList(u",", ids);
  // A null target becomes an empty text, which no release number equals, so a copied cycle is then
  // refused.
  const CBstr target(TargetID ? TargetID : u"");
  for (const CBstr& id : ids) {
    VARIANT key;
    VariantInit(&key);
    id.CopyToVariant(&key);
    VARIANT number;
    VariantInit(&number);
    const bool isNumber = SUCCEEDED(VariantChangeType(&number, &key, 0, VT_I4));
    VariantClear(&key);
    // Starts at 0 because GetReleaseIdOfCycle succeeds without writing when the parent is not a
    // number.
    LONG release = 0;
    // Releases are compared as text. With IDS "12,15" and target "7", cycle 12 in release 7
    // passes, while cycle 15 in release 8 gives "8" and refuses the whole paste.
    if (!isNumber || FAILED(GetReleaseIdOfCycle(number.lVal, &release)) || CBstr(release).View() != target.View()) {
      return Fail(kNotCreated, u"You cannot copy a cycle to another release.");
    }
  }
  return S_OK;
}

HRESULT CCycleFactory::PasteFromClipBoard(BSTR ClipboardData, BSTR TargetID, LONG mode, LONG OrderID) {
  const HRESULT hr = FailOnThrow([&] { return CheckPaste(ClipboardData, TargetID); });
  if (FAILED(hr)) return hr;
  return CKeyedFactory::PasteFromClipBoard(ClipboardData, TargetID, mode, OrderID);
}

HRESULT CCycleFactory::PasteFromClipBoardEx(BSTR ClipboardData, BSTR TargetID, LONG mode, LONG OrderID, BSTR* pVal) {
  // Cleared ahead of the check, so a refused paste leaves the caller a null text.
  if (pVal) *pVal = nullptr;
  const HRESULT hr = FailOnThrow([&] { return CheckPaste(ClipboardData, TargetID); });
  if (FAILED(hr)) return hr;
  return CKeyedFactory::PasteFromClipBoardEx(ClipboardData, TargetID, mode, OrderID, pVal);
}

HRESULT CCycleFactory::ConvertFieldValue(LONG dataType, BSTR text, VARIANT* value) {
  if (!value) return E_POINTER;
  if (dataType != kSingleCycle && dataType != kMultiCycle) {
    // Other data types answer success with an empty value. VariantClear reads the old content, so
    // the caller must pass an initialised VARIANT.
    VariantClear(value);
    return S_OK;
  }
  return FailOnThrow(
      [&] { return ItemsOfIdText(*this, CBstr(u"RCYC_ID"), CBstr(text), dataType == kSingleCycle, value); });
}

HRESULT CCycleFactory::GetReleaseIdOfCycle(LONG CycleId, LONG* ReleaseId) {
  if (!ReleaseId) return E_POINTER;
  VARIANT key;
  VariantInit(&key);
  key.vt = VT_I4;
  key.lVal = CycleId;
  CComPtr<IDispatch> cycle;
  // The key is a plain number and needs no clearing. A lookup that fails, or finds nothing, is
  // reported as E_POINTER.
  if (FAILED(ItemBody(key, &cycle)) || !cycle) return E_POINTER;
  CComPtr<IBaseField> fields;
  HRESULT hr = cycle->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&fields));
  if (FAILED(hr)) return hr;
  VARIANT parent;
  VariantInit(&parent);
  BSTR column = SysAllocString(u"RCYC_PARENT_ID");
  hr = fields->get_Field(column, &parent);
  SysFreeString(column);
  if (FAILED(hr)) return hr;
  VARIANT number;
  VariantInit(&number);
  // The field may hold its number in another type, hence the conversion.
  if (SUCCEEDED(VariantChangeType(&number, &parent, 0, VT_I4))) *ReleaseId = number.lVal;
  VariantClear(&parent);
  return S_OK;
}

// The removal below must use the same name as this registration.
void RegisterCycleFactory() { InstallKeyedFactory<CCycleFactory>(u"CCycleFactory"); }

void UnregisterCycleFactory() { RemoveKeyedFactory(u"CCycleFactory"); }

// The service object has no state and gets the link with each call, so one instance can serve
// several connections.
void InstallCycleReleasesForRequirements() { SetReqCycleReleases(std::make_shared<CycleReleasesOfFactory>()); }

void RemoveCycleReleasesForRequirements() { SetReqCycleReleases(nullptr); }
