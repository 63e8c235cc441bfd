/*
 * Asks the server which fields entity types share across projects and reshapes the answer into
 * automation lists. GetEntitiesFieldIntersection reads both incoming lists through ListTexts,
 * sends one request over the object's link, and builds a named list per requested type with
 * SplitIntoList. Exceptions thrown on the way become error codes in FailCaught, so they do not
 * cross the COM boundary. The registered creator calls Initialize before handing out the object,
 * because the link is set nowhere else.
 */
#include "client/entities/libraries/cross_project/cross_project_api.h"

#include "client/core/connection/services/connection_services_objects.h"
#include "client/core/errors/global_errors.h"
#include "client/core/helpers/named_list_value.h"
#include "client/core/records/frec.h"
#include "client/core/values/variant_list.h"
#include "platform/com/com_ptr.h"
#include "platform/errors/com_error.h"

namespace {

// Frees a VARIANT on every path.
struct HeldVariant {
  VARIANT value;
  // VariantClear reads the type tag, so the value must be initialized before the destructor can
  // run.
  HeldVariant() { VariantInit(&value); }
  ~HeldVariant() { VariantClear(&value); }
  // A copy would free the same contents twice.
  HeldVariant(const HeldVariant&) = delete;
  HeldVariant& operator=(const HeldVariant&) = delete;
};

// A new list of the texts of a comma-separated value; an empty value has
// none.
HRESULT SplitIntoList(const CBstr& joined, IList** list) {
  CComPtr<IList> made;
  HRESULT hr = CVariantList::CreateList(&made);
  if (FAILED(hr)) return hr;
  const std::u16string_view text = joined.View();
  std::size_t start = 0;
  // For "A,B" the first pass adds "A" and moves start to 2, the second adds "B" and moves it to 4,
  // past the size of 3. With "A," start equals the size once, so a last empty text is added.
  while (!text.empty() && start <= text.size()) {
    const std::size_t comma = std::min(text.find(u',', start), text.size());
    HeldVariant item;
    CBstr(text.substr(start, comma - start)).CopyToVariant(&item.value);
    if (FAILED(hr = made->Add(item.value))) return hr;
    start = comma + 1;
  }
  *list = made.Detach();
  return S_OK;
}

}  // namespace

HRESULT ListTexts(IList* list, std::vector<CBstr>& texts) {
  // Cleared before the null check, so texts from an earlier call do not survive a failure.
  texts.clear();
  if (!list) return E_POINTER;
  LONG count = 0;
  HRESULT hr = list->get_Count(&count);
  if (FAILED(hr)) return hr;
  // The list counts its items from 1, not 0.
  for (LONG i = 1; i <= count; ++i) {
    HeldVariant item;
    if (FAILED(hr = list->get_Item(i, &item.value))) return hr;
    // The conversion goes into a second variant, and both are freed on an early return.
    HeldVariant text;
    if (FAILED(hr = VariantChangeType(&text.value, &item.value, 0, VT_BSTR))) return hr;
    texts.push_back(CBstr(text.value));
  }
  return S_OK;
}

HRESULT CCrossProjectAPI::FailCaught() const {
  try {
    // Rethrows the exception being handled to sort it by type, so this may be called only from
    // inside a catch block; elsewhere the bare throw ends the program.
    throw;
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, CLSID_CrossProjectAPI, IID_ICrossProjectAPI);
  } catch (...) {
    return Global::MakeQvError(5000, 140u, CLSID_CrossProjectAPI, IID_ICrossProjectAPI);
  }
}

HRESULT CCrossProjectAPI::GetEntitiesFieldIntersection(IList* pProjectIds, IList* pEntityTypes,
                                                       INT entityFieldComparisonStrategy, IList** ppEntitiesFields) {
  if (!ppEntitiesFields) return E_POINTER;
  *ppEntitiesFields = nullptr;
  try {
    std::vector<CBstr> projects;
    HRESULT hr = ListTexts(pProjectIds, projects);
    if (FAILED(hr)) return hr;
    std::vector<CBstr> types;
    if (FAILED(hr = ListTexts(pEntityTypes, types))) return hr;
    CFrec request;
    request.Add(u"PROJECTS_UIDS", CBstr::JoinList(projects, u','));
    request.Add(u"ENTITIES", CBstr::JoinList(types, u','));
    request.AddLong(u"ENTITY_FIELD_COMPARISON_STRATEGY", entityFieldComparisonStrategy);
    CBstr answerText;
    link_.GetEntitiesFieldIntersection(request.WriteText(), answerText);

    CComPtr<IList> result;
    if (FAILED(hr = CVariantList::CreateList(&result))) return hr;
    CFrec answer(answerText);
    // The output is still null here, as it is assigned only after the whole result has been built.
    if (answer.ReadRecord() != 1) return S_FALSE;
    // Walks the requested types rather than the answer, so the order is the caller's and a type
    // asked for twice gets two named lists.
    for (const CBstr& type : types) {
      CFrec fields;
      answer.GetRecord(type, fields);
      fields.ReadRecord();
      CComPtr<IList> names;
      if (FAILED(hr = SplitIntoList(fields.Get(u"FIELDS"), &names))) return hr;
      CComPtr<INamedListValue> named;
      if (FAILED(hr = CNamedListValue::CreateNamedListValue(type.View(), names.get(), &named))) return hr;
      HeldVariant item;
      item.value.vt = VT_DISPATCH;
      // Detach hands the reference to the variant, which releases it on leaving the scope, also
      // when Add fails.
      item.value.pdispVal = named.Detach();
      if (FAILED(hr = result->Add(item.value))) return hr;
    }
    *ppEntitiesFields = result.Detach();
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

void InstallCrossProjectAPI() {
  RegisterConnectionObjectCreator(u"CCrossProjectAPI", [](const CConnectionObjectArgs& args, IDispatch** object) {
    CComObject<CCrossProjectAPI>* made = nullptr;
    const HRESULT hr = CComObject<CCrossProjectAPI>::CreateInstance(&made);
    if (FAILED(hr)) return hr;
    // Holds the object through Initialize and QueryInterface; if the query fails, letting go of
    // this reference frees it.
    CComPtr<CComObject<CCrossProjectAPI>> held(made);
    held->Initialize(args.link);
    return held->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(object));
  });
}

// An empty creator under the same name takes the place of the installed one.
void RemoveCrossProjectAPI() { RegisterConnectionObjectCreator(u"CCrossProjectAPI", {}); }
