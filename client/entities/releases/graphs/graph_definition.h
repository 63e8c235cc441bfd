#pragma once
// CGraphDefinition: what a graph charts: the module (or -1 when made by a
// table's name), the graph type, the table, properties by name and an
// optional filter. Its text ("Spec") is what the server reads:
// ChartGroup, TableName, FILTER (only with a filter), then every property
// in name order (no regard to case): numbers in decimal, dates as a
// record of Year, Month and Day, texts as they are, flags as Y or N;
// values of other types are left out.
//
// The properties of the property table are stored converted to their
// types; a value that does not convert is refused (E_INVALIDARG) rather
// than stored empty, so that a caller never sends less than it set.
// SetPropertyByName stores any value as given.
//
// It is also the client core's IGraphPropertySetter, so that the
// full-path options of fields shown by code are set on it.
//
// Lock: the object's own, a leaf (no call leaves the object under it).
#include <map>
#include <string>

#include "client/core/link/server_link.h"
#include "client/core/project/graph_options.h"
#include "client/core/text/cbstr.h"
#include "client/idl/filter.h"
#include "client/idl/graphs.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"
#include "platform/locks/ranked.h"

namespace qv::graphs {

// The modules a definition may be made for, and their tables.
inline constexpr LONG kModuleDefect = 0;
inline constexpr LONG kModuleTestPlanning = 1;
inline constexpr LONG kModuleTestExecution = 2;
inline constexpr LONG kModuleRequirement = 3;
inline constexpr LONG kModuleComponents = 6;
inline constexpr LONG kModuleRelease = 7;
inline constexpr LONG kModuleReleaseCycle = 8;
// The table of a module; null for a module no definition is made for.
const char16_t* ModuleTable(LONG module);

// Graph types.
inline constexpr LONG kSummary = 0;
inline constexpr LONG kAge = 1;
inline constexpr LONG kProgress = 2;
inline constexpr LONG kTrend = 3;
inline constexpr LONG kCoverage = 5;

// Whether CreateGraphDefinition accepts the pair.
bool AcceptsModuleAndType(LONG module, LONG graphType);

}  // namespace qv::graphs

// Names compared without regard to case (ASCII), ordered the same way.
struct NoCaseLess {
  bool operator()(const std::u16string& a, const std::u16string& b) const;
};

class [[gnu::visibility("hidden")]] CGraphDefinition : public CComObjectRootEx<CComMultiThreadModel>,
                                                       public CComCoClass<CGraphDefinition, &CLSID_GraphDefinition>,
                                                       public ISupportErrorInfo,
                                                       public IDispatchImpl<IGraphDefinition2>,
                                                       public IGraphPropertySetter {
 public:
  QV_INTERFACE_MAP_BEGIN(CGraphDefinition)
    QV_INTERFACE(IGraphDefinition2)
    QV_INTERFACE_AS(IGraphDefinition, IGraphDefinition2)
    QV_INTERFACE_AS(IDispatch, IGraphDefinition2)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  ~CGraphDefinition() override;

  void Initialize(const CRemApiLinkXPtr& link, LONG module, const CBstr& table, LONG graphType);

  // ---- IGraphDefinition -----------------------------------------------------
  HRESULT get_Module(LONG* pVal) override;
  HRESULT get_Type(LONG* pVal) override;
  HRESULT get_Property(LONG Prop, VARIANT* pVal) override;
  HRESULT put_Property(LONG Prop, VARIANT newVal) override;
  HRESULT get_Filter(IDispatch** pVal) override;
  HRESULT putref_Filter(IDispatch* newVal) override;
  HRESULT get_Text(BSTR* pVal) override;
  // ---- IGraphDefinition2 ----------------------------------------------------
  HRESULT GetPropertyByName(BSTR Prop, VARIANT* pVal) override;
  HRESULT SetPropertyByName(BSTR Prop, VARIANT newVal) override;
  // ---- ISupportErrorInfo ----------------------------------------------------
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;
  // ---- IGraphPropertySetter -------------------------------------------------
  HRESULT SetGraphProperty(tagGRAPH_PROPERTIES property, VARIANT_BOOL value) override;

  // The definition's text, for the builder and the graphs.
  CBstr Text();
  LONG Module();
  LONG GraphType();

 private:
  HRESULT StoreCopy(const std::u16string& name, const VARIANT& value);

  qv::locks::Mutex lock_{qv::locks::Rank::kLeaf, "graph definition"};
  CRemApiLinkXPtr link_;
  LONG module_ = -1;
  LONG type_ = 0;
  std::map<std::u16string, VARIANT, NoCaseLess> properties_;
  CComPtr<IQvFilter2> filter_;
  CBstr table_;
};
