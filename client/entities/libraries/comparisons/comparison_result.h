#pragma once
// CComparisonResult: one difference an entity comparison found (the
// entity's type and its keys on both sides, its owner's, the fields that
// differ). Made only by the object model, filled once from a record of
// the comparison's answer and then only read.
//
// ComparisonResultsOf turns an answer's RESULTS_LIST into a list of them.
#include <vector>

#include "client/core/text/cbstr.h"
#include "client/idl/comparisons.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"

class CComparisonResult : public CComObjectRootEx<CComMultiThreadModel>,
                          public CComCoClass<CComparisonResult, &CLSID_ComparisonResult>,
                          public IDispatchImpl<IComparisonResult> {
 public:
  QV_INTERFACE_MAP_BEGIN(CComparisonResult)
    QV_INTERFACE(IComparisonResult)
    QV_INTERFACE_AS(IDispatch, IComparisonResult)
  QV_INTERFACE_MAP_END()

  // record: VT_BYREF with the CFrec's address (answer_record.h), else
  // E_INVALIDARG. TYPE, KEY1, KEY2, OWNER_TYPE, OWNER_KEY1, OWNER_KEY2 and
  // MODIFIED_FIELDS split at "," (empty pieces kept, but for a trailing
  // one).
  virtual HRESULT Initialize(const VARIANT& record);

  HRESULT get_Type(BSTR* pVal) override;
  HRESULT get_Id1(BSTR* pVal) override;
  HRESULT get_Id2(BSTR* pVal) override;
  HRESULT get_Fields(IList** pVal) override;
  HRESULT get_OwnerType(BSTR* pVal) override;
  HRESULT get_OwnerKey1(BSTR* pVal) override;
  HRESULT get_OwnerKey2(BSTR* pVal) override;

 private:
  CBstr type_;
  CBstr id1_;
  CBstr id2_;
  CBstr ownerType_;
  CBstr ownerKey1_;
  CBstr ownerKey2_;
  std::vector<CBstr> fields_;
};

// A new list with one result object per record of the answer's
// RESULTS_LIST, in order; an empty list for none.
HRESULT ComparisonResultsOf(const CBstr& answerText, IList** results);
