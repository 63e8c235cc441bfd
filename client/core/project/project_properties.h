#pragma once
// ProjectProperties: the constants record of a project, read by name or by
// index.
#include "client/core/records/frec.h"
#include "client/idl/zeph.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"

class CProjectProperties : public CComObjectRootEx<CComMultiThreadModel>,
                           public CComCoClass<CProjectProperties, &CLSID_ProjectProperties>,
                           public IDispatchImpl<IProjectProperties> {
 public:
  QV_INTERFACE_MAP_BEGIN(CProjectProperties)
    QV_INTERFACE(IProjectProperties)
    QV_INTERFACE_AS(IDispatch, IProjectProperties)
  QV_INTERFACE_MAP_END()

  // Loads the one record of the text.
  void Load(const CBstr& recordText);

  HRESULT get_Count(LONG* count) override;
  // A text is a name (empty value when absent); anything else an index,
  // which must lie in 0..Count-1.
  HRESULT get_ParamValue(VARIANT nameOrIndex, BSTR* value) override;
  HRESULT get_ParamName(LONG index, BSTR* name) override;
  HRESULT get_IsParam(BSTR name, VARIANT_BOOL* exists) override;

 private:
  HRESULT CheckIndex(LONG index) const;

  CFrec record_;
};
