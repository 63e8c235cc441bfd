#pragma once
// CFilterCore: what a filter object does, apart from the faces it shows.
// Both filter classes (CFilter, CHierarchyFilter) hand each automation
// member here; the member's trace record, its checks and the filter's
// cached list live here once.
//
// The cached list: the list the last NewList made, answered again by the
// next NewList until a change of the conditions, sort keys, cross filters
// or fetch limit drops it. The data limit, the further texts by entity
// type and the switches leave it.
//
// Thread safety: the state's re-entrant lock guards the state and the
// cached list. The lock is never held while the factory or the history
// runs, since a factory calls its filters under its own lock (when it
// builds one, or asks one for a default sort order); a list made while a
// change dropped the cache is answered but not kept.
#include <cstdint>
#include <memory>

#include "client/core/text/cbstr.h"
#include "client/framework/filter_objects/filter_sources.h"
#include "client/framework/filter_objects/filter_state.h"
#include "client/framework/filters/filter_fields.h"
#include "client/idl/connection.h"
#include "client/idl/filter.h"
#include "platform/com/com_ptr.h"

class CFilterCore {
 public:
  explicit CFilterCore(CFilterState& state) : state_(state) {}
  CFilterCore(const CFilterCore&) = delete;
  CFilterCore& operator=(const CFilterCore&) = delete;

  // Binding, once, before the object is handed out.
  void Initialize(std::shared_ptr<IFilterFactory> factory, const CBstr& tableName,
                  std::shared_ptr<IFilterFields> fields);
  void InitializeForHistory(std::shared_ptr<IFilterHistory> history, std::shared_ptr<IFilterFields> fields);

  // ---- IQvFilter, IQvFilter2
  HRESULT GetFilter(BSTR column, BSTR* condition);
  HRESULT PutFilter(const char* member, BSTR column, BSTR condition, bool check);
  HRESULT GetOrder(BSTR column, LONG* order);
  HRESULT PutOrder(BSTR column, LONG order);
  HRESULT GetOrderDirection(BSTR column, SHORT* direction);
  HRESULT PutOrderDirection(BSTR column, SHORT direction);
  HRESULT GetCaseSensitive(BSTR column, VARIANT_BOOL* sensitive);
  HRESULT PutCaseSensitive(BSTR column, VARIANT_BOOL sensitive);
  // The automation Clear: the state's own part only (a tree filter keeps
  // its keep-hierarchical switch).
  HRESULT Clear();
  HRESULT NewList(IList** list);
  HRESULT GetFields(IList** fields);
  HRESULT Refresh();
  HRESULT GetText(const char* member, BSTR* text);
  HRESULT PutText(const char* member, BSTR text);
  HRESULT GetXFilterText(BSTR name, BSTR* text);
  HRESULT SetXFilter(BSTR name, VARIANT_BOOL inclusive, BSTR text);
  HRESULT GetXFilter(BSTR name, VARIANT_BOOL* inclusive, BSTR* text);
  HRESULT GetUFilter(BSTR entityType, BSTR* text);
  HRESULT PutUFilter(BSTR entityType, BSTR text);
  HRESULT GetDataType(BSTR* table);
  HRESULT IsClear(VARIANT_BOOL* clear);

  // ---- ISupportEntityTypes
  HRESULT GetTypedFields(BSTR typeId, IList** fields);
  HRESULT IsFieldRelevantToType(BSTR field, BSTR typeId, VARIANT_BOOL* inType);
  HRESULT IsFieldRequiredInType(BSTR field, BSTR typeId, VARIANT_BOOL* required);

  // ---- limits and switches
  HRESULT GetFetchLimit(LONG* limit);
  HRESULT PutFetchLimit(LONG limit);
  HRESULT GetDataLimit(LONG* limit);
  HRESULT PutDataLimit(LONG limit);
  HRESULT GetForceRefresh(VARIANT_BOOL* on);
  HRESULT PutForceRefresh(VARIANT_BOOL on);

  // ---- _IQvFilterInternal, _IQvFilterInternal2
  HRESULT IsEmptySkipList(BSTR text, BOOL* skip, BOOL* empty);
  HRESULT GetOrderByFilterText(BSTR text, BSTR column, BSTR* ordered);
  HRESULT GetClone(IDispatch** filter);

  // ---- _IDateConverter, _IDateConverter2
  HRESULT ConvertVisualToLogicalDate(BSTR column, BSTR visual, BSTR* logical);
  HRESULT ConvertLogicalToVisualDate(BSTR column, BSTR logical, BSTR* visual);
  HRESULT ConvertVisualToLogicalDateType(LONG type, VARIANT_BOOL skipEquality, BSTR visual, BSTR* logical);
  HRESULT ConvertLogicalToVisualDateType(LONG type, VARIANT_BOOL skipEquality, BSTR logical, BSTR* visual);

 private:
  enum class Source { kNone, kFactory, kHistory };
  // Drops the cached list and hands it over, so that the caller lets it go
  // once the lock is released.
  CComPtr<IList> DropCachedList();
  // The factory's entity-subtype face: S_OK and none for a filter of no
  // factory; E_NOTIMPL for a factory without it.
  HRESULT EntityTypes(CComPtr<ISupportEntityTypes>& types);
  HRESULT ConvertNamedDate(BSTR column, BSTR text, bool toLogical, BSTR* converted);

  CFilterState& state_;
  Source source_ = Source::kNone;
  std::shared_ptr<IFilterFactory> factory_;
  std::shared_ptr<IFilterHistory> history_;
  std::shared_ptr<IFilterFields> fields_;
  // Guarded by the state's lock.
  CComPtr<IList> cachedList_;
  std::uint64_t generation_ = 0;  // moves on each time the cached list is dropped
};
