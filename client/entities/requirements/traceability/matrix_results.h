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

// A relation's name and one number of it (RELATION_NAME and the number's
// column): a core requirement's value of the relation (FIELD_VALUE), or the
// relation's statistic over the core requirements (STATISTIC_VALUE). Both
// faces read a record the same way and differ only in that column.
template <class Face, const CLSID* Clsid, const IID* Iid, const char16_t* ValueColumn>
class [[gnu::visibility("hidden")]] CTraceabilityRelationNumber
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CTraceabilityRelationNumber<Face, Clsid, Iid, ValueColumn>, Clsid>,
      public IDispatchImpl<Face>,
      public ISupportErrorInfoImpl<Iid> {
 public:
  QV_INTERFACE_MAP_BEGIN(CTraceabilityRelationNumber)
    QV_INTERFACE(Face)
    QV_INTERFACE_AS(IDispatch, Face)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  HRESULT Initialize(const CFrec& record);
  HRESULT get_RelationName(BSTR* pVal) override;
  HRESULT get_Value(LONG* pVal) override;

 private:
  CBstr relationName_;
  LONG value_ = 0;
};

inline constexpr char16_t kRelationFieldValue[] = u"FIELD_VALUE";
inline constexpr char16_t kRelationStatisticValue[] = u"STATISTIC_VALUE";

using CTraceabilityMatrixRelationResult =
    CTraceabilityRelationNumber<ITraceabilityMatrixRelationResult, &CLSID_TraceabilityMatrixRelationResult,
                                &IID_ITraceabilityMatrixRelationResult, kRelationFieldValue>;
using CTraceabilityMatrixStatistic =
    CTraceabilityRelationNumber<ITraceabilityMatrixStatistic, &CLSID_TraceabilityMatrixStatistic,
                                &IID_ITraceabilityMatrixStatistic, kRelationStatisticValue>;
extern template class CTraceabilityRelationNumber<ITraceabilityMatrixRelationResult,
                                                  &CLSID_TraceabilityMatrixRelationResult,
                                                  &IID_ITraceabilityMatrixRelationResult, kRelationFieldValue>;
extern template class CTraceabilityRelationNumber<ITraceabilityMatrixStatistic, &CLSID_TraceabilityMatrixStatistic,
                                                  &IID_ITraceabilityMatrixStatistic, kRelationStatisticValue>;

// An entity and its result objects, one per relation (RELATIONS, one
// record each): a core requirement (ID) with its relations' values, or a
// requirement (SOURCE_ID) with what its relations link. Both rows read a
// record the same way and differ only in the id's column and the result.
// The first result that cannot be made or read ends the reading.
template <class Face, const CLSID* Clsid, const IID* Iid, const char16_t* IdColumn, class Result>
class [[gnu::visibility("hidden")]] CTraceabilityResultsRow
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CTraceabilityResultsRow<Face, Clsid, Iid, IdColumn, Result>, Clsid>,
      public IDispatchImpl<Face>,
      public ISupportErrorInfoImpl<Iid> {
 public:
  QV_INTERFACE_MAP_BEGIN(CTraceabilityResultsRow)
    QV_INTERFACE(Face)
    QV_INTERFACE_AS(IDispatch, Face)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  HRESULT Initialize(const CFrec& record);
  LONG EntityId() const { return entityId_; }
  HRESULT get_EntityID(LONG* pVal) override;
  HRESULT get_Results(IList** pVal) override;

 private:
  LONG entityId_ = 0;
  CComPtr<IList> results_;
};

inline constexpr char16_t kCoreRequirementId[] = u"ID";
inline constexpr char16_t kLinkingRequirementId[] = u"SOURCE_ID";

using CTraceabilityMatrixRow =
    CTraceabilityResultsRow<ITraceabilityMatrixRow, &CLSID_TraceabilityMatrixRow, &IID_ITraceabilityMatrixRow,
                            kCoreRequirementId, CTraceabilityMatrixRelationResult>;
extern template class CTraceabilityResultsRow<ITraceabilityMatrixRow, &CLSID_TraceabilityMatrixRow,
                                              &IID_ITraceabilityMatrixRow, kCoreRequirementId,
                                              CTraceabilityMatrixRelationResult>;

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

using CTraceabilityMatrixLinkedEntitiesRow =
    CTraceabilityResultsRow<ITraceabilityMatrixLinkedEntitiesRow, &CLSID_TraceabilityMatrixLinkedEntitiesRow,
                            &IID_ITraceabilityMatrixLinkedEntitiesRow, kLinkingRequirementId,
                            CTraceabilityMatrixLinkedEntitiesResult>;
extern template class CTraceabilityResultsRow<ITraceabilityMatrixLinkedEntitiesRow,
                                              &CLSID_TraceabilityMatrixLinkedEntitiesRow,
                                              &IID_ITraceabilityMatrixLinkedEntitiesRow, kLinkingRequirementId,
                                              CTraceabilityMatrixLinkedEntitiesResult>;

// A new object of the class, initialised from the record, appended to the
// list as an object. made (when given) receives the object, borrowed from
// the list.
template <class T>
HRESULT AddResultObject(IList* list, const CFrec& record, T** made = nullptr);
