/*
 * Looks up a folder by exact name below another one: puts conditions on the factory's filter,
 * fetches the matching list and keeps the item with the shortest path. Path length stands for
 * depth, since a direct child's path is three characters longer than its parent's. All calls go by
 * member name through the late-call helpers, and the first failing one ends the search with its
 * code. The result folder counts only when S_OK is returned.
 */
#include "client/entities/test_plan/subject_nodes/folder_search.h"

#include <utility>

#include "client/entities/test_plan/subject_nodes/late_calls.h"
#include "client/framework/filters/condition_text.h"

namespace qv::subject_nodes {
namespace {

// How much longer than the folder's own path a direct child's path is: the
// server's fixed-width piece of the child.
constexpr std::size_t kDirectChildPathGrowth = 3;

// The span points into the Value and copies nothing, so the Value has to outlive the call; that is
// why the arguments are named locals.
std::span<const VARIANT> One(const Value& value) { return {&value.get(), 1}; }

}  // namespace

HRESULT NearestNamedDescendant(IDispatch* factory, const FolderColumns& columns, const CBstr& name,
                               const CBstr& ownPath, LONG ownId, const CBstr& itemFilter,
                               CComPtr<IDispatch>& folder) {
  folder = nullptr;
  CComPtr<IDispatch> filter;
  HRESULT hr = GetObject(factory, u"Filter", {}, filter);
  if (FAILED(hr)) return hr;
  // The name is one exact value: a quote or backslash in it would end it
  // or escape the closing quote, and the rest would read as more of the
  // condition.
  const std::pair<const OLECHAR*, CBstr> conditions[] = {
      {columns.name, CBstr(qv::filters::QuoteValue(name.View()))},
      {columns.father, CBstr(u">=0")},
      {columns.path, CBstr(ownPath.Str() + u"*")},
      {columns.id, CBstr(u"<> " + CBstr(ownId).Str())},
  };
  // The path condition alone is not enough: for own path "AAB" it is "AAB*", which the folder
  // itself matches too, so the id condition takes it out.
  for (const auto& [column, condition] : conditions) {
    const Value columnName{CBstr(column)};
    const Value value{condition};
    if (FAILED(hr = Put(filter.get(), u"Filter", One(columnName), value.get()))) return hr;
  }
  const Value sortColumn{CBstr(columns.path)};
  const Value first(1);
  // The constructors of Value used here make a text or a VT_I4, so the 16-bit number is set by
  // hand.
  Value ascending;
  (&ascending)->vt = VT_I2;
  (&ascending)->iVal = 1;
  if (FAILED(hr = Put(filter.get(), u"Order", One(sortColumn), first.get())) ||
      FAILED(hr = Put(filter.get(), u"OrderDirection", One(sortColumn), ascending.get()))) {
    return hr;
  }
  if (!itemFilter.IsEmpty()) {
    const Value cross{CBstr(columns.crossFilter)};
    const Value inclusive(static_cast<LONG>(-1));
    const Value text{itemFilter};
    const VARIANT args[] = {cross.get(), inclusive.get(), text.get()};
    if (FAILED(hr = Call(filter.get(), u"SetXFilter", args))) return hr;
  }
  CComPtr<IDispatch> list;
  if (FAILED(hr = GetObject(filter.get(), u"NewList", {}, list))) return hr;
  LONG count = 0;
  if (FAILED(hr = GetLong(list.get(), u"Count", {}, count))) return hr;
  std::size_t shortest = 0;
  // The list counts from 1.
  for (LONG i = 1; i <= count; ++i) {
    const Value index(i);
    CComPtr<IDispatch> item;
    if (FAILED(hr = GetObject(list.get(), u"Item", One(index), item))) return hr;
    const Value pathColumn{CBstr(columns.path)};
    CBstr path;
    if (FAILED(hr = GetText(item.get(), u"Field", One(pathColumn), path))) return hr;
    // The first item is taken whatever its length, as shortest is still 0. The strict comparison
    // keeps the earlier item when two paths are equally long.
    if (!folder || path.Str().size() < shortest) {
      folder = item;
      shortest = path.Str().size();
    }
    // No descendant can be nearer than a direct child. With an own path of 6 characters a path of
    // 9 ends the loop, while one of 12 lets it go on and spares no item after it.
    if (shortest <= ownPath.Str().size() + kDirectChildPathGrowth) break;
  }
  return folder ? S_OK : S_FALSE;
}

}  // namespace qv::subject_nodes
