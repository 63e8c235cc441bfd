#pragma once
// A factory for grouping managers. Its grouped list reads a canned answer
// the way the factory's answer reader does: entity records become keys of
// the list, a record without ID opens a group that the manager's context
// reads; the groups are left in the list cache under "GROUPING" and the
// request text. What the manager sends and drops is recorded.
#include <map>
#include <string>
#include <vector>

#include "client/core/records/frec.h"
#include "client/core/values/variant_list.h"
#include "client/framework/grouping/grouping_context.h"
#include "client/framework/grouping/grouping_factory.h"
#include "platform/automation/variant.h"

namespace qv::testing {

class FakeGroupingFactory final : public IGroupingFactory {
 public:
  HRESULT NewListInternal(const CBstr& filterText, IUnknown* grouping, IList** list) override {
    sent.push_back(filterText.Str());
    if (FAILED(listResult)) return listResult;
    std::u16string request = filterText.Str();
    constexpr std::u16string_view kForce = u"[force_refresh]";
    if (request.starts_with(kForce)) request.erase(0, kForce.size());
    CComPtr<IList> items;
    CComPtr<IList> groups;
    CVariantList::CreateList(&items);
    CVariantList::CreateList(&groups);
    CComPtr<IGroupingContext> context;
    if (grouping) grouping->QueryInterface(IidOf<IGroupingContext>(), reinterpret_cast<void**>(&context));
    const std::vector<CBstr> columns = Columns(request);
    CFrec reader{CBstr(answer)};
    LONG next = 1;
    bool more = reader.ReadRecord() == 1;
    while (more) {
      VARIANT value;
      VariantInit(&value);
      if (reader.Exists(u"ID")) {
        value.vt = VT_I4;
        value.lVal = reader.GetLong(u"ID");
        more = reader.ReadRecord() == 1;
      } else {
        if (!context) return E_UNEXPECTED;
        IDispatch* item = nullptr;
        const HRESULT hr = context->ReadGroup(reader, columns, &next, &item, &more);
        if (FAILED(hr)) return hr;
        value.vt = VT_DISPATCH;
        value.pdispVal = item;
      }
      (value.vt == VT_I4 ? items : groups)->Add(value);
      VariantClear(&value);
    }
    cache[u"GROUPING" + request] = groups;
    cache[request] = items;
    return items.CopyTo(list);
  }

  HRESULT GetCachedList(const CBstr& filterText, IList** list) override {
    *list = nullptr;
    const auto found = cache.find(filterText.Str());
    if (found != cache.end()) found->second.CopyTo(list);
    return S_OK;
  }

  HRESULT RemoveCachedList(const CBstr& filterText) override {
    removed.push_back(filterText.Str());
    cache.erase(filterText.Str());
    return S_OK;
  }

  // The grouping columns of a grouped request text, first level first.
  static std::vector<CBstr> Columns(const std::u16string& request) {
    std::vector<CBstr> columns;
    if (!request.starts_with(u"GROUPING")) return columns;
    CFrec outer{CBstr(std::u16string_view(request).substr(8))};
    if (outer.ReadRecord() != 1) return columns;
    CFrec levels;
    outer.GetRecord(u"GROUPING", levels);
    while (levels.ReadRecord() == 1) columns.push_back(levels.Get(u"FIELD"));
    return columns;
  }

  std::u16string answer;
  HRESULT listResult = S_OK;
  std::vector<std::u16string> sent;
  std::vector<std::u16string> removed;
  std::map<std::u16string, CComPtr<IList>> cache;
};

// Record texts, one record per entry list, as the record writer writes them.
inline std::u16string Records(
    std::initializer_list<std::initializer_list<std::pair<const char16_t*, const char16_t*>>> records) {
  CFrec writer;
  for (const auto& record : records) {
    for (const auto& [name, value] : record) writer.Add(name, value);
    writer.EndRecord();
  }
  return writer.GetText().Str();
}

}  // namespace qv::testing
