/*
 * Carries out the calls of a filter object. Conditions, sort keys, texts and limits live in
 * state_; lists come from a factory or a history, as source_ tells. NewList caches its list, and
 * the setters of conditions, sort keys, text, cross filters and the fetch limit drop it through
 * DropCachedList, which also raises generation_. NewList compares that counter to decide whether a
 * list made without the lock may be cached. cachedList_ and generation_ are touched under
 * state_.Hold(). Getters check their out pointers and set a default before they look anything up.
 */
#include "client/framework/filter_objects/filter_core.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/core/errors/global_errors.h"
#include "client/core/records/list_markers.h"
#include "client/framework/automation_wrappers/wrapper_trace.h"
#include "client/framework/filters/column_context.h"
#include "client/framework/filters/condition_check.h"
#include "client/idl/fields.h"
#include "platform/automation/variant.h"
#include "platform/errors/errorinfo.h"

namespace {

constexpr LONG kOrderRangeError = 5102;  // QvOLE_INVALID_ORDER
constexpr UINT kOrderRangeMessage = 349;  // "Order range 0 - 99"
constexpr LONG kHighestOrder = 99;
// Stands for "no limit" at the interface alone: PutDataLimit turns it into a blank text and
// GetDataLimit turns a blank text back into it.
constexpr LONG kNoDataLimit = -2;
constexpr std::u16string_view kGrouping = u"GROUPING";

// A stored limit as a number: an optional sign and the digits that follow;
// 0 for a text that does not begin with one.
LONG Decimal(const CBstr& text) {
  const std::u16string_view digits = text.View();
  std::size_t i = 0;
  const bool negative = i < digits.size() && digits[i] == u'-';
  if (i < digits.size() && (digits[i] == u'-' || digits[i] == u'+')) ++i;
  long long value = 0;
  // The test on value ends the loop before a long long can overflow. For "99999999999" it stops
  // after ten digits at 9999999999, which is then cut to 2147483647. For "-12ab" it stops at the
  // letter and the result is -12.
  for (; i < digits.size() && digits[i] >= u'0' && digits[i] <= u'9' && value <= 0x7FFFFFFF; ++i) {
    value = value * 10 + (digits[i] - u'0');
  }
  if (value > 0x7FFFFFFF) value = 0x7FFFFFFF;
  return static_cast<LONG>(negative ? -value : value);
}

// The string is allocated for the caller, who must free it. hr passes through, so a text can
// travel with S_FALSE.
HRESULT Answer(const CBstr& text, BSTR* out, HRESULT hr = S_OK) {
  *out = text.AllocSysString();
  return hr;
}

// The name of a field object of a factory's Fields list; empty for an item
// that is no field.
CBstr FieldName(const VARIANT& item) {
  // A borrowed pointer: the VARIANT keeps its own reference, and FieldNames clears it afterwards.
  IUnknown* object = item.vt == VT_DISPATCH ? item.pdispVal : item.vt == VT_UNKNOWN ? item.punkVal : nullptr;
  if (!object) return CBstr();
  CComPtr<IQvField> field;
  if (FAILED(object->QueryInterface(IID_IQvField, reinterpret_cast<void**>(&field))) || !field) return CBstr();
  BSTR name = nullptr;
  if (FAILED(field->get_Name(&name))) return CBstr();
  return CBstr(name, false);
}

HRESULT FieldNames(IList* fields, std::vector<CBstr>& names) {
  LONG count = 0;
  HRESULT hr = fields->get_Count(&count);
  if (FAILED(hr)) return hr;
  // Items are numbered from 1, so count itself is the last index.
  for (LONG i = 1; i <= count; ++i) {
    VARIANT item;
    VariantInit(&item);
    hr = fields->get_Item(i, &item);
    // An item that is no field still adds an entry, an empty name, so names has one entry for each
    // item read.
    if (SUCCEEDED(hr)) names.push_back(FieldName(item));
    // Comes before the failure check so that the item is released on both paths.
    VariantClear(&item);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

}  // namespace

// fields is shared: one pointer stays here for the date conversions, the other goes to the state,
// and the move must come last because it empties the parameter. A null factory leaves the core
// with no source.
void CFilterCore::Initialize(std::shared_ptr<IFilterFactory> factory, const CBstr& tableName,
                             std::shared_ptr<IFilterFields> fields) {
  factory_ = std::move(factory);
  source_ = factory_ ? Source::kFactory : Source::kNone;
  fields_ = fields;
  state_.Bind(tableName, std::move(fields));
}

// Like Initialize, but a history has no table name to bind. factory_ is not set here, so code that
// uses it must test source_ first.
void CFilterCore::InitializeForHistory(std::shared_ptr<IFilterHistory> history, std::shared_ptr<IFilterFields> fields) {
  history_ = std::move(history);
  source_ = history_ ? Source::kHistory : Source::kNone;
  fields_ = fields;
  state_.BindForHistory(std::move(fields));
}

// Hands the list to the caller instead of releasing it under the lock, since the last release of a
// COM object can run code of its own. Callers keep the result in a local declared before their own
// Hold; locals are destroyed in reverse order, so the release comes after the unlock. The counter
// goes up even when no list was cached, because another thread may be making one right now.
CComPtr<IList> CFilterCore::DropCachedList() {
  auto hold = state_.Hold();
  ++generation_;
  return std::move(cachedList_);
}

// ---- Conditions and sort keys.

HRESULT CFilterCore::GetFilter(BSTR column, BSTR* condition) {
  const CLogRecord trace = ClearedWrapperTrace("_get_Filter", this);
  if (!condition) return E_POINTER;
  *condition = nullptr;
  const RefPtr<CFilterRec> record = state_.FindFilterRec(CBstr(column));
  // S_FALSE with a null string tells a column without a record from one whose condition was read.
  if (!record) return S_FALSE;
  // The RefPtr keeps the record alive; the lock is for reading its contents, which a setter may be
  // changing.
  auto hold = state_.Hold();
  return Answer(record->Visual(), condition);
}

HRESULT CFilterCore::PutFilter(const char* member, BSTR column, BSTR condition, bool check) {
  const CLogRecord trace = ClearedWrapperTrace(member, this);
  // Dropped before the state has judged the condition, so a refused condition costs the cached
  // list as well. The temporary lock is already free again when the state converts the condition.
  const CComPtr<IList> dropped = DropCachedList();
  return state_.PutFilter(CBstr(column), CBstr(condition), check);
}

HRESULT CFilterCore::GetOrder(BSTR column, LONG* order) {
  const CLogRecord trace = ClearedWrapperTrace("_get_Order", this);
  if (!order) return E_POINTER;
  *order = 0;
  const RefPtr<CFilterRec> record = state_.FindFilterRec(CBstr(column));
  if (!record) return S_FALSE;
  auto hold = state_.Hold();
  *order = record->order;
  return S_OK;
}

HRESULT CFilterCore::PutOrder(BSTR column, LONG order) {
  const CLogRecord trace = ClearedWrapperTrace("_put_Order", this);
  const CComPtr<IList> dropped = DropCachedList();
  // 0 and 99 pass, -1 and 100 do not. The test stands before the lookup, so a refused value adds
  // no record for the column.
  if (order < 0 || order > kHighestOrder) {
    return Global::MakeQvError(kOrderRangeError, kOrderRangeMessage, CLSID_QvFilter, IID_IQvFilter2);
  }
  // Held from the lookup to the write, so that finding or adding the record and changing it form
  // one step for other threads.
  auto hold = state_.Hold();
  RefPtr<CFilterRec> record;
  const HRESULT hr = state_.FindOrAddFilterRec(CBstr(column), record);
  if (FAILED(hr)) return hr;
  record->order = order;
  return S_OK;
}

HRESULT CFilterCore::GetOrderDirection(BSTR column, SHORT* direction) {
  const CLogRecord trace = ClearedWrapperTrace("_get_OrderDirection", this);
  if (!direction) return E_POINTER;
  *direction = 0;
  const RefPtr<CFilterRec> record = state_.FindFilterRec(CBstr(column));
  if (!record) return S_FALSE;
  auto hold = state_.Hold();
  *direction = record->direction;
  return S_OK;
}

HRESULT CFilterCore::PutOrderDirection(BSTR column, SHORT direction) {
  const CLogRecord trace = ClearedWrapperTrace("_put_OrderDirection", this);
  const CComPtr<IList> dropped = DropCachedList();
  // Exactly 0 and 1 are accepted; VARIANT_TRUE, which is -1, is refused. As in PutOrder, no record
  // has been added by then.
  if (direction != 0 && direction != 1) return E_INVALIDARG;
  auto hold = state_.Hold();
  RefPtr<CFilterRec> record;
  const HRESULT hr = state_.FindOrAddFilterRec(CBstr(column), record);
  if (FAILED(hr)) return hr;
  record->direction = direction;
  return S_OK;
}

HRESULT CFilterCore::GetCaseSensitive(BSTR column, VARIANT_BOOL* sensitive) {
  const CLogRecord trace = ClearedWrapperTrace("_get_CaseSensitive", this);
  if (!sensitive) return E_POINTER;
  *sensitive = VARIANT_TRUE;
  const RefPtr<CFilterRec> record = state_.FindFilterRec(CBstr(column));
  // A column without a record reads as case-sensitive, whereas its order and direction read as 0.
  if (!record) return S_FALSE;
  auto hold = state_.Hold();
  *sensitive = record->caseSensitive ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CFilterCore::PutCaseSensitive(BSTR column, VARIANT_BOOL sensitive) {
  const CLogRecord trace = ClearedWrapperTrace("_put_CaseSensitive", this);
  const CComPtr<IList> dropped = DropCachedList();
  auto hold = state_.Hold();
  RefPtr<CFilterRec> record;
  const HRESULT hr = state_.FindOrAddFilterRec(CBstr(column), record);
  if (FAILED(hr)) return hr;
  // Any nonzero value turns it on, so 1 works as well as VARIANT_TRUE, unlike in
  // put_KeepHierarchical.
  record->caseSensitive = sensitive != VARIANT_FALSE;
  return S_OK;
}

HRESULT CFilterCore::Clear() {
  const CLogRecord trace = ClearedWrapperTrace("_Clear", this);
  const CComPtr<IList> dropped = DropCachedList();
  // The qualified name runs the Clear of CBaseFilter itself and not an override of it.
  state_.CBaseFilter::Clear();
  return S_OK;
}

// ---- Lists.

HRESULT CFilterCore::NewList(IList** list) {
  const CLogRecord trace = ClearedWrapperTrace("_NewList", this);
  if (!list) return E_POINTER;
  *list = nullptr;
  CBstr text;
  state_.WriteFilterRecord(text, true);
  std::uint64_t generation = 0;
  {
    auto hold = state_.Hold();
    // The caller gets a further reference to the same list object, so repeated calls share one
    // list until a setter drops it.
    if (cachedList_) return cachedList_.CopyTo(list);
    // Remembered because the list is made below without the lock, where a setter on another thread
    // can come in between.
    generation = generation_;
  }
  CComPtr<IList> made;
  // Stays as the answer when the filter has neither a factory nor a history.
  HRESULT hr = E_UNEXPECTED;
  if (source_ == Source::kHistory) {
    hr = history_->NewList(text, &made);
  } else if (source_ == Source::kFactory) {
    // The mark goes in front of the local text alone; the filter's own text stays as it was. A
    // history gets its text without the mark.
    if (state_.ForceRefresh()) text = CBstr(std::u16string(kForceRefreshMark) + text.Str());
    hr = factory_->NewList(text, &made);
  }
  if (FAILED(hr)) return hr;
  {
    auto hold = state_.Hold();
    // If the counter was 7 above and a setter has raised it to 8, the new list still goes to this
    // caller but is not cached, so the next call makes a fresh one.
    if (generation == generation_) {
      // Another thread's list of the same state may have come first.
      if (cachedList_) {
        made = cachedList_;
      } else {
        cachedList_ = made;
      }
    }
  }
  *list = made.Detach();
  return hr;
}

HRESULT CFilterCore::GetFields(IList** fields) {
  const CLogRecord trace = ClearedWrapperTrace("_get_Fields", this);
  if (!fields) return E_POINTER;
  *fields = nullptr;
  // Success with a null list: callers must test the pointer and not just the result.
  if (source_ == Source::kHistory) return S_OK;
  if (source_ == Source::kNone) return E_UNEXPECTED;
  return factory_->Fields(fields);
}

HRESULT CFilterCore::Refresh() {
  const CLogRecord trace = ClearedWrapperTrace("_Refresh", this);
  CComPtr<IList> list;
  {
    // The lock covers just the copying of the pointer. The reference in list keeps the object
    // alive during the refresh, even if a setter drops it from the cache meanwhile.
    auto hold = state_.Hold();
    list = cachedList_;
  }
  // S_FALSE means there was nothing to refresh: no list is cached, or the filter does not come
  // from a factory.
  if (source_ != Source::kFactory || !list) return S_FALSE;
  return factory_->RefreshList(list.get());
}

// ---- The text.

HRESULT CFilterCore::GetText(const char* member, BSTR* text) {
  const CLogRecord trace = ClearedWrapperTrace(member, this);
  if (!text) return E_POINTER;
  *text = nullptr;
  CBstr written;
  const HRESULT hr = state_.get_Text(written);
  return Answer(written, text, hr);
}

HRESULT CFilterCore::PutText(const char* member, BSTR text) {
  const CLogRecord trace = ClearedWrapperTrace(member, this);
  const CComPtr<IList> dropped = DropCachedList();
  return state_.put_Text(CBstr(text));
}

// ---- Cross filters and further texts.

HRESULT CFilterCore::GetXFilterText(BSTR name, BSTR* text) {
  const CLogRecord trace = ClearedWrapperTrace("_GetXFilter", this);
  if (!text) return E_POINTER;
  *text = nullptr;
  CBaseFilter::CrossFilter found;
  if (!state_.GetXFilter(CBstr(name), found)) return S_FALSE;
  return Answer(found.text, text);
}

HRESULT CFilterCore::SetXFilter(BSTR name, VARIANT_BOOL inclusive, BSTR text) {
  const CLogRecord trace = ClearedWrapperTrace("_SetXFilter", this);
  const CComPtr<IList> dropped = DropCachedList();
  return state_.SetXFilter(CBstr(name), inclusive, CBstr(text));
}

HRESULT CFilterCore::GetXFilter(BSTR name, VARIANT_BOOL* inclusive, BSTR* text) {
  const CLogRecord trace = ClearedWrapperTrace("_GetXFilter", this);
  // Both pointers are required, and both get defaults before the lookup, so an unknown name gives
  // S_FALSE with an inclusive flag and a null text.
  if (!inclusive || !text) return E_POINTER;
  *inclusive = VARIANT_TRUE;
  *text = nullptr;
  CBaseFilter::CrossFilter found;
  if (!state_.GetXFilter(CBstr(name), found)) return S_FALSE;
  *inclusive = found.inclusive;
  return Answer(found.text, text);
}

HRESULT CFilterCore::GetUFilter(BSTR entityType, BSTR* text) {
  const CLogRecord trace = ClearedWrapperTrace("_get_UFilter", this);
  if (!text) return E_POINTER;
  *text = nullptr;
  CBstr found;
  if (!state_.GetUFilter(CBstr(entityType), found)) return S_FALSE;
  return Answer(found, text);
}

HRESULT CFilterCore::PutUFilter(BSTR entityType, BSTR text) {
  const CLogRecord trace = ClearedWrapperTrace("_put_UFilter", this);
  return state_.PutUFilter(CBstr(entityType), CBstr(text));
}

HRESULT CFilterCore::GetDataType(BSTR* table) {
  const CLogRecord trace = ClearedWrapperTrace("_get_DataType", this);
  if (!table) return E_POINTER;
  *table = nullptr;
  // The data type of a filter is the table name it was bound to.
  return Answer(state_.TableName(), table);
}

HRESULT CFilterCore::IsClear(VARIANT_BOOL* clear) {
  const CLogRecord trace = ClearedWrapperTrace("_IsClear", this);
  if (!clear) return E_POINTER;
  *clear = state_.IsClear() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// ---- Entity subtypes: the factory's answers.

HRESULT CFilterCore::EntityTypes(CComPtr<ISupportEntityTypes>& types) {
  // Leaving types null with S_OK is the signal for a filter without a factory. The three callers
  // test for it and return S_OK with the defaults they have already set.
  if (source_ != Source::kFactory) return S_OK;
  const HRESULT hr = factory_->EntityTypes(&types);
  // A factory that lacks the interface and one that succeeds with a null pointer look the same to
  // clients.
  if (hr == E_NOINTERFACE) return E_NOTIMPL;
  if (SUCCEEDED(hr) && !types) return E_NOTIMPL;
  // Other success codes, such as S_FALSE, are folded into S_OK, because the callers leave early on
  // anything else and would not put the question to types.
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CFilterCore::GetTypedFields(BSTR typeId, IList** fields) {
  const CLogRecord trace = ClearedWrapperTrace("_GetTypedFields", this);
  if (!fields) return E_POINTER;
  *fields = nullptr;
  CComPtr<ISupportEntityTypes> types;
  const HRESULT hr = EntityTypes(types);
  if (hr != S_OK || !types) return hr;
  return types->GetTypedFields(typeId, fields);
}

HRESULT CFilterCore::IsFieldRelevantToType(BSTR field, BSTR typeId, VARIANT_BOOL* inType) {
  const CLogRecord trace = ClearedWrapperTrace("_IsFieldRelevantToType", this);
  if (!inType) return E_POINTER;
  *inType = VARIANT_FALSE;
  CComPtr<ISupportEntityTypes> types;
  const HRESULT hr = EntityTypes(types);
  // Without a factory this returns S_OK with *inType still VARIANT_FALSE; a client cannot tell
  // that from a real "no".
  if (hr != S_OK || !types) return hr;
  return types->IsFieldRelevantToType(field, typeId, inType);
}

HRESULT CFilterCore::IsFieldRequiredInType(BSTR field, BSTR typeId, VARIANT_BOOL* required) {
  const CLogRecord trace = ClearedWrapperTrace("_IsFieldRequiredInType", this);
  if (!required) return E_POINTER;
  *required = VARIANT_FALSE;
  CComPtr<ISupportEntityTypes> types;
  const HRESULT hr = EntityTypes(types);
  if (hr != S_OK || !types) return hr;
  return types->IsFieldRequiredInType(field, typeId, required);
}

// ---- Limits and switches.

HRESULT CFilterCore::GetFetchLimit(LONG* limit) {
  const CLogRecord trace = ClearedWrapperTrace("_get_FetchLimit", this);
  if (!limit) return E_POINTER;
  *limit = Decimal(state_.FetchLimit());
  return S_OK;
}

HRESULT CFilterCore::PutFetchLimit(LONG limit) {
  const CLogRecord trace = ClearedWrapperTrace("_put_FetchLimit", this);
  const CComPtr<IList> dropped = DropCachedList();
  // 0 is stored as a blank text and reads back as 0, since Decimal finds no digits in it.
  state_.SetFetchLimit(limit == 0 ? CBstr() : CBstr(limit));
  return S_OK;
}

HRESULT CFilterCore::GetDataLimit(LONG* limit) {
  const CLogRecord trace = ClearedWrapperTrace("_get_DataLimit", this);
  if (!limit) return E_POINTER;
  // Blank is tested before the conversion, because Decimal would turn it into 0 and a stored limit
  // of 0 would look like no limit.
  const CBstr stored = state_.DataLimit();
  *limit = stored.IsBlank() ? kNoDataLimit : Decimal(stored);
  return S_OK;
}

HRESULT CFilterCore::PutDataLimit(LONG limit) {
  const CLogRecord trace = ClearedWrapperTrace("_put_DataLimit", this);
  state_.SetDataLimit(limit == kNoDataLimit ? CBstr() : CBstr(limit));
  return S_OK;
}

HRESULT CFilterCore::GetForceRefresh(VARIANT_BOOL* on) {
  const CLogRecord trace = ClearedWrapperTrace("_get_ForceRefresh", this);
  if (!on) return E_POINTER;
  // 1, not VARIANT_TRUE: callers compare with 1.
  *on = state_.ForceRefresh() ? 1 : 0;
  return S_OK;
}

HRESULT CFilterCore::PutForceRefresh(VARIANT_BOOL on) {
  const CLogRecord trace = ClearedWrapperTrace("_put_ForceRefresh", this);
  // Takes any nonzero value as on, so both VARIANT_TRUE and the 1 that the getter returns can be
  // put back.
  state_.SetForceRefresh(on != 0);
  return S_OK;
}

// ---- What factories ask for their list requests.

HRESULT CFilterCore::IsEmptySkipList(BSTR text, BOOL* skip, BOOL* empty) {
  const CLogRecord trace = ClearedWrapperTrace("_IsEmptySkipList", this);
  if (!skip || !empty) return E_POINTER;
  bool isSkip = false;
  bool isEmpty = false;
  // The answer depends on the passed text and not on this filter's state. Local bools are needed
  // because BOOL is an int, which cannot bind to a bool reference.
  CBaseFilter::IsEmptySkipList(CBstr(text), isSkip, isEmpty);
  *skip = isSkip ? TRUE : FALSE;
  *empty = isEmpty ? TRUE : FALSE;
  return S_OK;
}

// Makes sure a filter text has a sort key. The text is loaded into this filter, the given column
// gets order 1 if no field of the factory is sorted yet, and the text is written out again with
// its grouping tail. The filter keeps the loaded text afterwards. Texts that need no work come
// back unchanged with S_FALSE, so callers can tell the two cases apart.
HRESULT CFilterCore::GetOrderByFilterText(BSTR textIn, BSTR columnIn, BSTR* ordered) {
  const CLogRecord trace = ClearedWrapperTrace("_GetOrderByFilterText", this);
  if (!ordered) return E_POINTER;
  *ordered = nullptr;
  const CBstr text(textIn);
  bool skip = false;
  bool empty = false;
  CBaseFilter::IsEmptySkipList(text, skip, empty);
  // A filter of a history has no fields to look for a sort key in; its
  // callers keep their own text.
  if (skip || empty || source_ != Source::kFactory) return Answer(text, ordered, S_FALSE);

  // The grouping records behind a filter text are handed on as they came.
  CBstr tail;
  const std::size_t first = text.View().find(kGrouping);
  if (first != std::u16string_view::npos) {
    // A single GROUPING leaves the tail empty; a second one starts it, three characters ahead of
    // the word. Two matches can share at most the letter G, so second is at least 7 and the
    // subtraction gives at least 4, never a negative position.
    const std::size_t second = text.View().find(kGrouping, first + 1);
    if (second != std::u16string_view::npos) tail = text.Mid(static_cast<int>(second) - 3);
  }

  // The field names are fetched before anything is changed, so a failure of the factory leaves the
  // filter's state and its cached list alone.
  CComPtr<IList> fields;
  HRESULT hr = factory_->Fields(&fields);
  if (FAILED(hr)) return hr;
  std::vector<CBstr> names;
  // A factory may succeed without a list; names then stays empty and the column below gets the
  // sort key.
  if (fields && FAILED(hr = FieldNames(fields.get(), names))) return hr;

  const CComPtr<IList> dropped = DropCachedList();
  // Reading the text converts its conditions, which must be done without
  // the state's lock (it may make a factory, whose lock ranks before it);
  // the reading is whole on its own, and the sort key joins it under the lock.
  hr = state_.put_Text(text);
  if (FAILED(hr)) return hr;
  auto hold = state_.Hold();
  bool sorted = false;
  for (const CBstr& name : names) {
    const RefPtr<CFilterRec> record = state_.FindFilterRec(name);
    // Order 0 counts as unsorted, so a record that holds just a condition does not keep the
    // default sort key from being added.
    if (record && record->order != 0) sorted = true;
  }
  if (!sorted) {
    RefPtr<CFilterRec> record;
    hr = state_.FindOrAddFilterRec(CBstr(columnIn), record);
    if (FAILED(hr)) return hr;
    record->order = 1;
    // Set outright, because the column may already have a record from the text with another
    // direction.
    record->direction = 0;
  }
  CBstr written;
  state_.get_Text(written);
  return Answer(CBstr(written.Str() + tail.Str()), ordered);
}

HRESULT CFilterCore::GetClone(IDispatch** filter) {
  const CLogRecord trace = ClearedWrapperTrace("_get_Clone", this);
  if (!filter) return E_POINTER;
  *filter = nullptr;
  // Copies come from the factory; a history's filter has none to ask.
  if (source_ != Source::kFactory) return E_NOTIMPL;
  CComPtr<IDispatch> made;
  // The factory makes an empty companion, and the text is the one thing copied into it here. A
  // setting that get_Text does not write does not reach the copy.
  HRESULT hr = factory_->NewFilter(&made);
  if (FAILED(hr)) return hr;
  CComPtr<IQvFilter> face;
  if (FAILED(hr = made.QueryInterface(&face))) return hr;
  CBstr text;
  state_.get_Text(text);
  BSTR passed = text.AllocSysString();
  hr = face->put__Text(passed);
  SysFreeString(passed);
  // made releases the half-finished copy on this path, and *filter is still null.
  if (FAILED(hr)) return hr;
  *filter = made.Detach();
  return hr;
}

// ---- Date texts.

HRESULT CFilterCore::ConvertNamedDate(BSTR column, BSTR text, bool toLogical, BSTR* converted) {
  // A null output pointer counts as an invalid argument here, where most other members answer
  // E_POINTER.
  if (!column || !text || !converted) return E_INVALIDARG;
  *converted = nullptr;
  if (!fields_) return E_UNEXPECTED;
  LONG type = 0;
  // The converter does not depend on this type, but ConvertDateCondition takes it, and a lookup
  // that fails ends the call with its error.
  HRESULT hr = fields_->DataType(CBstr(column), &type);
  if (FAILED(hr)) return hr;
  // Both column kinds read and write the date only.
  const qv::filters::IConverter& converter =
      toLogical ? qv::filters::VisualToLogicalDateConverter() : qv::filters::LogicalToVisualDateConverter();
  CBstr out;
  hr = qv::filters::ConvertDateCondition(type, CBstr(column), converter, VARIANT_FALSE, fields_.get(), CBstr(text),
                                         out);
  if (FAILED(hr)) return hr;
  return Answer(out, converted);
}

HRESULT CFilterCore::ConvertVisualToLogicalDate(BSTR column, BSTR visual, BSTR* logical) {
  const CLogRecord trace = ClearedWrapperTrace("_ConvertVisualToLogicalDate", this);
  return ConvertNamedDate(column, visual, true, logical);
}

HRESULT CFilterCore::ConvertLogicalToVisualDate(BSTR column, BSTR logical, BSTR* visual) {
  const CLogRecord trace = ClearedWrapperTrace("_ConvertLogicalToVisualDate", this);
  return ConvertNamedDate(column, logical, false, visual);
}

HRESULT CFilterCore::ConvertVisualToLogicalDateType(LONG type, VARIANT_BOOL skipEquality, BSTR visual,
                                                    BSTR* logical) {
  const CLogRecord trace = ClearedWrapperTrace("_ConvertVisualToLogicalDate", this);
  // Only the two date types are accepted, and this is tested before *logical is written, so a
  // refused call leaves the output untouched.
  if ((type != qv::filters::kDateType && type != qv::filters::kDateTimeType) || !visual || !logical) {
    return E_INVALIDARG;
  }
  *logical = nullptr;
  const qv::filters::IConverter& converter = type == qv::filters::kDateTimeType
                                                 ? qv::filters::VisualToLogicalDateTimeConverter()
                                                 : qv::filters::VisualToLogicalDateConverter();
  CBstr out;
  const HRESULT hr =
      qv::filters::ConvertDateCondition(type, CBstr(), converter, skipEquality, fields_.get(), CBstr(visual), out);
  if (FAILED(hr)) return hr;
  return Answer(out, logical);
}

HRESULT CFilterCore::ConvertLogicalToVisualDateType(LONG type, VARIANT_BOOL skipEquality, BSTR logical,
                                                    BSTR* visual) {
  const CLogRecord trace = ClearedWrapperTrace("_ConvertLogicalToVisualDate", this);
  // A null output has its own test and gives E_POINTER, while the opposite conversion answers
  // E_INVALIDARG for it. With both pointers null, E_INVALIDARG comes first.
  if ((type != qv::filters::kDateType && type != qv::filters::kDateTimeType) || !logical) return E_INVALIDARG;
  if (!visual) return E_POINTER;
  *visual = nullptr;
  const qv::filters::IConverter& converter = type == qv::filters::kDateTimeType
                                                 ? qv::filters::LogicalToVisualDateTimeConverter()
                                                 : qv::filters::LogicalToVisualDateConverter();
  CBstr out;
  const HRESULT hr =
      qv::filters::ConvertDateCondition(type, CBstr(), converter, skipEquality, fields_.get(), CBstr(logical), out);
  if (FAILED(hr)) return hr;
  return Answer(out, visual);
}
