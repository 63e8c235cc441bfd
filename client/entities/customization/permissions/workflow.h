#pragma once
// The customization's workflow state ("Workflow", never loaded from the
// server): two flags telling the server, at the commit, that the project's
// or the template's workflow scripts were updated, and whether either was
// ever raised since the workflow was bound ("touched"). A touched workflow
// puts the sessions of its project in workflow mode (workflow_mode.h).
//
// The flags are atomics: clients set them while the customization clears
// them before applying an answer, under its own lock.
#include <atomic>

#include "client/core/text/cbstr.h"
#include "client/entities/customization/customization_section.h"
#include "client/idl/customization_modules.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"

namespace qv::customization {

class CCustomizationWorkflowObject : public CComObjectRootEx<CComMultiThreadModel>,
                                     public CComCoClass<CCustomizationWorkflowObject, &CLSID_CustomizationWorkflow>,
                                     public IDispatchImpl<ICustomizationWorkflow>,
                                     public IDispatchImpl<ICustomizationWorkflow_Touch>,
                                     public ISupportErrorInfoImpl<&IID_ICustomizationWorkflow> {
 public:
  QV_INTERFACE_MAP_BEGIN(CCustomizationWorkflowObject)
    QV_INTERFACE(ICustomizationWorkflow)
    QV_INTERFACE(ICustomizationWorkflow_Touch)
    QV_INTERFACE_AS(IDispatch, ICustomizationWorkflow)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  HRESULT get_ProjectScriptsUpdated(VARIANT_BOOL* pVal) override;
  // VARIANT_TRUE also touches the workflow; false never untouches it.
  HRESULT put_ProjectScriptsUpdated(VARIANT_BOOL newVal) override;
  HRESULT get_TemplateScriptsUpdated(VARIANT_BOOL* pVal) override;
  HRESULT put_TemplateScriptsUpdated(VARIANT_BOOL newVal) override;
  HRESULT get_IsTouched(VARIANT_BOOL* pVal) override;

  bool IsTouched() const { return touched_.load(); }
  // A flag counts only as VARIANT_TRUE.
  bool IsChanged() const;
  // {WF_PROJECT_SCRIPTS_UPDATED, WF_TEMPLATE_SCRIPTS_UPDATED} ("Y" or
  // "N") when a flag is set; empty otherwise.
  CBstr ChangeText() const;

 private:
  std::atomic<VARIANT_BOOL> project_{VARIANT_FALSE};
  std::atomic<VARIANT_BOOL> template_{VARIANT_FALSE};
  std::atomic<bool> touched_{false};
};

class CCustomizationWorkflow final : public CCustomizationSection, public IWorkflowFlags {
 public:
  CCustomizationWorkflow();
  static const SectionInfo& Info();

  HRESULT LoadFromSection(const CBstr&) override { return S_OK; }
  HRESULT GetChanges(CBstr& changes) override;
  HRESULT IsChanged(VARIANT_BOOL* changed) override;
  HRESULT QueryDispatch(IDispatch** object) override;
  // Both script flags down, as before an answer is applied.
  HRESULT ResetScriptFlags() override;
  bool IsTouched() const;

 protected:
  void Clear() override {}
  HRESULT LoadRows(SectionData&) override { return S_OK; }

 private:
  CComPtr<ICustomizationWorkflow> face_;
  CCustomizationWorkflowObject* object_ = nullptr;
};

}  // namespace qv::customization
