#pragma once
// CComparisonSettings: what a comparison compares of the entities of one
// type (its fields, attachments, rich content). Made only by the object
// model with its four values and then only read, so its getters take no
// lock.
//
// BuildComparisonSettingsText writes a list of such objects as the
// COMPARISON_SETTINGS_LIST text the comparison and synchronisation
// requests carry.
#include "client/core/text/cbstr.h"
#include "client/idl/comparisons.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"

class CComparisonSettings : public CComObjectRootEx<CComMultiThreadModel>,
                            public CComCoClass<CComparisonSettings, &CLSID_ComparisonSettings>,
                            public IDispatchImpl<IComparisonSettings> {
 public:
  QV_INTERFACE_MAP_BEGIN(CComparisonSettings)
    QV_INTERFACE(IComparisonSettings)
    QV_INTERFACE_AS(IDispatch, IComparisonSettings)
  QV_INTERFACE_MAP_END()

  // A new object; fields is referenced, not copied (null: none).
  static HRESULT Create(const CBstr& type, IList* fields, bool attachments, bool richContent,
                        IComparisonSettings** settings);

  HRESULT get_Type(BSTR* pVal) override;
  HRESULT get_Fields(IList** pVal) override;
  HRESULT get_Attachments(VARIANT_BOOL* pVal) override;
  HRESULT get_RichContent(VARIANT_BOOL* pVal) override;

 private:
  CBstr type_;
  CComPtr<IList> fields_;
  bool attachments_ = false;
  bool richContent_ = false;
};

// One record per settings object of the list, items 1 to Count, joined:
// TYPE, ATTACHMENTS and RICH_TEXT ("Y" or "N"), FIELDS (the names joined
// by ",", empty names left out). A null list gives an empty text. An item
// that is no settings object is E_NOINTERFACE; a failing getter's result
// is returned. text is written only on success.
HRESULT BuildComparisonSettingsText(IList* settingsList, CBstr& text);
