#pragma once
// The result objects of the traceability matrix: a core requirement's row
// with a value per relation, a relation's statistic, and a requirement's
// linked entities per relation. Each is filled once from its record of the
// server's answer (Initialize, a C++ member only: no automation client can
// hand it a record) before it is handed out, and only read afterwards, so
// any thread may read it. Text properties return copies; Results and
// LinkedEntities hand out the object's own list.
#include "client/core/records/frec.h"
#include "client/core/text/cbstr.h"
#include "client/idl/traceability_matrix.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"

// A relation's value of a core requirement (RELATION_NAME, FIELD_VALUE).
class [[gnu::visibility("hidden")]] CTraceabilityMatrixRelationResult
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CTraceabilityMatrixRelationResult, &CLSID_TraceabilityMatrixRelationResult>,
      public IDispatchImpl<ITraceabilityMatrixRelationResult>,
      public ISupportErrorInfoImpl<&IID_ITraceabilityMatrixRelationResult> {
 public:
  QV_INTERFACE_MAP_BEGIN(CTraceabilityMatrixRelationResult)
    QV_INTERFACE(ITraceabilityMatrixRelationResult)
    QV_INTERFACE_AS(IDispatch, ITraceabilityMatrixRelationResult)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  HRESULT Initialize(const CFrec& record);
  HRESULT get_RelationName(BSTR* pVal) override;
  HRESULT get_Value(LONG* pVal) override;

 private:
  CBstr relationName_;
  LONG value_ = 0;
};

// A relation's statistic over the core requirements (RELATION_NAME,
// STATISTIC_VALUE).
class [[gnu::visibility("hidden")]] CTraceabilityMatrixStatistic
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CTraceabilityMatrixStatistic, &CLSID_TraceabilityMatrixStatistic>,
      public IDispatchImpl<ITraceabilityMatrixStatistic>,
      public ISupportErrorInfoImpl<&IID_ITraceabilityMatrixStatistic> {
 public:
  QV_INTERFACE_MAP_BEGIN(CTraceabilityMatrixStatistic)
    QV_INTERFACE(ITraceabilityMatrixStatistic)
    QV_INTERFACE_AS(IDispatch, ITraceabilityMatrixStatistic)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  HRESULT Initialize(const CFrec& record);
  HRESULT get_RelationName(BSTR* pVal) override;
  HRESULT get_Value(LONG* pVal) override;

 private:
  CBstr relationName_;
  LONG value_ = 0;
};

// A core requirement (ID) and its relations' values (RELATIONS, one
// record each).
class [[gnu::visibility("hidden")]] CTraceabilityMatrixRow
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CTraceabilityMatrixRow, &CLSID_TraceabilityMatrixRow>,
      public IDispatchImpl<ITraceabilityMatrixRow>,
      public ISupportErrorInfoImpl<&IID_ITraceabilityMatrixRow> {
 public:
  QV_INTERFACE_MAP_BEGIN(CTraceabilityMatrixRow)
    QV_INTERFACE(ITraceabilityMatrixRow)
    QV_INTERFACE_AS(IDispatch, ITraceabilityMatrixRow)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  // The first result that cannot be made or read ends the reading.
  HRESULT Initialize(const CFrec& record);
  LONG EntityId() const { return entityId_; }
  HRESULT get_EntityID(LONG* pVal) override;
  HRESULT get_Results(IList** pVal) override;

 private:
  LONG entityId_ = 0;
  CComPtr<IList> results_;
};

// The ids one relation links to a requirement (RELATION_NAME, TABLE_NAME,
// LINKED_ENTITIES_IDS: one record with ID each), kept as texts.
class [[gnu::visibility("hidden")]] CTraceabilityMatrixLinkedEntitiesResult
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CTraceabilityMatrixLinkedEntitiesResult, &CLSID_TraceabilityMatrixLinkedEntitiesResult>,
      public IDispatchImpl<ITraceabilityMatrixLinkedEntitiesResult>,
      public ISupportErrorInfoImpl<&IID_ITraceabilityMatrixLinkedEntitiesResult> {
 public:
  QV_INTERFACE_MAP_BEGIN(CTraceabilityMatrixLinkedEntitiesResult)
    QV_INTERFACE(ITraceabilityMatrixLinkedEntitiesResult)
    QV_INTERFACE_AS(IDispatch, ITraceabilityMatrixLinkedEntitiesResult)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  HRESULT Initialize(const CFrec& record);
  HRESULT get_RelationName(BSTR* pVal) override;
  HRESULT get_TableName(BSTR* pVal) override;
  HRESULT get_LinkedEntities(IList** pVal) override;

 private:
  CBstr relationName_;
  CBstr tableName_;
  CComPtr<IList> linked_;
};

// A requirement (SOURCE_ID) and what its relations link (RELATIONS, one
// record each).
class [[gnu::visibility("hidden")]] CTraceabilityMatrixLinkedEntitiesRow
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CTraceabilityMatrixLinkedEntitiesRow, &CLSID_TraceabilityMatrixLinkedEntitiesRow>,
      public IDispatchImpl<ITraceabilityMatrixLinkedEntitiesRow>,
      public ISupportErrorInfoImpl<&IID_ITraceabilityMatrixLinkedEntitiesRow> {
 public:
  QV_INTERFACE_MAP_BEGIN(CTraceabilityMatrixLinkedEntitiesRow)
    QV_INTERFACE(ITraceabilityMatrixLinkedEntitiesRow)
    QV_INTERFACE_AS(IDispatch, ITraceabilityMatrixLinkedEntitiesRow)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  HRESULT Initialize(const CFrec& record);
  HRESULT get_EntityID(LONG* pVal) override;
  HRESULT get_Results(IList** pVal) override;

 private:
  LONG entityId_ = 0;
  CComPtr<IList> results_;
};

// A new object of the class, initialised from the record, appended to the
// list as an object. made (when given) receives the object, borrowed from
// the list.
template <class T>
HRESULT AddResultObject(IList* list, const CFrec& record, T** made = nullptr);
