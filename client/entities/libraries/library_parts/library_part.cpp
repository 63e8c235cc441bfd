/*
 * Answers the tree-node calls of a library part as fixed replies of a leaf, without asking the
 * server. Members a leaf does not support clear their out value, if one is given, and return
 * E_NOTIMPL.
 */
#include "client/entities/libraries/library_parts/library_part.h"

#include "client/core/errors/global_errors.h"

namespace {

constexpr LONG kLibraryPartNodeType = 8;
constexpr LONG kNoNode = 1023;

}  // namespace

HRESULT CLibraryPart::get_Type(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = kLibraryPartNodeType;
  return S_OK;
}

HRESULT CLibraryPart::get_DepthType(SHORT* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = 2;
  return S_OK;
}

HRESULT CLibraryPart::get_Child(LONG Index, IDispatch** pNode) {
  const CLogRecord trace = WrapperTrace("get_Child", this);
  if (!pNode) return E_POINTER;
  *pNode = nullptr;
  // Indexes count from 1: 0 is E_INVALIDARG, while 1 reaches the "no children" error below.
  if (Index < 1) return E_INVALIDARG;
  // With no inner entity attached, the error's source is the zero GUID.
  const GUID source = InnerEntity() ? InnerEntity()->TypeInfo().typeGuid : GUID{};
  return Global::MakeQvError(kNoNode, u"Node has no children.", source, ISysTreeNode2::kIid);
}

HRESULT CLibraryPart::AddNode(BSTR, IDispatch** pNode) {
  if (pNode) *pNode = nullptr;
  return E_NOTIMPL;
}

HRESULT CLibraryPart::FindChildNode(BSTR, IDispatch** pNode) {
  if (pNode) *pNode = nullptr;
  return E_NOTIMPL;
}

HRESULT CLibraryPart::get_Attribute(LONG* pVal) {
  if (pVal) *pVal = 0;
  return E_NOTIMPL;
}
