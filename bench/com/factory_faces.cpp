// The object the multi-face late-binding benchmark calls: a factory's four
// dual faces (its own, IBaseFactory3, ISupportEntitySubtypes,
// ISupportCopyPaste4) registered in a factory's order, with bodies that
// answer at once, so that the figure is the dispatch alone.
#include "bench/com/factory_faces.h"

#include "client/framework/automation_wrappers/multi_dual_impl.h"
#include "platform/com/object.h"

namespace {

class CBenchFactory : public XMultiDualImpl,
                      public CComObjectRootEx<CComMultiThreadModel>,
                      public IDispatchImpl<IBaseFactoryEx>,
                      public IDispatchImpl<IBaseFactory3>,
                      public IDispatchImpl<ISupportEntitySubtypes>,
                      public IDispatchImpl<ISupportCopyPaste4> {
 public:
  QV_INTERFACE_MAP_BEGIN(CBenchFactory)
    QV_INTERFACE_AS(IDispatch, XMultiDualImpl)
    QV_INTERFACE(IBaseFactoryEx)
    QV_INTERFACE(IBaseFactory3)
    QV_INTERFACE(ISupportEntitySubtypes)
    QV_INTERFACE(ISupportCopyPaste4)
  QV_INTERFACE_MAP_END()

  CBenchFactory() : XMultiDualImpl(&MultiDualClassNames<CBenchFactory>()) {
    RegisterDualFace(static_cast<IDispatchImpl<IBaseFactoryEx>*>(this));
    RegisterDualFace(static_cast<IDispatchImpl<IBaseFactory3>*>(this));
    RegisterDualFace(static_cast<IDispatchImpl<ISupportEntitySubtypes>*>(this));
    RegisterDualFace(static_cast<IDispatchImpl<ISupportCopyPaste4>*>(this));
  }

  HRESULT get_Item(VARIANT, IDispatch** item) override { return *item = nullptr, S_OK; }
  HRESULT NewList(BSTR, IList** list) override { return *list = nullptr, S_OK; }
  HRESULT get_Fields(IList** fields) override { return *fields = nullptr, S_OK; }
  HRESULT AddItem(VARIANT, IDispatch** item) override { return *item = nullptr, S_OK; }
  HRESULT RemoveItem(VARIANT) override { return S_OK; }
  HRESULT get_Filter(IDispatch** filter) override { return *filter = nullptr, S_OK; }
  HRESULT get_History(IDispatch** history) override { return *history = nullptr, S_OK; }
  HRESULT get_FetchLevel(BSTR, short* level) override { return *level = 1, S_OK; }
  HRESULT put_FetchLevel(BSTR, short) override { return S_OK; }
  HRESULT Mail(VARIANT, BSTR, BSTR, LONG, BSTR, BSTR) override { return S_OK; }
  HRESULT get_GroupingManager(IDispatch** manager) override { return *manager = nullptr, S_OK; }
  HRESULT get_GroupingSupported(VARIANT_BOOL* supported) override { return *supported = VARIANT_TRUE, S_OK; }
  HRESULT InitializeFactoryEx(VARIANT) override { return S_OK; }
  HRESULT get_Subtypes(IList** subtypes) override { return *subtypes = nullptr, S_OK; }
  HRESULT GetSubtype(BSTR, IDispatch** subtype) override { return *subtype = nullptr, S_OK; }
  HRESULT PasteFromClipBoard(BSTR, BSTR, LONG, LONG) override { return S_OK; }
  HRESULT CopyToClipBoard(BSTR, LONG, BSTR, BSTR* text) override { return *text = nullptr, S_OK; }
  HRESULT get_PasteToCurrentProject(BSTR, VARIANT_BOOL* same) override { return *same = VARIANT_TRUE, S_OK; }
  HRESULT PasteFromClipBoardEx(BSTR, BSTR, LONG, LONG, BSTR* answer) override { return *answer = nullptr, S_OK; }
};

// The baseline's callee: one virtual call that picks the member by id.
struct BaselineFactory : FactoryBaselineCallee {
  HRESULT Call(int id, BSTR, VARIANT_BOOL* result) override {
    *result = id > 2 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
};

}  // namespace

IDispatch* NewBenchFactory() {
  IDispatch* factory = nullptr;
  qv::com::CreateObject<CBenchFactory>(nullptr, IID_IDispatch, reinterpret_cast<void**>(&factory));
  return factory;
}

FactoryBaselineCallee* NewFactoryBaselineCallee() { return new BaselineFactory; }
