/*
 * Works out an entity's place in the tree, its path upward and its children downward. get_Path
 * takes the parent from GetParentObject and asks it for its own path, so the climb recurses
 * through the parents' tree node faces, and a per-thread list of the nodes being climbed stops it
 * on a cycle. get_Count and get_Child both go through the virtual GetChildren, so a class that
 * overrides only that method changes all three answers.
 */
#include "client/framework/key_entities/child_entity.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "client/core/values/variant_list.h"
#include "client/idl/tree_node.h"
#include "platform/automation/bstr.h"

namespace {

constexpr LONG kNoNode = 1023;

// The nodes whose paths this thread is making, outermost first. A node
// met again above itself means the server's parent links loop; the path
// fails rather than climbing until the stack runs out.
class PathWalk {
 public:
  // Adds the key only when it is not there yet. The list is per thread, so two threads asking for
  // the same path do not take each other for a loop.
  explicit PathWalk(std::u16string key) {
    auto& keys = Keys();
    entered_ = std::find(keys.begin(), keys.end(), key) == keys.end();
    if (entered_) keys.push_back(std::move(key));
  }
  ~PathWalk() {
    // Only the walk that added a key removes it; a looped one would otherwise pop the entry of a
    // call still running above it.
    if (entered_) Keys().pop_back();
  }
  PathWalk(const PathWalk&) = delete;
  PathWalk& operator=(const PathWalk&) = delete;
  bool Looped() const { return !entered_; }

 private:
  static std::vector<std::u16string>& Keys() {
    thread_local std::vector<std::u16string> keys;
    return keys;
  }
  bool entered_ = false;
};

}  // namespace

HRESULT CQvBaseChildField::GetCreationColumns(std::vector<CBstr>& columns) {
  columns.clear();
  columns.push_back(GetNameColumn());
  return S_OK;
}

HRESULT CQvBaseChildField::get_Path(BSTR* path, IDispatch* wrapper, const CRemApiLinkXPtr& link) {
  if (!path) return E_POINTER;
  *path = nullptr;
  // A key may be the bare id: the table keeps a folder and an item of one
  // id apart.
  const PathWalk walk(std::u16string(TableName().View()) + u'\n' + std::u16string(GetKeyText().View()));
  if (walk.Looped()) return E_UNEXPECTED;
  CBstr name;
  HRESULT hr = GetFieldString(GetNameColumn(), name);
  if (FAILED(hr)) return hr;
  CComPtr<IDispatch> parent;
  if (FAILED(hr = GetParentObject(&parent, wrapper, link))) return hr;
  // S_FALSE is a success code, so the FAILED test above lets it through; it marks a root, whose
  // path is the name alone.
  if (hr == S_FALSE || !parent) {
    *path = name.AllocSysString();
    return *path ? S_OK : E_OUTOFMEMORY;
  }
  CComPtr<ISysTreeNode2> node;
  if (FAILED(hr = parent->QueryInterface(ISysTreeNode2::kIid, reinterpret_cast<void**>(&node)))) return hr;
  BSTR above = nullptr;
  if (FAILED(hr = node->get_Path(&above))) return hr;
  // A parent path of A\B and the name C give A\B\C.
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
  // Only VT_I4 counts: an id held as text, even one of digits, leaves 0 in id and gives E_FAIL.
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
  // With two children, index 3 is out of range and 0 was already refused as E_INVALIDARG; with
  // none, an index from 1 up reports no children.
  if (count == 0) return Fail(kNoNode, u"Node has no children.");
  if (index > count) return Fail(kNoNode, u"Child node index out of range.");
  VARIANT child;
  VariantInit(&child);
  if (FAILED(hr = children->get_Item(index, &child))) return hr;
  // Both pointer kinds share the VARIANT's storage and IDispatch derives from IUnknown, so punkVal
  // serves for either.
  if ((child.vt != VT_DISPATCH && child.vt != VT_UNKNOWN) || !child.punkVal) {
    VariantClear(&child);
    return E_POINTER;
  }
  hr = child.punkVal->QueryInterface(ISysTreeNode::kIid, reinterpret_cast<void**>(node));
  VariantClear(&child);
  return hr;
}
