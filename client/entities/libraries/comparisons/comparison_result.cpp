/*
 * Turns the text of an entity comparison's answer into a list of result objects.
 * ComparisonResultsOf walks the records nested in the answer and hands each to a new object's
 * Initialize, which copies the columns into members. The getters then read those members and give
 * the caller copies, so Initialize has to run before an object is handed out.
 */
#include "client/entities/libraries/comparisons/comparison_result.h"

#include <string>

#include "client/core/records/frec.h"
#include "client/core/values/variant_list.h"
#include "client/entities/libraries/library_info/answer_record.h"
#include "platform/com/com_ptr.h"

namespace {

// The caller gets a string of its own to free; the member stays untouched.
HRESULT CopyText(const CBstr& text, BSTR* out) {
  if (!out) return E_POINTER;
  *out = text.AllocSysString();
  return S_OK;
}

}  // namespace

HRESULT CComparisonResult::Initialize(const VARIANT& record) {
  // A variant that carries no record is refused before a member changes, so the object keeps its
  // earlier values.
  const CFrec* answer = AnswerRecordOf(record);
  if (!answer) return E_INVALIDARG;
  type_ = answer->Get(u"TYPE");
  id1_ = answer->Get(u"KEY1");
  id2_ = answer->Get(u"KEY2");
  ownerType_ = answer->Get(u"OWNER_TYPE");
  ownerKey1_ = answer->Get(u"OWNER_KEY1");
  ownerKey2_ = answer->Get(u"OWNER_KEY2");
  fields_.clear();
  const std::u16string_view modified = answer->Get(u"MODIFIED_FIELDS").View();
  std::size_t start = 0;
  // "A,,B," gives "A", "" and "B": after the last comma start is 5, the text's length, so the loop
  // ends without adding a fourth, empty piece. An empty text adds nothing.
  while (start < modified.size()) {
    const std::size_t comma = modified.find(u',', start);
    if (comma == std::u16string_view::npos) {
      fields_.emplace_back(modified.substr(start));
      break;
    }
    fields_.emplace_back(modified.substr(start, comma - start));
    start = comma + 1;
  }
  return S_OK;
}

HRESULT CComparisonResult::get_Type(BSTR* pVal) { return CopyText(type_, pVal); }
HRESULT CComparisonResult::get_Id1(BSTR* pVal) { return CopyText(id1_, pVal); }
HRESULT CComparisonResult::get_Id2(BSTR* pVal) { return CopyText(id2_, pVal); }
HRESULT CComparisonResult::get_OwnerType(BSTR* pVal) { return CopyText(ownerType_, pVal); }
HRESULT CComparisonResult::get_OwnerKey1(BSTR* pVal) { return CopyText(ownerKey1_, pVal); }
HRESULT CComparisonResult::get_OwnerKey2(BSTR* pVal) { return CopyText(ownerKey2_, pVal); }

// Builds a new list on each call, so a caller that changes the list does not change fields_. The
// list is handed over once all names are in; a failed Add leaves the caller with null.
HRESULT CComparisonResult::get_Fields(IList** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  CComPtr<IList> list;
  HRESULT hr = CVariantList::CreateList(&list);
  if (FAILED(hr)) return hr;
  for (const CBstr& field : fields_) {
    VARIANT item;
    VariantInit(&item);
    field.CopyToVariant(&item);
    hr = list->Add(item);
    VariantClear(&item);
    if (FAILED(hr)) return hr;
  }
  *pVal = list.Detach();
  return S_OK;
}

HRESULT ComparisonResultsOf(const CBstr& answerText, IList** results) {
  if (!results) return E_POINTER;
  *results = nullptr;
  CComPtr<IList> list;
  HRESULT hr = CVariantList::CreateList(&list);
  if (FAILED(hr)) return hr;
  CFrec answer(answerText);
  answer.ReadRecord();
  // RESULTS_LIST is itself a record text inside the answer's record, hence the second reader.
  CFrec records(answer.Get(u"RESULTS_LIST"));
  while (records.ReadRecord() == 1) {
    CComObject<CComparisonResult>* made = nullptr;
    if (FAILED(hr = CComObject<CComparisonResult>::CreateInstance(&made))) return hr;
    CComPtr<CComObject<CComparisonResult>> held(made);
    // The variant refers to the reader itself rather than to a copy, so Initialize must take what
    // it needs before the next ReadRecord.
    const VARIANT record = AnswerRecordArgument(records);
    if (FAILED(hr = held->Initialize(record))) return hr;
    VARIANT item;
    VariantInit(&item);
    item.vt = VT_DISPATCH;
    // item borrows held's pointer without adding a reference, which is why it is not cleared:
    // clearing it would release a reference it never took.
    item.pdispVal = static_cast<IDispatch*>(static_cast<IDispatchImpl<IComparisonResult>*>(held.get()));
    if (FAILED(hr = list->Add(item))) return hr;  // the list takes its own reference
  }
  *results = list.Detach();
  return S_OK;
}
