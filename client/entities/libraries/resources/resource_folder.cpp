/*
 * Forwards the automation calls on a resource folder to its inner entity, which holds the fields
 * and makes the owned factories. Text and number properties go through the shared property
 * helpers, while put_ParentId and OwnedFactory check for the inner entity themselves. The
 * tree-node members answer without consulting it.
 */
#include "client/entities/libraries/resources/resource_folder.h"

namespace {

constexpr LONG kResourceFolderNodeType = 10;

}  // namespace

HRESULT CNBResourceFolder::OwnedFactory(const char* member, const char16_t* factoryClass, IDispatch** factory) {
  const CLogRecord trace = WrapperTrace(member, this);
  if (!factory) return E_POINTER;
  *factory = nullptr;
  // A wrapper without an entity answers kNotAttached; the out pointer is already null by then, so
  // the caller never sees a stale factory.
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->CreateOwnedFactory(factoryClass, factory);
}

HRESULT CNBResourceFolder::get_NBResourceFolderFactory(IDispatch** pVal) {
  return OwnedFactory("get_NBResourceFolderFactory", u"CNBResourceFolderFactory", pVal);
}

HRESULT CNBResourceFolder::get_NBResourceFactory(IDispatch** pVal) {
  return OwnedFactory("get_NBResourceFactory", u"CNBResourceFactory", pVal);
}

HRESULT CNBResourceFolder::get_ParentId(LONG* pVal) {
  return GetNumberProperty("get_ParentId", CBstr(u"RFO_PARENT_ID"), pVal);
}

HRESULT CNBResourceFolder::put_ParentId(LONG newVal) {
  const CLogRecord trace = WrapperTrace("put_ParentId", this);
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->PutFieldLong(CBstr(u"RFO_PARENT_ID"), newVal);
}

HRESULT CNBResourceFolder::get_Description(BSTR* pVal) {
  return GetTextProperty("get_Description", CBstr(u"RFO_DESCRIPTION"), pVal);
}

HRESULT CNBResourceFolder::put_Description(BSTR newVal) {
  return PutTextProperty("put_Description", CBstr(u"RFO_DESCRIPTION"), newVal);
}

HRESULT CNBResourceFolder::get_Type(LONG* pVal) {
  // The type is a constant, so it is available even when no entity is attached.
  if (!pVal) return E_POINTER;
  *pVal = kResourceFolderNodeType;
  return S_OK;
}

HRESULT CNBResourceFolder::AddNode(BSTR, IDispatch** pNode) {
  // The out pointer is cleared although the call fails, and a null one is tolerated.
  if (pNode) *pNode = nullptr;
  return E_NOTIMPL;
}

HRESULT CNBResourceFolder::FindChildNode(BSTR, IDispatch** pNode) {
  if (pNode) *pNode = nullptr;
  return E_NOTIMPL;
}

HRESULT CNBResourceFolder::get_Attribute(LONG* pVal) {
  if (pVal) *pVal = 0;
  return E_NOTIMPL;
}
