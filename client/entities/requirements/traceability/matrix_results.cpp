#include "client/entities/requirements/traceability/matrix_results.h"

#include "client/core/values/variant_list.h"

namespace {

HRESULT CopyText(const CBstr& text, BSTR* out) {
  if (!out) return E_POINTER;
  *out = text.AllocSysString();
  return S_OK;
}

HRESULT ReadLong(LONG value, LONG* out) {
  if (!out) return E_POINTER;
  *out = value;
  return S_OK;
}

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
  if (made) *made = nullptr;
  if (!list) return E_POINTER;
  CComObject<T>* object = nullptr;
  HRESULT hr = CComObject<T>::CreateInstance(&object);
  if (FAILED(hr)) return hr;
  object->AddRef();
  if (FAILED(hr = object->Initialize(record))) {
    object->Release();
    return hr;
  }
  VARIANT item;
  VariantInit(&item);
  item.vt = VT_DISPATCH;
  item.pdispVal = static_cast<IDispatch*>(object);
  hr = list->Add(item);
  if (SUCCEEDED(hr) && made) *made = object;
  object->Release();
  return hr;
}

template HRESULT AddResultObject<CTraceabilityMatrixRow>(IList*, const CFrec&, CTraceabilityMatrixRow**);
template HRESULT AddResultObject<CTraceabilityMatrixRelationResult>(IList*, const CFrec&,
                                                                    CTraceabilityMatrixRelationResult**);
template HRESULT AddResultObject<CTraceabilityMatrixStatistic>(IList*, const CFrec&, CTraceabilityMatrixStatistic**);
template HRESULT AddResultObject<CTraceabilityMatrixLinkedEntitiesRow>(IList*, const CFrec&,
                                                                       CTraceabilityMatrixLinkedEntitiesRow**);
template HRESULT AddResultObject<CTraceabilityMatrixLinkedEntitiesResult>(IList*, const CFrec&,
                                                                          CTraceabilityMatrixLinkedEntitiesResult**);

// ---- Relation result, statistic.

HRESULT CTraceabilityMatrixRelationResult::Initialize(const CFrec& record) {
  relationName_ = record.Get(u"RELATION_NAME");
  value_ = record.GetLong(u"FIELD_VALUE");
  return S_OK;
}

HRESULT CTraceabilityMatrixRelationResult::get_RelationName(BSTR* pVal) { return CopyText(relationName_, pVal); }
HRESULT CTraceabilityMatrixRelationResult::get_Value(LONG* pVal) { return ReadLong(value_, pVal); }

HRESULT CTraceabilityMatrixStatistic::Initialize(const CFrec& record) {
  relationName_ = record.Get(u"RELATION_NAME");
  value_ = record.GetLong(u"STATISTIC_VALUE");
  return S_OK;
}

HRESULT CTraceabilityMatrixStatistic::get_RelationName(BSTR* pVal) { return CopyText(relationName_, pVal); }
HRESULT CTraceabilityMatrixStatistic::get_Value(LONG* pVal) { return ReadLong(value_, pVal); }

// ---- Row.

HRESULT CTraceabilityMatrixRow::Initialize(const CFrec& record) {
  entityId_ = record.GetLong(u"ID");
  const HRESULT hr = NewList(results_);
  if (FAILED(hr)) return hr;
  return AddEach<CTraceabilityMatrixRelationResult>(results_.get(), record, u"RELATIONS");
}

HRESULT CTraceabilityMatrixRow::get_EntityID(LONG* pVal) { return ReadLong(entityId_, pVal); }
HRESULT CTraceabilityMatrixRow::get_Results(IList** pVal) { return HandList(results_, pVal); }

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
    item.bstrVal = ids.Get(u"ID").AllocSysString();
    hr = linked_->Add(item);
    VariantClear(&item);
    if (FAILED(hr)) return hr;
  }
  return read < 0 ? E_INVALIDARG : S_OK;
}

HRESULT CTraceabilityMatrixLinkedEntitiesResult::get_RelationName(BSTR* pVal) {
  return CopyText(relationName_, pVal);
}
HRESULT CTraceabilityMatrixLinkedEntitiesResult::get_TableName(BSTR* pVal) { return CopyText(tableName_, pVal); }
HRESULT CTraceabilityMatrixLinkedEntitiesResult::get_LinkedEntities(IList** pVal) { return HandList(linked_, pVal); }

HRESULT CTraceabilityMatrixLinkedEntitiesRow::Initialize(const CFrec& record) {
  entityId_ = record.GetLong(u"SOURCE_ID");
  const HRESULT hr = NewList(results_);
  if (FAILED(hr)) return hr;
  return AddEach<CTraceabilityMatrixLinkedEntitiesResult>(results_.get(), record, u"RELATIONS");
}

HRESULT CTraceabilityMatrixLinkedEntitiesRow::get_EntityID(LONG* pVal) { return ReadLong(entityId_, pVal); }
HRESULT CTraceabilityMatrixLinkedEntitiesRow::get_Results(IList** pVal) { return HandList(results_, pVal); }
