// The requirement factory's field sets: the calculated columns the server
// adds to every requirement are virtual (never asked for as columns, never
// posted), rich content is read on demand only, and a list asks besides
// for the project's transient requirement fields, which live in the
// client's customization alone. When those change the sets are made again.
#include <vector>

#include "client/core/project/project_data.h"
#include "client/entities/requirements/req_entity/req_factory.h"
#include "platform/com/dispatch_driver.h"

namespace qv::requirements {
namespace {

// The server calculates these for every requirement it sends.
constexpr const char16_t* kCalculatedFields[] = {u"COVER_COUNT",  u"ALERT_DATA",      u"RQ_HAS_LINKAGE",
                                                 u"LINK_COUNT",   u"RQ_TEXT_SYNC",    u"HAS_TRACED_FROM",
                                                 u"HAS_TRACED_TO"};
constexpr char16_t kRichContent[] = u"RQ_REQ_RICH_CONTENT";

VARIANT Text(const CBstr& text) {
  VARIANT value;
  VariantInit(&value);
  text.CopyToVariant(&value);
  return value;
}

bool IsTrue(const VARIANT& value) {
  VARIANT flag;
  VariantInit(&flag);
  const bool yes = SUCCEEDED(VariantChangeType(&flag, &value, 0, VT_BOOL)) && flag.boolVal != VARIANT_FALSE;
  VariantClear(&flag);
  return yes;
}

// Whether the customization knows the requirement field and marks it
// transient; any failure to answer reads as no.
bool IsTransientField(IDispatch* fields, const CBstr& name) {
  VARIANT args[] = {Text(CBstr(u"REQ")), Text(name)};
  VARIANT answer;
  VariantInit(&answer);
  bool transient = false;
  if (SUCCEEDED(qv::com::GetProperty(fields, u"FieldExists", &answer, {args, 2})) && IsTrue(answer)) {
    VariantClear(&answer);
    if (SUCCEEDED(qv::com::GetProperty(fields, u"Field", &answer, {args, 2})) && answer.vt == VT_DISPATCH &&
        answer.pdispVal) {
      VARIANT flag;
      VariantInit(&flag);
      transient = SUCCEEDED(qv::com::GetProperty(answer.pdispVal, u"IsTransient", &flag)) && IsTrue(flag);
      VariantClear(&flag);
    }
  }
  VariantClear(&answer);
  for (VARIANT& arg : args) VariantClear(&arg);
  return transient;
}

}  // namespace

HRESULT CReqFactory::FillQvFields() {
  const ScopedLock guard(this);
  HRESULT hr = CQvBaseFactory::FillQvFields();
  if (FAILED(hr)) return hr;
  std::vector<CBstr> calculated;
  for (const char16_t* name : kCalculatedFields) calculated.emplace_back(name);
  if (FAILED(hr = AddVirtualFields(calculated))) return hr;
  // A list never carries rich content: it is read when a requirement's
  // own is asked for.
  short group = -1;
  if (GetFieldGroupOfField(kRichContent, &group) == S_OK && group == 0) {
    hr = SetFieldGroupOfField(CBstr(kRichContent), 2);
  }
  return hr;
}

CBstr CReqFactory::GetDefaultFieldsText() {
  CBstr text = CQvBaseFactory::GetDefaultFieldsText();
  const std::vector<CBstr> virtualNames = VirtualFieldNames();
  if (virtualNames.empty()) return text;
  const RefPtr<CProjectData> project = Project();
  if (!project) return text;
  CComPtr<IDispatch> customization;
  if (FAILED(project->GetCustomization(Link(), &customization)) || !customization) {
    SetErrorInfo(0, nullptr);
    return text;
  }
  VARIANT fields;
  VariantInit(&fields);
  if (SUCCEEDED(qv::com::GetProperty(customization.get(), u"Fields", &fields)) && fields.vt == VT_DISPATCH &&
      fields.pdispVal) {
    for (const CBstr& name : virtualNames) {
      if (!IsTransientField(fields.pdispVal, name)) continue;
      if (!text.IsEmpty()) text += CBstr(u",");
      text += name;
    }
  }
  VariantClear(&fields);
  // A customization that cannot answer leaves the list as the table's.
  SetErrorInfo(0, nullptr);
  return text;
}

HRESULT CReqFactory::RefillTransientQvFields() {
  const CLogRecord trace = WrapperTrace("RefillTransientQvFields", this);
  return FailOnThrow([&]() -> HRESULT {
    if (const RefPtr<CProjectData> project = Project()) {
      // The transient fields are part of the field metadata made from the
      // customization: dropped, it is made again from what is there now.
      project->ClearSystemFields();
      // Open requirements hold the old sets.
      project->ClearCaches(Link().LinkId(), TableName(), 1);
    }
    ClearTypedFieldCaches();
    const ScopedLock guard(this);
    ClearVirtualFields();
    return FillQvFields();
  });
}

}  // namespace qv::requirements
