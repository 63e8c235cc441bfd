/*
 * Converts a template's field list between one comma-separated text column and an automation list.
 * A call on ReportUserTemplate is traced, checked for an attached entity and passed to
 * InnerEntity(), where ReportUserTemplateBase does the conversion and reads or writes
 * RUT_FIELD_LIST. A std::exception raised during the conversion comes back as error 5000 instead
 * of leaving the COM method.
 */
#include "client/entities/releases/report_templates/report_template_items.h"

#include <exception>

#include "client/core/values/text_list.h"
#include "client/core/values/variant_list.h"
#include "client/framework/automation_wrappers/wrapper_trace.h"
#include "platform/com/com_ptr.h"

namespace {

constexpr LONG kUnknownError = 5000;
const char16_t kFieldList[] = u"RUT_FIELD_LIST";

}  // namespace

HRESULT ReportUserTemplateBase::GetCreationColumns(std::vector<CBstr>& columns) {
  columns = {CBstr(u"RUT_FILENAME"), CBstr(u"RUT_OWNER_ID"), CBstr(kFieldList), CBstr(u"RUT_TYPE")};
  return S_OK;
}

HRESULT ReportUserTemplateBase::get_Fields(IList** fields) {
  if (!fields) return E_POINTER;
  *fields = nullptr;
  try {
    CBstr text;
    HRESULT hr = GetFieldString(CBstr(kFieldList), text);
    if (FAILED(hr)) return hr;
    return CreateListOfCommaTexts(text, fields);
  } catch (const std::exception&) {
    return Fail(kUnknownError, u"Unknown error");
  }
}

HRESULT ReportUserTemplateBase::put_Fields(IList* fields) {
  if (!fields) return E_POINTER;
  try {
    LONG count = 0;
    HRESULT hr = fields->get_Count(&count);
    if (FAILED(hr)) return hr;
    // Every entry is kept as given, empty ones included, so that a list
    // read back has the same positions.
    CBstr joined;
    // The list counts from 1, and the comma goes in front of every item but the first: "A", an
    // empty text and "B" give "A,,B". A list with no items writes an empty text.
    for (LONG at = 1; at <= count; ++at) {
      VARIANT item;
      VariantInit(&item);
      hr = fields->get_Item(at, &item);
      if (FAILED(hr)) return hr;
      if (at > 1) joined += u",";
      joined += item;
      VariantClear(&item);
    }
    return PutFieldString(CBstr(kFieldList), joined);
  } catch (const std::exception&) {
    return Fail(kUnknownError, u"Unknown error");
  }
}

HRESULT ReportToReportProjectTemplateLinkBase::GetCreationColumns(std::vector<CBstr>& columns) {
  columns = {CBstr(u"RRPT_AI_ID"), CBstr(u"RRPT_RPT_ID")};
  return S_OK;
}

HRESULT ReportUserTemplate::get_Fields(IList** pVal) {
  const CLogRecord trace = WrapperTrace("get_Fields", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->get_Fields(pVal);
}

HRESULT ReportUserTemplate::put_Fields(IList* newVal) {
  const CLogRecord trace = WrapperTrace("put_Fields", this);
  // There is no null test here because the entity answers E_POINTER for a null list; a detached
  // object therefore reports kNotAttached first.
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->put_Fields(newVal);
}
