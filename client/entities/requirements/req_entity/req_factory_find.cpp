// The requirement factory's own search within a sub-tree and the lists of
// traced requirements: both built on the factory's filters.
#include <string>

#include "client/core/errors/global_errors.h"
#include "client/core/project/project_data.h"
#include "client/core/records/frec.h"
#include "client/core/text/value_text.h"
#include "client/core/values/variant_list.h"
#include "client/entities/requirements/req_entity/req_factory.h"
#include "client/framework/fields/system_fields.h"
#include "client/framework/filters/condition_text.h"
#include "platform/automation/oledate.h"
#include "platform/automation/variant.h"

namespace qv::requirements {
namespace {

constexpr LONG kSearchModeError = 1365;
constexpr UINT kSearchModeMessage = 374;
// These are bits that can be added up: 18 is 16 + 2, an exact search that respects case. The bit
// for case says nothing about where to match.
constexpr LONG kCaseSensitive = 2;
constexpr LONG kStartWith = 8;
constexpr LONG kExact = 16;
constexpr LONG kAnywhere = 32;
constexpr char16_t kByCodeText[] = u"Can't use find on Fields that are by code fields ";

// Strips only spaces and tabs. For text made of blanks alone the first loop runs up to the end,
// and the result is an empty string.
std::u16string Trimmed(std::u16string_view text) {
  std::size_t from = 0;
  std::size_t to = text.size();
  while (from < to && (text[from] == u' ' || text[from] == u'\t')) ++from;
  while (to > from && (text[to - 1] == u' ' || text[to - 1] == u'\t')) --to;
  return std::u16string(text.substr(from, to - from));
}

// Takes an optional sign, digits and at most one point, with at least one digit: "-3.5" and ".5"
// pass, while "", "+", "1.2.3" and "1e5" do not.
bool IsDecimalNumber(std::u16string_view text) {
  std::size_t at = 0;
  if (at < text.size() && (text[at] == u'-' || text[at] == u'+')) ++at;
  bool digits = false;
  bool point = false;
  for (; at < text.size(); ++at) {
    if (text[at] >= u'0' && text[at] <= u'9') {
      digits = true;
    } else if (text[at] == u'.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digits;
}

// The pattern read as a date or a time of the system's locale, written as
// the server's filters compare them.
HRESULT DateOrTimeCondition(const std::u16string& pattern, bool time, std::u16string& condition) {
  VARIANT text;
  VariantInit(&text);
  text.vt = VT_BSTR;
  text.bstrVal = CBstr(pattern).AllocSysString();
  VARIANT date;
  VariantInit(&date);
  const HRESULT hr = VariantChangeTypeEx(&date, &text, LOCALE_SYSTEM_DEFAULT, 0, VT_DATE);
  VariantClear(&text);
  if (FAILED(hr)) return hr;
  SYSTEMTIME parts{};
  if (!VariantTimeToSystemTime(date.date, &parts)) return DISP_E_TYPEMISMATCH;
  // 7 March 2024 becomes 2024-03-07, and five past nine becomes 09:05:00. The caller's condition
  // is replaced only at the end, so a pattern that cannot be converted leaves it unchanged.
  std::u16string out;
  const auto two = [](int n) {
    std::u16string digits;
    digits += static_cast<char16_t>(u'0' + (n / 10) % 10);
    digits += static_cast<char16_t>(u'0' + n % 10);
    return digits;
  };
  if (time) {
    out = two(parts.wHour) + u":" + two(parts.wMinute) + u":" + two(parts.wSecond);
  } else {
    out = CBstr(static_cast<LONG>(parts.wYear)).Str() + u"-" + two(parts.wMonth) + u"-" + two(parts.wDay);
  }
  condition = std::move(out);
  return S_OK;
}

// Owns the BSTR passed to a COM call. A temporary lives until the end of the full expression, so
// the string outlasts the call and is freed on early returns too. Copying is deleted because two
// owners would free it twice.
class TextArg {
 public:
  explicit TextArg(const CBstr& text) : bstr_(text.AllocSysString()) {}
  ~TextArg() { SysFreeString(bstr_); }
  TextArg(const TextArg&) = delete;
  TextArg& operator=(const TextArg&) = delete;
  operator BSTR() const { return bstr_; }  // NOLINT

 private:
  BSTR bstr_;
};

}  // namespace

// Turns the search into a filter on path, id and the searched field, sends the filter's text to
// the server and returns strings of id and name. *pList stays null until the whole list is built,
// so a failure part way hands out nothing.
HRESULT CReqFactory::Find(LONG StartRootID, BSTR FieldName, BSTR Pattern, LONG mode, LONG Limit, IList** pList) {
  const CLogRecord trace = WrapperTrace("Find", this);
  if (!pList) return E_POINTER;
  *pList = nullptr;
  return FailOnThrow([&]() -> HRESULT {
    // Mode 0 is allowed, but any other mode has to say where to match: 2 alone, which only asks
    // for case, is refused.
    if (mode != 0 && (mode & (kStartWith | kExact | kAnywhere)) == 0) {
      return ReqError(kSearchModeError, kSearchModeMessage);
    }
    // Anywhere outranks exact, and exact outranks start: 48 (32 + 16) searches anywhere, 24 (16 +
    // 8) is exact. Mode 0 counts as anywhere.
    const bool anywhere = (mode & kAnywhere) != 0 || (mode & (kExact | kStartWith)) == 0;
    const bool exact = !anywhere && (mode & kExact) != 0;
    const CBstr field(FieldName);
    HRESULT hr = S_OK;

    // The sub-tree: a requirement's path and every path below it.
    std::u16string subTree;
    // -1 and -2 are not looked up as items but stand for fixed path prefixes; other ids supply the
    // path of their own requirement.
    if (StartRootID == -1) {
      subTree = u"A";
    } else if (StartRootID == -2) {
      subTree = u"B";
    } else {
      VARIANT key;
      VariantInit(&key);
      key.vt = VT_I4;
      key.lVal = StartRootID;
      CComPtr<IDispatch> root;
      if (FAILED(hr = get_Item(key, &root))) return hr;
      CComPtr<IBaseField> entity;
      if (!root || FAILED(hr = root->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&entity)))) {
        return FAILED(hr) ? hr : E_FAIL;
      }
      VARIANT path;
      VariantInit(&path);
      const TextArg pathField(CBstr(u"RQ_REQ_PATH"));
      if (FAILED(hr = entity->get_Field(pathField, &path))) return hr;
      subTree = CBstr::FromVariant(path);
      VariantClear(&path);
    }
    // The star after a path such as AAB also takes in AAB itself, which is why idCondition leaves
    // out the starting id.
    subTree += u"*";
    std::u16string idCondition = u"<> " + CBstr(StartRootID).Str();

    // The field as the project's metadata describes it.
    const RefPtr<CProjectData> project = Project();
    if (!project) return Fail(1021, u"Not connected to a project.");
    const auto fields = std::dynamic_pointer_cast<CSystemFields>(project->SystemFields(Link()));
    if (!fields) return E_FAIL;
    LONG dataType = 0;
    if (FAILED(hr = fields->GetFieldDataType(field, &dataType))) return hr;
    // Such fields are refused here, before a filter is made for them.
    if (fields->GetFieldProperty(field, CBstr(u"SF_IS_BY_CODE")).EqualsNoCase(CBstr(u"Y"))) {
      const EntityTypeInfo* type = FieldType();
      return Global::MakeError(E_NOTIMPL, kByCodeText, type ? type->typeGuid : GUID{}, IReqFactory::kIid);
    }

    std::u16string pattern = Trimmed(qv::BstrView(Pattern));
    const CBstr columnType = fields->GetFieldProperty(field, CBstr(u"SF_COLUMN_TYPE"));
    if (CSystemFields::IsStringType(dataType)) {
      // NOT has to stay an operator, so this case skips the quoting that the other texts get.
      if (field.EqualsNoCase(CBstr(u"RQ_ATTACHMENT")) && CBstr(pattern).EqualsNoCase(CBstr(u"N"))) {
        pattern = u"NOT Y";
      } else {
        // For abc this gives *abc* anywhere, abc exact and abc* at the start. The stars go in
        // before the quoting, so QuoteFilterValue sees the finished pattern.
        pattern = anywhere ? u"*" + pattern + u"*" : exact ? pattern : pattern + u"*";
        pattern = qv::filters::QuoteFilterValue(pattern);
      }
    } else if (columnType.EqualsNoCase(CBstr(u"date")) || columnType.EqualsNoCase(CBstr(u"time"))) {
      if (FAILED(hr = DateOrTimeCondition(pattern, columnType.EqualsNoCase(CBstr(u"time")), pattern))) return hr;
    } else if (!IsDecimalNumber(pattern)) {
      // A number field's pattern that is no number stays one value: it
      // never becomes operators or further conditions of the filter.
      pattern = qv::filters::QuoteValue(pattern);
    }

    bool merged = false;
    // A search on the path or the id meets a column that already has a condition, so the two are
    // joined, as in (<> 42) AND (50). merged then keeps the bare pattern from being put on that
    // column afterwards.
    if (field.EqualsNoCase(CBstr(u"RQ_REQ_PATH"))) {
      subTree = u"(" + subTree + u") AND (" + pattern + u")";
      merged = true;
    } else if (field.EqualsNoCase(CBstr(u"RQ_REQ_ID"))) {
      idCondition = u"(" + idCondition + u") AND (" + pattern + u")";
      merged = true;
    }

    CComPtr<IDispatch> made;
    if (FAILED(hr = NewFilter(&made))) return hr;
    CComPtr<IQvFilter> filter;
    if (!made || FAILED(hr = made->QueryInterface(IQvFilter::kIid, reinterpret_cast<void**>(&filter)))) {
      return FAILED(hr) ? hr : E_NOINTERFACE;
    }
    const TextArg pathColumn(CBstr(u"RQ_REQ_PATH")), idColumn(CBstr(u"RQ_REQ_ID"));
    if (FAILED(hr = filter->put_Filter(pathColumn, TextArg(CBstr(subTree))))) return hr;
    if (FAILED(hr = filter->put_Filter(idColumn, TextArg(CBstr(idCondition))))) return hr;
    if (FAILED(hr = filter->put_Order(idColumn, 1))) return hr;
    if (!merged && FAILED(hr = filter->put_Filter(FieldName, TextArg(CBstr(pattern))))) return hr;
    // Set on the searched field whether or not its condition was merged.
    if (FAILED(hr = filter->put_CaseSensitive(FieldName, (mode & kCaseSensitive) ? VARIANT_TRUE : VARIANT_FALSE))) {
      return hr;
    }
    BSTR text = nullptr;
    if (FAILED(hr = filter->get_Text(&text))) return hr;
    const CBstr filterText(text, false);

    CFrec request;
    request.Add(u"IDS", filterText);
    // As a list fetch naming its fields: no limit of its own asks for all.
    if (Limit > 0) request.AddLong(u"LIMIT", Limit);
    request.Add(u"FIELDS", u"RQ_REQ_ID,RQ_REQ_NAME");
    CBstr answer;
    if (FAILED(hr = CallServer(&IQvServerApi::GetReqValue, request, answer))) return hr;

    CComPtr<IList> found;
    if (FAILED(hr = CVariantList::CreateList(&found))) return hr;
    CFrec records(answer);
    // The limit is applied here as well as in the request, so an answer longer than Limit is cut
    // off. Zero or a negative Limit reads to the last record.
    for (LONG taken = 0; (Limit <= 0 || taken < Limit) && records.ReadRecord() == 1; ++taken) {
      CFrec values;
      records.GetRecord(u"FIELDS", values);
      values.ReadRecord();
      VARIANT item;
      VariantInit(&item);
      item.vt = VT_BSTR;
      // Gives for instance "42,Login page". A name may hold commas itself, so only the first comma
      // separates the two.
      item.bstrVal = CBstr(records.Get(u"ID").Str() + u"," + values.Get(u"RQ_REQ_NAME").Str()).AllocSysString();
      hr = found->Add(item);
      VariantClear(&item);
      if (FAILED(hr)) return hr;
    }
    *pList = found.Detach();
    return S_OK;
  });
}

// Two filters work together: source selects the requirement ReqID, and its text becomes the cross
// filter that traced applies along the trace relation.
HRESULT CReqFactory::GetTracedList(LONG ReqID, LONG TraceDirection, IList** pList) {
  const CLogRecord trace = WrapperTrace("GetTracedList", this);
  if (!pList) return E_POINTER;
  *pList = nullptr;
  return FailOnThrow([&]() -> HRESULT {
    CComPtr<IDispatch> madeA, madeB;
    HRESULT hr = NewFilter(&madeA);
    if (SUCCEEDED(hr)) hr = NewFilter(&madeB);
    if (FAILED(hr)) return hr;
    CComPtr<IQvFilter2> traced, source;
    // hr is still a success when a filter came back null, so that case is reported as
    // E_NOINTERFACE.
    if (!madeA || !madeB || FAILED(hr = madeA->QueryInterface(IQvFilter2::kIid, reinterpret_cast<void**>(&traced))) ||
        FAILED(hr = madeB->QueryInterface(IQvFilter2::kIid, reinterpret_cast<void**>(&source)))) {
      return FAILED(hr) ? hr : E_NOINTERFACE;
    }
    if (FAILED(hr = source->put_Filter(TextArg(CBstr(u"RQ_REQ_ID")), TextArg(CBstr(ReqID))))) return hr;
    BSTR sourceText = nullptr;
    if (FAILED(hr = source->get_Text(&sourceText))) return hr;
    const CBstr selected(sourceText, false);
    // A direction of 1 picks the first relation; other values, 0 included, pick the second.
    const CBstr relation(TraceDirection == 1 ? u"REQ-FROM-TO-REQ" : u"REQ-TO-FROM-REQ");
    if (FAILED(hr = traced->SetXFilter(TextArg(relation), VARIANT_TRUE, TextArg(selected)))) return hr;
    return traced->NewList(pList);
  });
}

}  // namespace qv::requirements
