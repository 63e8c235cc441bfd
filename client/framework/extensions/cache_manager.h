#pragma once
// CCacheManager: texts an extension keeps in the project's data cache, the
// cache that also holds fetched entity records, under a data type and a
// key. A plain decimal id is taken as the id of an entity of that data type
// in the connected project, so that it meets the entity's full key text.
#include "client/framework/extensions/extensions.h"
#include "client/framework/extensions/service_object.h"
#include "platform/com/object.h"

class CCacheManager : public CComObjectRootEx<CComMultiThreadModel>,
                      public IDispatchImpl<ICacheManager>,
                      public CBaseServiceProvider {
 public:
  QV_INTERFACE_MAP_BEGIN(CCacheManager)
    QV_INTERFACE(ICacheManager)
    QV_INTERFACE_AS(IDispatch, ICacheManager)
  QV_INTERFACE_MAP_END()

  HRESULT get_CacheKey(LONG* pID) override;
  HRESULT get_CachedData(BSTR DataType, BSTR DataCacheKey, BSTR* Data) override;
  HRESULT put_CachedData(BSTR DataType, BSTR DataCacheKey, BSTR newVal) override;
  HRESULT RemoveCachedData(BSTR DataType, BSTR DataCacheKey, LONG TimeDelay) override;

  // The key an entry is kept under: a plain decimal id becomes the entity
  // key text of that id, the data type and the session's domain and
  // project; any other key is used as it is.
  static CBstr NormalizeKey(const CBstr& dataType, const CBstr& key, const CBstr& domain, const CBstr& project);

 private:
  CBstr KeyOf(const CBstr& dataType, const CBstr& key) const;
};
