/*
 * Adds to the keyed factories what the folder and model classes answer for themselves, and
 * installs and removes all five classes by name. The folder factory offers two more interfaces
 * through OwnFaceFor and leaves other ids to its base. Its list of sub-folders borrows the
 * caller's filter, narrows it to one parent and then puts the old text back. The methods that
 * return an object check the out pointer and clear it before any work, so an early failure leaves
 * it null.
 */
#include "client/entities/business_components/bp_models/bp_model_factories.h"

#include <vector>

#include "client/core/errors/global_errors.h"
#include "client/core/link/named_call.h"
#include "client/core/link/server_call_text.h"
#include "client/core/values/text_list.h"
#include "client/core/values/variant_list.h"
#include "client/idl/filter.h"
#include "platform/errors/com_error.h"

namespace {

// UnregisterBPModelFactories walks this table alone, so it must hold the same names that
// RegisterBPModelFactories installs; a class missing here would stay installed.
constexpr const char16_t* kClasses[] = {u"CBPModelFolderFactory", u"CBPModelFactory", u"CBPModelPathFactory",
                                        u"CBPModelElementFactory", u"CBPMLinkFactory"};

}  // namespace

CBPModelFolderFactory::CBPModelFolderFactory(const FactoryClass& row) : Keyed(row) {
  RegisterDualFace(static_cast<IDispatchImpl<ISupportHierarchicalFilter>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<IMailableFactory>*>(this));
}

IUnknown* CBPModelFolderFactory::OwnFaceFor(REFIID iid) {
  if (iid == ISupportHierarchicalFilter::kIid) {
    // The cast goes through the same base that the constructor registers, so a client gets one and
    // the same face either way.
    return static_cast<ISupportHierarchicalFilter*>(static_cast<IDispatchImpl<ISupportHierarchicalFilter>*>(this));
  }
  if (iid == IMailableFactory::kIid) {
    return static_cast<IMailableFactory*>(static_cast<IDispatchImpl<IMailableFactory>*>(this));
  }
  return Keyed::OwnFaceFor(iid);
}

HRESULT CBPModelFactory::GetColumnPrefix(CBstr& prefix) {
  prefix = CBstr(u"BPMM_");
  return S_OK;
}

HRESULT CBPModelFolderFactory::InterfaceSupportsErrorInfo(REFIID riid) {
  if (riid == IBPModelFolderFactory::kIid || riid == ISupportHierarchicalFilter::kIid) return S_OK;
  return Keyed::InterfaceSupportsErrorInfo(riid);
}

HRESULT CBPModelFolderFactory::get_Root(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_Root", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  // The root is fetched like an ordinary item, by a VT_I4 key holding 1.
  VARIANT root;
  VariantInit(&root);
  root.vt = VT_I4;
  root.lVal = kBPModelRootFolderId;
  return ItemBody(root, pVal);
}

HRESULT CBPModelFolderFactory::GetFilteredChildren(LONG FatherID, IDispatch* Filter, IList** pList) {
  const CLogRecord trace = WrapperTrace("GetFilteredChildren", this);
  if (!pList) return E_POINTER;
  *pList = nullptr;
  return FailOnThrow([&]() -> HRESULT {
    HRESULT hr = S_OK;
    CComPtr<IDispatch> source(Filter);
    // Without a filter from the caller a new one is made, so the list is then limited by the
    // parent alone.
    if (!source && FAILED(hr = NewFilter(&source))) return hr;
    CComPtr<IQvFilter2> filter;
    if (!source || FAILED(hr = source->QueryInterface(IQvFilter2::kIid, reinterpret_cast<void**>(&filter)))) {
      // With no filter object at all the query is never tried and hr is still a success, hence
      // E_POINTER.
      return FAILED(hr) ? hr : E_POINTER;
    }
    BSTR kept = nullptr;
    if (FAILED(hr = filter->get__Text(&kept))) return hr;
    // The text has to be copied before the BSTR is freed, since it is needed again after the list
    // is made. Returns up to this point leave the filter untouched.
    const CBstr keptText(kept);
    SysFreeString(kept);
    const qv::core::InText column{CBstr(u"BPMF_PARENT_ID")};
    const qv::core::InText father{CBstr(FatherID)};
    // The list is made only when the parent condition was accepted; otherwise it would hold
    // folders of other parents.
    hr = filter->put_Filter(column, father);
    if (SUCCEEDED(hr)) hr = filter->NewList(pList);
    // The caller's filter is as it was, whatever the list did.
    const qv::core::InText restore{keptText};
    const HRESULT put = filter->put__Text(restore);
    // The error of the condition or the list comes first; a failure to restore the text is
    // reported only when both went well.
    if (FAILED(hr)) return hr;
    return put;
  });
}

HRESULT CBPModelFactory::get_BPModelNetworkLinks(IList** pVal) {
  const CLogRecord trace = WrapperTrace("get_BPModelNetworkLinks", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  CBstr answer;
  try {
    answer = NamedServerCall(Link(), u"GetBPModelNetworkLinks", CBstr());
  } catch (const qv::ComError& error) {
    // IID_NULL stands where an entity would give its type, as the call belongs to the factory and
    // to no single model.
    return Global::MakeQvError(error, IID_NULL, IBPModelFactory::kIid);
  }
  return CreateListOfCommaTexts(answer, pVal);
}

void RegisterBPModelFactories() {
  InstallKeyedFactory<CBPModelFolderFactory>(u"CBPModelFolderFactory");
  InstallKeyedFactory<CBPModelFactory>(u"CBPModelFactory");
  InstallKeyedFactory<CBPModelPathFactory>(u"CBPModelPathFactory");
  InstallKeyedFactory<CBPModelElementFactory>(u"CBPModelElementFactory");
  InstallKeyedFactory<CBPMLinkFactory>(u"CBPMLinkFactory");
}

void UnregisterBPModelFactories() {
  for (const char16_t* name : kClasses) RemoveKeyedFactory(name);
}
