#pragma once
// CComFrec ("QvClient80.ComFrec"): record texts for scripts. A thin face
// over one CFrec: a text buffer, a read position in it and the entries of
// the current record. It serves one caller at a time and takes no lock.
#include "client/core/records/frec.h"
#include "client/idl/command.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"

class CComFrec : public CComObjectRootEx<CComMultiThreadModel>,
                 public CComCoClass<CComFrec, &CLSID_ComFrec>,
                 public IDispatchImpl<IComFrec>,
                 public ISupportErrorInfoImpl<&IID_IComFrec> {
 public:
  QV_INTERFACE_MAP_BEGIN(CComFrec)
    QV_INTERFACE(IComFrec)
    QV_INTERFACE_AS(IDispatch, IComFrec)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  HRESULT Open(BSTR NewData) override;
  HRESULT WriteRecord() override;
  HRESULT get_ReadRecord(VARIANT_BOOL* pVal) override;
  HRESULT get_RecordString(BSTR* pVal) override;
  HRESULT get_Buffer(BSTR* pVal) override;
  HRESULT get_Value(BSTR AtributeName, BSTR* pVal) override;
  HRESULT put_Value(BSTR AtributeName, BSTR newVal) override;
  HRESULT AddItem(BSTR AttrName, BSTR Value) override;
  HRESULT get_ValuePos(LONG Pos, BSTR* pVal) override;
  HRESULT put_ValuePos(LONG Pos, BSTR newVal) override;
  HRESULT get_IsAttribute(BSTR AttributeName, VARIANT_BOOL* pVal) override;
  HRESULT get_NumberOfAttributes(LONG* pVal) override;
  HRESULT get_AttributeName(LONG Position, BSTR* pVal) override;
  HRESULT put_AttributeName(LONG Position, BSTR newVal) override;
  HRESULT get_AttributePosition(BSTR AttributeName, LONG* pVal) override;
  HRESULT RemoveItem(BSTR AttributeName) override;
  HRESULT RemoveItemPos(LONG ItemPos) override;
  HRESULT ClearItemList() override;

 private:
  CFrec frec_;
};
