#include "client/framework/factory_search/factory_search.h"

#include <vector>

#include "client/core/records/frec.h"
#include "client/core/text/string_table.h"
#include "client/framework/factory_search/search_table.h"
#include "client/idl/filter.h"
#include "platform/com/com_ptr.h"

namespace {

constexpr UINT kQueryTooLongMessage = 455;

// The factory's lock while its list is made.
class HeldFactory {
 public:
  explicit HeldFactory(CBaseFactory& factory) : factory_(factory) { factory_.Lock(); }
  ~HeldFactory() { factory_.Unlock(); }
  HeldFactory(const HeldFactory&) = delete;
  HeldFactory& operator=(const HeldFactory&) = delete;

 private:
  CBaseFactory& factory_;
};

}  // namespace

HRESULT FactorySearch(CBaseFactory& factory, BSTR Query, IDispatch* pSearchOptions, LONG limit, IList** pList) {
  if (!pList) return E_POINTER;
  *pList = nullptr;
  const CBstr query(Query, true);
  if (query.View().size() > kMaxSearchQuery) {
    return factory.Fail(E_INVALIDARG, CBstr(qv::core::LoadStringResource(kQueryTooLongMessage)));
  }

  CFrec request;
  request.Add(u"TableName", GetSearchTableName(factory.TableName(), pSearchOptions));
  request.Add(u"PATTERN", query);
  request.Add(u"FIELDS", factory.GetDefaultFieldsText());
  request.AddLong(u"LIMIT", limit);
  if (pSearchOptions) {
    CComPtr<ISearchOptions> options;
    if (FAILED(pSearchOptions->QueryInterface(IID_ISearchOptions, reinterpret_cast<void**>(&options))) ||
        !options) {
      return E_INVALIDARG;
    }
    // Options that cannot say what they hold are not sent empty: the server
    // would search without the caller's filter and the wider answer would
    // look like the one asked for.
    BSTR text = nullptr;
    const HRESULT read = options->get_Text(&text);
    const CBstr optionsText(text, false);
    if (FAILED(read)) return read;
    request.Add(u"Options", optionsText);
  }

  CBstr answer;
  HRESULT hr = factory.CallServer(&IQvServerApi::TextSearch, request, answer);
  if (FAILED(hr)) return hr;

  FetchListParams found(query, CBstr());
  CFillFieldsParams fill(found, answer);
  if (FAILED(hr = factory.ReadListAnswer(fill))) return hr;
  // A search has no count of all its matches: the list says so whatever
  // the answer carried.
  found.total = -1;
  // The list is read again by the ids it found: the query is no filter,
  // and searching again could find other items. A list of nothing has
  // nothing to read again.
  std::vector<CBstr> ids;
  for (const VARIANT& key : found.keys) ids.emplace_back(CBstr::FromVariant(key));
  const CBstr listText = ids.empty() ? CBstr(u"[empty]") : CBstr::JoinList(ids, u',');
  const HeldFactory held(factory);
  return factory.MakeList(listText, &found, pList);
}
