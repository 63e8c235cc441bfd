#pragma once
// CMultiValue: the values of a field that holds several, as one text
// joined by ";" and as a list. Whatever way they come in, the values are
// kept sorted by their UTF-16 code units, duplicates included.
#include <mutex>
#include <string>
#include <vector>

#include "client/idl/helpers.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/locks/ranked.h"

class CMultiValue : public CComObjectRootEx<CComMultiThreadModel>,
                    public CComCoClass<CMultiValue, &CLSID_MultiValue>,
                    public IDispatchImpl<IMultiValue> {
 public:
  QV_INTERFACE_MAP_BEGIN(CMultiValue)
    QV_INTERFACE(IMultiValue)
    QV_INTERFACE_AS(IDispatch, IMultiValue)
  QV_INTERFACE_MAP_END()

  HRESULT FinalConstruct();

  HRESULT get_Text(BSTR* text) override;
  HRESULT put_Text(BSTR text) override;
  // The object's own list, not a copy: changes made through it are the
  // caller's to make consistent with the text.
  HRESULT get_List(IList** values) override;
  HRESULT put_List(IList* values) override;

 private:
  HRESULT Store(std::vector<std::u16string> values);

  qv::locks::Mutex lock_{qv::locks::Rank::kLeaf, "multi value"};
  std::u16string text_;
  CComPtr<IList> list_;
};
