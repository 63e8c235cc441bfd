#pragma once
// CAnalysis: the connection's analysis object ("CAnalysis", a new one on
// every Analysis request). It keeps three texts for its caller, the filter
// text, the type and the join condition, and answers its two queries with
// "Unsupported method." (1002): this client computes no analysis itself.
// The texts sit under a leaf lock of their own, so one object may be
// shared across threads. No member opens a trace record.
#include "client/core/text/cbstr.h"
#include "client/idl/analysis.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"
#include "platform/locks/ranked.h"

class [[gnu::visibility("hidden")]] CAnalysis : public CComObjectRootEx<CComMultiThreadModel>,
                                                public CComCoClass<CAnalysis, &CLSID_Analysis>,
                                                public ISupportErrorInfo,
                                                public IDispatchImpl<IAnalysis> {
 public:
  QV_INTERFACE_MAP_BEGIN(CAnalysis)
    QV_INTERFACE(IAnalysis)
    QV_INTERFACE_AS(IDispatch, IAnalysis)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  HRESULT get_FilterText(BSTR* pVal) override { return Read(filterText_, pVal); }
  HRESULT put_FilterText(BSTR newVal) override { return Write(filterText_, newVal); }
  HRESULT get_Type(BSTR* pVal) override { return Read(type_, pVal); }
  HRESULT put_Type(BSTR newVal) override { return Write(type_, newVal); }
  HRESULT get_JoinCondition(BSTR* pVal) override { return Read(joinCondition_, pVal); }
  HRESULT put_JoinCondition(BSTR newVal) override { return Write(joinCondition_, newVal); }
  HRESULT GetDistinctValues(VARIANT Fields, VARIANT* pVal) override;
  HRESULT GetSummaryData(VARIANT Fields, VARIANT DataFields, VARIANT* Data) override;

  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override { return riid == IID_IAnalysis ? S_OK : S_FALSE; }

 private:
  HRESULT Read(const CBstr& text, BSTR* value);
  HRESULT Write(CBstr& text, BSTR value);

  qv::locks::Mutex lock_{qv::locks::Rank::kLeaf, "analysis object texts"};
  CBstr filterText_;
  CBstr type_;
  CBstr joinCondition_;
};

// Installs the connection's creator of the class ("CAnalysis");
// RemoveAnalysisObject takes it away again.
void InstallAnalysisObject();
void RemoveAnalysisObject();
