#pragma once
// CBSTRMap: an ordered map of texts for scripts. Keys are compared exactly
// and ordered by their UTF-16 code units, so "A" and "a" are two keys and
// "A" comes first.
#include <map>
#include <mutex>
#include <string>

#include "client/idl/helpers.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/errors/errorinfo.h"
#include "platform/locks/ranked.h"

class CBSTRMap : public CComObjectRootEx<CComMultiThreadModel>,
                 public CComCoClass<CBSTRMap, &CLSID_BSTRMap>,
                 public IDispatchImpl<IBSTRMap>,
                 public ISupportErrorInfo {
 public:
  QV_INTERFACE_MAP_BEGIN(CBSTRMap)
    QV_INTERFACE(IBSTRMap)
    QV_INTERFACE_AS(IDispatch, IBSTRMap)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  // A new empty map.
  static HRESULT CreateBSTRMap(IBSTRMap** map);

  HRESULT Put(BSTR key, BSTR value) override;
  // S_FALSE and a null value for a missing key.
  HRESULT Get(BSTR key, BSTR* value) override;
  // A new list of the keys in map order.
  HRESULT get_KeyList(IList** keys) override;
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

 private:
  qv::locks::Mutex lock_{qv::locks::Rank::kLeaf, "string map"};
  std::map<std::u16string, std::u16string> map_;
};
