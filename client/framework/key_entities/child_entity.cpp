#include "client/framework/key_entities/child_entity.h"

#include "client/core/values/variant_list.h"
#include "client/idl/tree_node.h"
#include "platform/automation/bstr.h"

namespace {

constexpr LONG kNoNode = 1023;

}  // namespace

HRESULT CQvBaseChildField::GetCreationColumns(std::vector<CBstr>& columns) {
  columns.clear();
  columns.push_back(GetNameColumn());
  return S_OK;
}

HRESULT CQvBaseChildField::get_Path(BSTR* path, IDispatch* wrapper, const CRemApiLinkXPtr& link) {
  if (!path) return E_POINTER;
  *path = nullptr;
  CBstr name;
  HRESULT hr = GetFieldString(GetNameColumn(), name);
  if (FAILED(hr)) return hr;
  CComPtr<IDispatch> parent;
  if (FAILED(hr = GetParentObject(&parent, wrapper, link))) return hr;
  if (hr == S_FALSE || !parent) {
    *path = name.AllocSysString();
    return *path ? S_OK : E_OUTOFMEMORY;
  }
  CComPtr<ISysTreeNode2> node;
  if (FAILED(hr = parent->QueryInterface(ISysTreeNode2::kIid, reinterpret_cast<void**>(&node)))) return hr;
  BSTR above = nullptr;
  if (FAILED(hr = node->get_Path(&above))) return hr;
  std::u16string text(qv::BstrView(above));
  SysFreeString(above);
  text += u'\\';
  text += name.View();
  *path = qv::AllocBstr(text);
  return *path ? S_OK : E_OUTOFMEMORY;
}

HRESULT EntityIdAsLong(CQvBaseField& entity, LONG* id) {
  if (!id) return E_POINTER;
  *id = 0;
  VARIANT value;
  VariantInit(&value);
  const HRESULT hr = entity.get_ID(&value);
  const bool number = SUCCEEDED(hr) && value.vt == VT_I4;
  if (number) *id = value.lVal;
  VariantClear(&value);
  if (FAILED(hr)) return hr;
  return number ? S_OK : E_FAIL;
}

HRESULT CQvBaseChildField::GetNodeId(LONG* id) { return EntityIdAsLong(*this, id); }

HRESULT CQvBaseChildField::GetChildren(IList** children, IDispatch*, const CRemApiLinkXPtr&) {
  if (!children) return E_POINTER;
  *children = nullptr;
  return CVariantList::CreateList(children);
}

HRESULT CQvBaseChildField::get_Count(LONG* count, IDispatch* wrapper, const CRemApiLinkXPtr& link) {
  if (!count) return E_POINTER;
  *count = 0;
  CComPtr<IList> children;
  const HRESULT hr = GetChildren(&children, wrapper, link);
  if (FAILED(hr)) return hr;
  return children->get_Count(count);
}

HRESULT CQvBaseChildField::get_Child(LONG index, IDispatch** node, IDispatch* wrapper, const CRemApiLinkXPtr& link) {
  if (!node) return E_POINTER;
  *node = nullptr;
  if (index < 1) return E_INVALIDARG;
  CComPtr<IList> children;
  HRESULT hr = GetChildren(&children, wrapper, link);
  if (FAILED(hr)) return hr;
  LONG count = 0;
  if (FAILED(hr = children->get_Count(&count))) return hr;
  if (count == 0) return Fail(kNoNode, u"Node has no children.");
  if (index > count) return Fail(kNoNode, u"Child node index out of range.");
  VARIANT child;
  VariantInit(&child);
  if (FAILED(hr = children->get_Item(index, &child))) return hr;
  if ((child.vt != VT_DISPATCH && child.vt != VT_UNKNOWN) || !child.punkVal) {
    VariantClear(&child);
    return E_POINTER;
  }
  hr = child.punkVal->QueryInterface(ISysTreeNode::kIid, reinterpret_cast<void**>(node));
  VariantClear(&child);
  return hr;
}
