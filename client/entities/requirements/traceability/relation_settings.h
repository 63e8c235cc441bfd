#pragma once
// CTraceabilityMatrixRelationSettings: what the client asks of one relation
// of the traceability matrix: its name, logical condition, whether the
// linked entities must be among the filter's, the filter of the linked
// entities, and additional data (properties by name, written in name
// order, compared ordinally).
//
// The four values are set once, before the object is handed out; the
// additional data may change at any time and is read and changed under the
// object's own lock.
#include <map>
#include <string>

#include "client/core/text/cbstr.h"
#include "client/idl/traceability_matrix.h"
#include "platform/automation/variant.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"

class [[gnu::visibility("hidden")]] CTraceabilityMatrixRelationSettings
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CTraceabilityMatrixRelationSettings, &CLSID_TraceabilityMatrixRelationSettings>,
      public IDispatchImpl<ITraceabilityMatrixRelationSettings>,
      public ISupportErrorInfoImpl<&IID_ITraceabilityMatrixRelationSettings> {
 public:
  QV_INTERFACE_MAP_BEGIN(CTraceabilityMatrixRelationSettings)
    QV_INTERFACE(ITraceabilityMatrixRelationSettings)
    QV_INTERFACE_AS(IDispatch, ITraceabilityMatrixRelationSettings)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  ~CTraceabilityMatrixRelationSettings();

  // New settings holding the four values and no additional data; the
  // caller owns the reference.
  static HRESULT Create(const CBstr& relationName, const CBstr& logicalCondition, LONG existInIds,
                        const CBstr& filter, ITraceabilityMatrixRelationSettings** settings);

  HRESULT get_RelationName(BSTR* pVal) override;
  HRESULT get_LogicalCondition(BSTR* pVal) override;
  HRESULT get_ExistInIds(LONG* pVal) override;
  HRESULT get_Filter(BSTR* pVal) override;
  // Stores (or replaces) a copy of the value, a reference followed to its
  // value. A null or empty name is E_INVALIDARG; a value that cannot be
  // copied gives the copy's failure, and the data is left as it was.
  HRESULT SetAdditionalDataPropertyByName(BSTR Name, VARIANT Value) override;
  // One record, an entry per property in name order: a long as a decimal
  // number, a text as it is, a boolean as "Y" or "N"; other kinds are left
  // out.
  HRESULT get_AdditionalDataAsFrec(BSTR* pVal) override;

 private:
  CBstr relationName_;
  CBstr logicalCondition_;
  LONG existInIds_ = 0;
  CBstr filter_;
  // Ordinal order of the names, as std::u16string compares them.
  std::map<std::u16string, VARIANT> additional_;
};
