#pragma once
// A folder of a tree that a test scripts: it shows the tree-node face, so
// that a wrapper's check that it holds a folder passes, and answers every
// member late-bound through its script, as the entity framework's folders
// answer the tree wrappers. The early-bound members are not reached.
#include <atomic>

#include "client/idl/tree_node.h"
#include "platform/com/com_ptr.h"
#include "tests/client/support/scripted_object.h"

namespace qv::testing {

class ScriptedTreeNode final : public ISysTreeNode {
 public:
  CComPtr<ScriptedObject> script{new ScriptedObject()};

  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_ISysTreeNode) {
      *object = static_cast<ISysTreeNode*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++count_; }
  ULONG Release() override {
    const ULONG left = --count_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT GetTypeInfoCount(UINT* count) override { return script->GetTypeInfoCount(count); }
  HRESULT GetTypeInfo(UINT i, LCID lcid, ITypeInfo** info) override { return script->GetTypeInfo(i, lcid, info); }
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override {
    return script->GetIDsOfNames(riid, names, count, lcid, ids);
  }
  HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* info, UINT* arg) override {
    return script->Invoke(id, riid, lcid, flags, params, result, info, arg);
  }
  // The wrappers reach folders late-bound only.
  HRESULT get_Name(BSTR*) override { return E_NOTIMPL; }
  HRESULT put_Name(BSTR) override { return E_NOTIMPL; }
  HRESULT get_NodeID(LONG*) override { return E_NOTIMPL; }
  HRESULT get_Father(IDispatch**) override { return E_NOTIMPL; }
  HRESULT get_Child(LONG, IDispatch**) override { return E_NOTIMPL; }
  HRESULT get_Count(LONG*) override { return E_NOTIMPL; }
  HRESULT get_Path(BSTR*) override { return E_NOTIMPL; }
  HRESULT NewList(IList**) override { return E_NOTIMPL; }
  HRESULT AddNode(BSTR, IDispatch**) override { return E_NOTIMPL; }
  HRESULT RemoveNode(VARIANT) override { return E_NOTIMPL; }
  HRESULT FindChildNode(BSTR, IDispatch**) override { return E_NOTIMPL; }
  HRESULT FindChildren(BSTR, VARIANT_BOOL, BSTR, IList**) override { return E_NOTIMPL; }
  HRESULT get_Attribute(LONG*) override { return E_NOTIMPL; }
  HRESULT Post() override { return E_NOTIMPL; }
  HRESULT Refresh() override { return E_NOTIMPL; }
  HRESULT get_DepthType(short*) override { return E_NOTIMPL; }

 private:
  std::atomic<ULONG> count_{0};
};

}  // namespace qv::testing
