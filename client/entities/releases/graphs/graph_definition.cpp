/*
 * Keeps the choices that describe a graph and writes them out as the text sent to the server.
 * Properties set by number are looked up in a fixed table, converted to the listed type and stored
 * under the listed name, so both ways of access share one map. Setters copy values in and getters
 * copy them out, so no caller holds a pointer into the map. Text gathers type, table, filter and
 * properties, taking the lock in two separate stretches so that the filter is asked outside it.
 */
#include "client/entities/releases/graphs/graph_definition.h"

#include <iterator>
#include <mutex>

#include "client/core/records/frec.h"
#include "platform/automation/oledate.h"
#include "platform/automation/variant.h"

namespace qv::graphs {

// The returned pointers are string literals and need no freeing. Numbers outside the list, such as
// 4, 5 or -1, give null, which AcceptsModuleAndType uses as its test for a known module.
const char16_t* ModuleTable(LONG module) {
  switch (module) {
    case kModuleDefect: return u"BUG";
    case kModuleTestPlanning: return u"TEST";
    case kModuleTestExecution: return u"TESTCYCL";
    case kModuleRequirement: return u"REQ";
    case kModuleComponents: return u"COMPONENT";
    case kModuleRelease: return u"RELEASES";
    case kModuleReleaseCycle: return u"RELEASE_CYCLES";
    default: return nullptr;
  }
}

// Summary, progress and trend go with every known module. Age is for module 0 alone and coverage
// for 7 and 8, so type 5 with module 7 passes and with module 0 fails. A type not listed, such as
// 4, is refused.
bool AcceptsModuleAndType(LONG module, LONG graphType) {
  if (!ModuleTable(module)) return false;
  switch (graphType) {
    case kSummary:
    case kProgress:
    case kTrend:
      return true;
    case kAge:
      return module == kModuleDefect;
    case kCoverage:
      return module == kModuleRelease || module == kModuleReleaseCycle;
    default:
      return false;
  }
}

}  // namespace qv::graphs

namespace {

// Folds A to Z only; accented and other letters compare as they are, independent of locale.
char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

struct PropertyRow {
  LONG id;
  const char16_t* name;
  VARTYPE type;
};

// The properties a definition knows by number, each with its name and the
// type its value is kept in.
constexpr PropertyRow kProperties[] = {
    {0, u"XAxisField", VT_BSTR},         {1, u"GroupByField", VT_BSTR},         {2, u"SumOfField", VT_BSTR},
    {3, u"GraphFirstDate", VT_DATE},     {4, u"ShowNullParents", VT_BOOL},      {5, u"CurTestSet", VT_I4},
    {8, u"ShowFullPathXAxis", VT_BOOL},  {9, u"ShowFullPathGroupBy", VT_BOOL}, {10, u"CycleField", VT_I4},
    {11, u"ReleaseField", VT_I4},        {12, u"SelectedProjects", VT_BSTR},
};

// The ids have gaps (6 and 7 are not there), so the table is searched by id and not indexed. Null
// means an unknown property.
const PropertyRow* PropertyOf(LONG id) {
  for (const PropertyRow& row : kProperties) {
    if (row.id == id) return &row;
  }
  return nullptr;
}

// The value as the server reads it; false for a type it does not read.
bool ValueText(const VARIANT& value, CBstr& text) {
  switch (value.vt) {
    case VT_I4:
      text = CBstr(static_cast<LONG>(value.lVal));
      return true;
    case VT_BSTR:
      text = CBstr(value.bstrVal);
      return true;
    case VT_BOOL:
      // Any value other than VARIANT_FALSE (0) counts as Y.
      text = CBstr(value.boolVal != VARIANT_FALSE ? u"Y" : u"N");
      return true;
    // The time of day is dropped: the date 2.75 is 1 January 1900 at 18:00 and is written as Year
    // 1900, Month 1, Day 1. A date that cannot be converted gives false, and Text then leaves the
    // property out.
    case VT_DATE: {
      SYSTEMTIME day{};
      if (!VariantTimeToSystemTime(value.date, &day)) return false;
      CFrec date;
      date.AddLong(u"Year", day.wYear);
      date.AddLong(u"Month", day.wMonth);
      date.AddLong(u"Day", day.wDay);
      text = date.WriteText();
      return true;
    }
    default:
      // The type must match exactly. A 16-bit integer stored by SetPropertyByName is not written,
      // whereas put_Property would have converted it to the table's type first.
      return false;
  }
}

}  // namespace

// Both sides are folded before comparing, which keeps the ordering consistent, as std::map
// requires. "XAxisField" and "xaxisfield" are neither less than the other and so are one key.
bool NoCaseLess::operator()(const std::u16string& a, const std::u16string& b) const {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char16_t x, char16_t y) { return Lower(x) < Lower(y); });
}

CGraphDefinition::~CGraphDefinition() {
  // The map holds plain VARIANT structures with no destructor, so the strings and objects they own
  // must be released by hand.
  for (auto& [name, value] : properties_) VariantClear(&value);
}

void CGraphDefinition::Initialize(const CRemApiLinkXPtr& link, LONG module, const CBstr& table, LONG graphType) {
  const std::lock_guard guard(lock_);
  link_ = link;
  module_ = module;
  table_ = table;
  type_ = graphType;
}

LONG CGraphDefinition::Module() {
  const std::lock_guard guard(lock_);
  return module_;
}

LONG CGraphDefinition::GraphType() {
  const std::lock_guard guard(lock_);
  return type_;
}

HRESULT CGraphDefinition::get_Module(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = Module();
  return S_OK;
}

HRESULT CGraphDefinition::get_Type(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = GraphType();
  return S_OK;
}

// A known property that was never set gives S_FALSE and leaves the caller's variant untouched; an
// unknown number gives E_INVALIDARG.
HRESULT CGraphDefinition::get_Property(LONG Prop, VARIANT* pVal) {
  if (!pVal) return E_POINTER;
  const PropertyRow* row = PropertyOf(Prop);
  if (!row) return E_INVALIDARG;
  const std::lock_guard guard(lock_);
  const auto stored = properties_.find(row->name);
  if (stored == properties_.end()) return S_FALSE;
  // The out variant is initialized, not cleared, so whatever it held before is not released. The
  // copy is made under the lock so that a setter cannot replace the value meanwhile.
  VariantInit(pVal);
  return VariantCopy(pVal, &stored->second);
}

// Makes its own deep copy first, outside the lock, so a failing copy leaves the old value in
// place. The map then takes over the copy's contents, which is why the copy is not cleared
// afterwards.
HRESULT CGraphDefinition::StoreCopy(const std::u16string& name, const VARIANT& value) {
  VARIANT copy;
  VariantInit(&copy);
  const HRESULT hr = VariantCopy(&copy, &value);
  if (FAILED(hr)) return hr;
  VARIANT replaced;
  VariantInit(&replaced);
  {
    const std::lock_guard guard(lock_);
    // With the name already present, try_emplace changes nothing and returns the existing entry.
    // Its old value moves to replaced and the key keeps its first spelling. For a new name
    // replaced stays empty, and clearing it does nothing.
    auto [at, added] = properties_.try_emplace(name, copy);
    if (!added) {
      replaced = at->second;
      at->second = copy;
    }
  }
  // The old value is let go with the lock let go: it may hold an object.
  VariantClear(&replaced);
  return S_OK;
}

HRESULT CGraphDefinition::put_Property(LONG Prop, VARIANT newVal) {
  const PropertyRow* row = PropertyOf(Prop);
  if (!row) return E_INVALIDARG;
  try {
    const VARIANT* given = &newVal;
    // Scripts may pass a variable as a reference to another variant; one such level is followed to
    // reach the value itself.
    if (given->vt == (VT_BYREF | VT_VARIANT) && given->pvarVal) given = given->pvarVal;
    VARIANT converted;
    VariantInit(&converted);
    // Converts to the table's type, so the text "7" given for property 5 is stored as the integer
    // 7. The converted value belongs to this method and is cleared below, because StoreCopy keeps
    // a copy of its own.
    if (FAILED(VariantChangeType(&converted, given, 0, row->type))) return E_INVALIDARG;
    const HRESULT hr = StoreCopy(row->name, converted);
    VariantClear(&converted);
    return hr;
  } catch (...) {
    return E_INVALIDARG;
  }
}

HRESULT CGraphDefinition::get_Filter(IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  const std::lock_guard guard(lock_);
  if (!filter_) return S_OK;
  return filter_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(pVal));
}

// Null and objects without IQvFilter2 are refused and the present filter stays, so a filter can be
// replaced here but not removed.
HRESULT CGraphDefinition::putref_Filter(IDispatch* newVal) {
  CComPtr<IQvFilter2> filter;
  if (!newVal || FAILED(newVal->QueryInterface(IidOf<IQvFilter2>(), reinterpret_cast<void**>(&filter))) || !filter) {
    return E_INVALIDARG;
  }
  const std::lock_guard guard(lock_);
  filter_ = filter;
  return S_OK;
}

// The type and table are written and the filter's reference is copied under the first lock; that
// reference keeps the filter alive if another thread replaces it meanwhile. With type 3 and table
// BUG the text starts from ChartGroup 3 and TableName BUG.
CBstr CGraphDefinition::Text() {
  CComPtr<IQvFilter2> filter;
  CFrec text;
  {
    const std::lock_guard guard(lock_);
    text.AddLong(u"ChartGroup", type_);
    text.Add(u"TableName", table_);
    filter = filter_;
  }
  // The filter is asked with the definition's lock let go: it is an object
  // of its own.
  if (filter) {
    BSTR filterText = nullptr;
    if (SUCCEEDED(filter->get__Text(&filterText))) text.Add(u"FILTER", CBstr(filterText));
    SysFreeString(filterText);
  }
  // Taken again because the map must not change while it is walked. The map's own order gives the
  // order of the properties in the text.
  const std::lock_guard guard(lock_);
  for (const auto& [name, value] : properties_) {
    CBstr written;
    if (ValueText(value, written)) text.Add(CBstr(name), written);
  }
  return text.WriteText();
}

HRESULT CGraphDefinition::get_Text(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    *pVal = Text().AllocSysString();
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

// Finds values set by number too, since put_Property stores under the table's names: property 0 is
// found here as "xaxisfield". A null name is looked up as an empty one.
HRESULT CGraphDefinition::GetPropertyByName(BSTR Prop, VARIANT* pVal) {
  if (!pVal) return E_POINTER;
  const std::lock_guard guard(lock_);
  const auto stored = properties_.find(Prop ? std::u16string(Prop) : std::u16string());
  if (stored == properties_.end()) return S_FALSE;
  VariantInit(pVal);
  return VariantCopy(pVal, &stored->second);
}

HRESULT CGraphDefinition::SetPropertyByName(BSTR Prop, VARIANT newVal) {
  try {
    return StoreCopy(Prop ? std::u16string(Prop) : std::u16string(), newVal);
  } catch (...) {
    return E_INVALIDARG;
  }
}

HRESULT CGraphDefinition::InterfaceSupportsErrorInfo(REFIID riid) {
  return riid == IID_IGraphDefinition || riid == IID_IGraphDefinition2 ? S_OK : S_FALSE;
}

// Goes through put_Property, so the number must be in the property table and the flag is converted
// to the type listed there. The local flag owns no memory and needs no clearing.
HRESULT CGraphDefinition::SetGraphProperty(tagGRAPH_PROPERTIES property, VARIANT_BOOL value) {
  VARIANT flag;
  VariantInit(&flag);
  flag.vt = VT_BOOL;
  flag.boolVal = value;
  return put_Property(property, flag);
}
