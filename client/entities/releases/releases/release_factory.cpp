/*
 * Adds, removes, lists and pastes releases on top of the keyed factory, and asks the connection's
 * graph builder for coverage graphs. Every change runs in one order: the server's work first, then
 * ClearReleaseTreeRoot, then the hand-out of the object, so a change that fails leaves the kept
 * tree as it was. The paste goes through the factory's own clipboard_ and fetches the new release
 * by the id in the answer.
 */
#include "client/entities/releases/releases/release_factory.h"

#include <array>

#include "client/core/connection/services/connection_services_objects.h"
#include "client/core/records/frec.h"
#include "client/core/values/variant_helpers.h"
#include "client/entities/libraries/library_folders/tree_factory_support.h"
#include "client/entities/releases/release_folders/tree_root.h"
#include "client/entities/releases/releases/id_list_items.h"
#include "platform/com/dispatch_driver.h"

namespace {

constexpr LONG kNotCreated = 1421;
constexpr LONG kWrongType = 1002;
constexpr LONG kPasteAsTemplate = 8;
constexpr LONG kSingleRelease = 15;
constexpr LONG kMultiRelease = 16;
constexpr LONG kCoverageGraph = 5;
constexpr LONG kReleaseModule = 7;
constexpr LONG kReleaseProperty = 11;

VARIANT Long(LONG value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

}  // namespace

HRESULT BuildReleaseCoverageGraph(const CRemApiLinkXPtr& link, LONG module, LONG property, LONG id,
                                  IDispatch** graph) {
  if (!graph) return E_POINTER;
  *graph = nullptr;
  CComPtr<IDispatch> builder;
  HRESULT hr = CreateConnectionObject(u"CGraphBuilder", CConnectionObjectArgs{link, nullptr, {}, false}, &builder);
  if (FAILED(hr)) return hr;
  if (!builder) return E_UNEXPECTED;
  // The graph is made in three steps: a definition of this module and kind, the entity's id set on
  // it, and BuildGraph on the result.
  const std::array<VARIANT, 2> kind{Long(module), Long(kCoverageGraph)};
  VARIANT made;
  VariantInit(&made);
  if (FAILED(hr = qv::com::CallMethod(builder.get(), u"CreateGraphDefinition", kind, &made))) return hr;
  CComPtr<IDispatch> definition;
  hr = VariantToDispatch(made, &definition);
  // The variant is cleared before hr is looked at, so the call's result is freed on both ways out;
  // definition is used on after this.
  VariantClear(&made);
  if (FAILED(hr)) return hr;
  // Property is an indexed property: the property number is the index and the id the value. For
  // release 42, Property(11) becomes 42.
  const std::array<VARIANT, 1> index{Long(property)};
  if (FAILED(hr = qv::com::PutProperty(definition.get(), u"Property", Long(id), index))) return hr;
  VARIANT definitionValue;
  VariantInit(&definitionValue);
  definitionValue.vt = VT_DISPATCH;
  // A borrowed pointer: definition keeps the reference, so definitionValue must not be cleared,
  // which would release it once too often.
  definitionValue.pdispVal = definition.get();
  const std::array<VARIANT, 1> built{definitionValue};
  VARIANT result;
  VariantInit(&result);
  if (FAILED(hr = qv::com::CallMethod(builder.get(), u"BuildGraph", built, &result))) return hr;
  hr = VariantToDispatch(result, graph);
  VariantClear(&result);
  return hr;
}

IUnknown* CReleaseFactory::OwnFaceFor(REFIID iid) {
  // Both faces returned here lead to IUnknown, so each cast names the base whose pointer is handed
  // out.
  if (iid == IReleaseFactory::kIid) return static_cast<IReleaseFactory2*>(static_cast<IDispatchImpl<IReleaseFactory2>*>(this));
  if (iid == IFieldValueConversion::kIid) return static_cast<IFieldValueConversion*>(this);
  return CKeyedFactory::OwnFaceFor(iid);
}

HRESULT CReleaseFactory::AddOwnerContext(CFrec& request, const CBstr&) {
  AddOwnerFolder(*this, request);
  return S_OK;
}

HRESULT CReleaseFactory::NewList(BSTR Filter, IList** pList) {
  return NewListByName(*this, Filter, u"REL_NAME", pList);
}

HRESULT CReleaseFactory::AddItem(VARIANT ItemData, IDispatch** pItem) {
  const CLogRecord trace = WrapperTrace("AddItem", this);
  if (!pItem) return E_POINTER;
  *pItem = nullptr;
  HRESULT hr = CheckAddArgument(*this, ItemData);
  if (FAILED(hr)) return hr;
  // The item stays in made until the tree root is cleared, so a failing HRESULT never comes with
  // an object in pItem.
  CComPtr<IDispatch> made;
  if (FAILED(hr = AddOfArgument(*this, ItemData, u"REL_PARENT_ID", made))) return hr;
  if (FAILED(hr = ClearReleaseTreeRoot(Link()))) return hr;
  *pItem = made.Detach();
  return S_OK;
}

HRESULT CReleaseFactory::RemoveItem(VARIANT ItemKey) {
  HRESULT hr = CKeyedFactory::RemoveItem(ItemKey);
  if (FAILED(hr)) return hr;
  return ClearReleaseTreeRoot(Link());
}

HRESULT CReleaseFactory::BuildCoverageGraph(LONG ReleaseID, IDispatch** pGraph) {
  const CLogRecord trace = WrapperTrace("BuildCoverageGraph", this);
  if (!pGraph) return E_POINTER;
  *pGraph = nullptr;
  // BuildReleaseCoverageGraph catches nothing itself, so exceptions are stopped here, at the
  // automation boundary.
  return FailOnThrow(
      [&] { return BuildReleaseCoverageGraph(Link(), kReleaseModule, kReleaseProperty, ReleaseID, pGraph); });
}

HRESULT CReleaseFactory::PasteReleaseFromTemplate(BSTR ClipboardData, BSTR targetParentId, IDispatch** pItem) {
  const CLogRecord trace = WrapperTrace("PasteReleaseFromTemplate", this);
  if (!pItem) return E_POINTER;
  *pItem = nullptr;
  // No text is not an error: the caller gets S_FALSE and a null item, so SUCCEEDED alone does not
  // prove a release was made.
  if (!ClipboardData) return S_FALSE;
  return FailOnThrow([&]() -> HRESULT {
    CFrec copied{CBstr(ClipboardData)};
    copied.ReadRecord();
    // Checked before anything is sent: a record copied from another table is refused with 1002.
    if (!copied.Get(u"TYPE").EqualsNoCase(TableName())) return Fail(kWrongType, u"You can copy only release entity.");
    copied.Set(u"IGNORE_DUPLICATE_NAME_EXCEPTION", CBstr());
    CBstr answerText;
    HRESULT hr = clipboard_.PasteFromClipBoard(copied.WriteText(), CBstr(targetParentId), kPasteAsTemplate, answerText);
    if (FAILED(hr)) return hr;
    CFrec answer(answerText);
    answer.ReadRecord();
    // The answer is nested: the text of IDS is itself a record and has to be read a second time
    // before TARGET_ID can be found.
    CFrec ids(answer.Get(u"IDS"));
    ids.ReadRecord();
    const LONG id = ids.GetLong(u"TARGET_ID");
    if (id <= 0) return Fail(kNotCreated, u"Server failed to create requested object");
    VARIANT key;
    VariantInit(&key);
    key.vt = VT_I4;
    key.lVal = id;
    CComPtr<IDispatch> made;
    if (FAILED(hr = ItemBody(key, &made))) return hr;
    // The new release is in the tree as much as one AddItem made: the
    // tree, listed before, must show it too.
    if (FAILED(hr = ClearReleaseTreeRoot(Link()))) return hr;
    *pItem = made.Detach();
    return S_OK;
  });
}

HRESULT CReleaseFactory::ConvertFieldValue(LONG dataType, BSTR text, VARIANT* value) {
  if (!value) return E_POINTER;
  if (dataType != kSingleRelease && dataType != kMultiRelease) {
    // The caller must pass an initialized VARIANT, as VariantClear reads its type. Any data type
    // but 15 and 16 gives an empty value and S_OK.
    VariantClear(value);
    return S_OK;
  }
  return FailOnThrow([&] {
    return ItemsOfIdText(*this, CBstr(u"REL_ID"), CBstr(text), dataType == kSingleRelease, value);
  });
}

void RegisterReleaseFactory() { InstallKeyedFactory<CReleaseFactory>(u"CReleaseFactory"); }

void UnregisterReleaseFactory() { RemoveKeyedFactory(u"CReleaseFactory"); }
