#pragma once
// CNamedListValue: a name with a list of values, as cross-project and
// graph answers hand them out. Set once by its maker, then only read.
#include <string>

#include "client/idl/helpers.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"

class CNamedListValue : public CComObjectRootEx<CComMultiThreadModel>,
                        public CComCoClass<CNamedListValue, &CLSID_NamedListValue>,
                        public IDispatchImpl<INamedListValue> {
 public:
  QV_INTERFACE_MAP_BEGIN(CNamedListValue)
    QV_INTERFACE(INamedListValue)
    QV_INTERFACE_AS(IDispatch, INamedListValue)
  QV_INTERFACE_MAP_END()

  // A new object holding the name and a reference to the list.
  static HRESULT CreateNamedListValue(std::u16string_view name, IList* values, INamedListValue** object);

  HRESULT get_Name(BSTR* name) override;
  // The list itself, with one more reference; null when none was given.
  HRESULT get_Values(IList** values) override;

 private:
  std::u16string name_;
  CComPtr<IList> values_;
};
