/*
 * Gives a library folder its automation face and leaves the work to the inner entity, which keeps
 * the children and makes the owned factories. Members that need the entity answer kNotAttached
 * without one, while dropping children is then simply skipped. Node operations the folder does not
 * offer clear their out slot and answer E_NOTIMPL.
 */
#include "client/entities/libraries/library_folders/library_folder.h"

namespace {

constexpr LONG kLibraryFolderNodeType = 6;

}  // namespace

// The caller passes its own member name, so the trace shows the property that was asked for and
// not this helper.
HRESULT CLibraryFolder::OwnedFactory(const char* member, const char16_t* factoryClass, IDispatch** factory) {
  const CLogRecord trace = WrapperTrace(member, this);
  if (!factory) return E_POINTER;
  *factory = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->CreateOwnedFactory(factoryClass, factory);
}

HRESULT CLibraryFolder::get_LibraryFactory(IDispatch** pVal) {
  return OwnedFactory("get_LibraryFactory", u"CLibraryFactory", pVal);
}

HRESULT CLibraryFolder::get_LibraryFolderFactory(IDispatch** pVal) {
  return OwnedFactory("get_LibraryFolderFactory", u"CLibraryFolderFactory", pVal);
}

HRESULT CLibraryFolder::get_Parent(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_Parent", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->GetParentObject(pVal, AutomationObject(), ServerLink());
}

HRESULT CLibraryFolder::Refresh() {
  // Dropped before the base refresh, so even when that fails the next listing is built anew.
  if (InnerEntity()) InnerEntity()->ClearChildNodes();
  return Base::Refresh();
}

HRESULT CLibraryFolder::get_Type(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = kLibraryFolderNodeType;
  return S_OK;
}

HRESULT CLibraryFolder::AddNode(BSTR, IDispatch** pNode) {
  if (pNode) *pNode = nullptr;
  return E_NOTIMPL;
}

HRESULT CLibraryFolder::FindChildNode(BSTR, IDispatch** pNode) {
  if (pNode) *pNode = nullptr;
  return E_NOTIMPL;
}

HRESULT CLibraryFolder::get_Attribute(LONG* pVal) {
  if (pVal) *pVal = 0;
  return E_NOTIMPL;
}

HRESULT CLibraryFolder::ClearChildNodes() {
  const CLogRecord trace = WrapperTrace("ClearChildNodes", this);
  if (InnerEntity()) InnerEntity()->ClearChildNodes();
  return S_OK;
}
