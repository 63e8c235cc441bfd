/*
 * Puts the client's automation calls for an analysis item file through to its AnalysisItemFileBase
 * entity. SetFilePath passes on the local path that a later post uploads, and Download hands back
 * the path of the fetched copy. Both answer kNotAttached while the object has no entity, and the
 * rest of the entity behaviour comes from the CQvDependentField base.
 */
#pragma once
// AnalysisItemFile: the automation object of an analysis item file, with
// IAnalysisItemFile as its own face.
#include "client/entities/releases/analysis_item_files/analysis_item_file_entity.h"
#include "client/framework/automation_wrappers/base_field_faces.h"
#include "client/framework/keyed_field_templates/keyed_field_templates.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/analysis.h"

inline constexpr CLSID kAnalysisItemFileClsid = EntityClasses::AnalysisItemFile.clsid;

class AnalysisItemFile
    : public CQvDependentField<AnalysisItemFile, AnalysisItemFileBase, IAnalysisItemFile, &kAnalysisItemFileClsid> {
 public:
  using Base = CQvDependentField<AnalysisItemFile, AnalysisItemFileBase, IAnalysisItemFile, &kAnalysisItemFileClsid>;

  QV_INTERFACE_MAP_BEGIN(AnalysisItemFile)
    QV_INTERFACE_AS(IBaseField, IAnalysisItemFile)
    QV_BASE_FIELD_FACES()
    QV_INTERFACE(IAnalysisItemFile)
    QV_INTERFACE_AS(IDispatch, XMultiDualImpl)
    QV_INTERFACE(ISupportErrorInfo)
    QV_INTERFACE_AS(IObjectLockingSupport, IAnalysisItemFile)
    QV_INTERFACE(IBaseField4)
    QV_INTERFACE_CHAIN(Base)
  QV_INTERFACE_MAP_END()

  HRESULT SetFilePath(BSTR FilePath) override {
    const CLogRecord trace = WrapperTrace("SetFilePath", this);
    if (!InnerEntity()) return kNotAttached;
    return InnerEntity()->SetFilePath(CBstr(FilePath));
  }
  HRESULT Download(BSTR* pVal) override {
    const CLogRecord trace = WrapperTrace("Download", this);
    // The out pointer is checked and cleared before the entity is looked for, so a caller reads
    // null after kNotAttached or a failed download.
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    if (!InnerEntity()) return kNotAttached;
    CBstr path;
    const HRESULT hr = InnerEntity()->Download(path);
    // The string is allocated for the caller, who must free it with SysFreeString.
    if (SUCCEEDED(hr)) *pVal = path.AllocSysString();
    return hr;
  }
};
