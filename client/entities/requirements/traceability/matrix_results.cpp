/*
 * Makes the automation objects of a matrix answer out of records and hands out their values.
 * AddResultObject creates an object, has it initialize itself from the current record and puts it
 * in the given list. A row's Initialize makes a list of its own and goes through AddEach back to
 * AddResultObject for the nested records, so one call builds a row with all its results. A failure
 * inside passes up unchanged, and the object it happened in is not added.
 */
#include "client/entities/requirements/traceability/matrix_results.h"

#include "client/core/values/variant_helpers.h"
#include "client/core/values/variant_list.h"

namespace {

// The caller gets a counted reference to the object's own list, not a copy, so changes made
// through it show in the object too. A list not made yet comes out as null with S_OK.
HRESULT HandList(const CComPtr<IList>& list, IList** out) {
  if (!out) return E_POINTER;
  *out = list.get();
  if (*out) (*out)->AddRef();
  return S_OK;
}

HRESULT NewList(CComPtr<IList>& list) {
  IList* made = nullptr;
  const HRESULT hr = CVariantList::CreateList(&made);
  if (FAILED(hr)) return hr;
  list = CComPtr<IList>(made);
  // The smart pointer holds its own reference by now; without this release the one from CreateList
  // would keep the list alive forever.
  made->Release();
  return S_OK;
}

// Each record of the nested value of name becomes an object of T in list.
template <class T>
HRESULT AddEach(IList* list, const CFrec& record, const char16_t* name) {
  CFrec nested;
  record.GetRecord(name, nested);
  int read = 0;
  while ((read = nested.ReadRecord()) == 1) {
    const HRESULT hr = AddResultObject<T>(list, nested);
    if (FAILED(hr)) return hr;
  }
  return read < 0 ? E_INVALIDARG : S_OK;
}

}  // namespace

template <class T>
HRESULT AddResultObject(IList* list, const CFrec& record, T** made) {
  // Cleared first, so a caller sees null after every failure.
  if (made) *made = nullptr;
  if (!list) return E_POINTER;
  CComObject<T>* object = nullptr;
  HRESULT hr = CComObject<T>::CreateInstance(&object);
  if (FAILED(hr)) return hr;
  // Holds the object while it initializes. The matching Release destroys it if Initialize fails,
  // or if the list does not take it.
  object->AddRef();
  if (FAILED(hr = object->Initialize(record))) {
    object->Release();
    return hr;
  }
  VARIANT item;
  VariantInit(&item);
  item.vt = VT_DISPATCH;
  // The variant borrows the pointer without a reference of its own, so it must not be cleared
  // here: VariantClear would release the object once too often.
  item.pdispVal = static_cast<IDispatch*>(object);
  hr = list->Add(item);
  // Handed out without an extra reference; the caller must not release it.
  if (SUCCEEDED(hr) && made) *made = object;
  object->Release();
  return hr;
}

// The template's body is in this file, so other files can link only to the types instantiated
// here. A new result class needs its own line.
template HRESULT AddResultObject<CTraceabilityMatrixRow>(IList*, const CFrec&, CTraceabilityMatrixRow**);
template HRESULT AddResultObject<CTraceabilityMatrixRelationResult>(IList*, const CFrec&,
                                                                    CTraceabilityMatrixRelationResult**);
template HRESULT AddResultObject<CTraceabilityMatrixStatistic>(IList*, const CFrec&, CTraceabilityMatrixStatistic**);
template HRESULT AddResultObject<CTraceabilityMatrixLinkedEntitiesRow>(IList*, const CFrec&,
                                                                       CTraceabilityMatrixLinkedEntitiesRow**);
template HRESULT AddResultObject<CTraceabilityMatrixLinkedEntitiesResult>(IList*, const CFrec&,
                                                                          CTraceabilityMatrixLinkedEntitiesResult**);

// ---- Relation result, statistic.

template <class Face, const CLSID* Clsid, const IID* Iid, const char16_t* ValueColumn>
HRESULT CTraceabilityRelationNumber<Face, Clsid, Iid, ValueColumn>::Initialize(const CFrec& record) {
  relationName_ = record.Get(u"RELATION_NAME");
  // The relation result and the statistic share this code; the template argument alone decides
  // which entry is read as the number.
  value_ = record.GetLong(ValueColumn);
  return S_OK;
}

template <class Face, const CLSID* Clsid, const IID* Iid, const char16_t* ValueColumn>
HRESULT CTraceabilityRelationNumber<Face, Clsid, Iid, ValueColumn>::get_RelationName(BSTR* pVal) {
  return ReturnBstr(relationName_, pVal);
}

template <class Face, const CLSID* Clsid, const IID* Iid, const char16_t* ValueColumn>
HRESULT CTraceabilityRelationNumber<Face, Clsid, Iid, ValueColumn>::get_Value(LONG* pVal) {
  return ReturnLong(value_, pVal);
}

// Has to stay below the member definitions: an explicit instantiation covers only members already
// defined at that point.
template class CTraceabilityRelationNumber<ITraceabilityMatrixRelationResult, &CLSID_TraceabilityMatrixRelationResult,
                                           &IID_ITraceabilityMatrixRelationResult, kRelationFieldValue>;
template class CTraceabilityRelationNumber<ITraceabilityMatrixStatistic, &CLSID_TraceabilityMatrixStatistic,
                                           &IID_ITraceabilityMatrixStatistic, kRelationStatisticValue>;

// ---- Rows.

template <class Face, const CLSID* Clsid, const IID* Iid, const char16_t* IdColumn, class Result>
HRESULT CTraceabilityResultsRow<Face, Clsid, Iid, IdColumn, Result>::Initialize(const CFrec& record) {
  entityId_ = record.GetLong(IdColumn);
  // Made before any nested record is read, because AddResultObject refuses a null list. A row
  // without relations therefore has an empty list, not a null one.
  const HRESULT hr = NewList(results_);
  if (FAILED(hr)) return hr;
  // One unreadable nested record fails the whole row, even when the results before it were made.
  return AddEach<Result>(results_.get(), record, u"RELATIONS");
}

template <class Face, const CLSID* Clsid, const IID* Iid, const char16_t* IdColumn, class Result>
HRESULT CTraceabilityResultsRow<Face, Clsid, Iid, IdColumn, Result>::get_EntityID(LONG* pVal) {
  return ReturnLong(entityId_, pVal);
}

template <class Face, const CLSID* Clsid, const IID* Iid, const char16_t* IdColumn, class Result>
HRESULT CTraceabilityResultsRow<Face, Clsid, Iid, IdColumn, Result>::get_Results(IList** pVal) {
  return HandList(results_, pVal);
}

// ---- Linked entities.

HRESULT CTraceabilityMatrixLinkedEntitiesResult::Initialize(const CFrec& record) {
  relationName_ = record.Get(u"RELATION_NAME");
  tableName_ = record.Get(u"TABLE_NAME");
  HRESULT hr = NewList(linked_);
  if (FAILED(hr)) return hr;
  CFrec ids;
  record.GetRecord(u"LINKED_ENTITIES_IDS", ids);
  int read = 0;
  while ((read = ids.ReadRecord()) == 1) {
    VARIANT item;
    VariantInit(&item);
    item.vt = VT_BSTR;
    // The ids stay text here, unlike a row's own id, which is read as a number: an ID of 12 is
    // added as the string 12.
    item.bstrVal = ids.Get(u"ID").AllocSysString();
    hr = linked_->Add(item);
    // Frees the string allocated above, and comes before the check so that a failed Add does not
    // leak it.
    VariantClear(&item);
    if (FAILED(hr)) return hr;
  }
  return read < 0 ? E_INVALIDARG : S_OK;
}

HRESULT CTraceabilityMatrixLinkedEntitiesResult::get_RelationName(BSTR* pVal) {
  return ReturnBstr(relationName_, pVal);
}
HRESULT CTraceabilityMatrixLinkedEntitiesResult::get_TableName(BSTR* pVal) { return ReturnBstr(tableName_, pVal); }
HRESULT CTraceabilityMatrixLinkedEntitiesResult::get_LinkedEntities(IList** pVal) { return HandList(linked_, pVal); }

// After the linked entities' result, which the second row makes.
template class CTraceabilityResultsRow<ITraceabilityMatrixRow, &CLSID_TraceabilityMatrixRow,
                                       &IID_ITraceabilityMatrixRow, kCoreRequirementId,
                                       CTraceabilityMatrixRelationResult>;
// The same row code with another id column and nested class: here each RELATIONS record becomes a
// result that holds a list of ids itself.
template class CTraceabilityResultsRow<ITraceabilityMatrixLinkedEntitiesRow, &CLSID_TraceabilityMatrixLinkedEntitiesRow,
                                       &IID_ITraceabilityMatrixLinkedEntitiesRow, kLinkingRequirementId,
                                       CTraceabilityMatrixLinkedEntitiesResult>;
