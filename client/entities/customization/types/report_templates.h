#pragma once
// The report project templates ("ReportProjectTemplates"): each template
// is known by its name together with its category (letter case ignored),
// ordered by category, then name. Clients add, rename, change and remove
// templates; each keeps its new, updated and deleted marks until the reload
// after the commit, and the section's change text carries every marked one.
//
// State is read and changed under the customization's object lock; the
// server is asked (IsRemovable) with it let go.
#include <map>
#include <memory>
#include <vector>

#include "client/core/text/cbstr.h"
#include "client/entities/customization/customization_section.h"
#include "client/entities/customization/types/common.h"
#include "client/idl/customization_types.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"
#include "platform/text/case.h"

namespace qv::customization::types {

class CReportTemplate : public CComObjectRootEx<CComMultiThreadModel>,
                        public CComCoClass<CReportTemplate, &CLSID_CustomizationReportProjectTemplate>,
                        public ISupportErrorInfoImpl<&IID_ICustomizationReportProjectTemplate>,
                        public IDispatchImpl<ICustomizationReportProjectTemplate> {
 public:
  QV_INTERFACE_MAP_BEGIN(CReportTemplate)
    QV_INTERFACE(ICustomizationReportProjectTemplate)
    QV_INTERFACE_AS(IDispatch, ICustomizationReportProjectTemplate)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  HRESULT get_ID(LONG* pVal) override;
  HRESULT get_Name(BSTR* pVal) override;
  HRESULT put_Name(BSTR newVal) override;
  HRESULT get_TemplateCategory(BSTR* pVal) override;
  HRESULT get_FileName(BSTR* pVal) override;
  HRESULT put_FileName(BSTR newVal) override;
  HRESULT get_ModifiedBy(BSTR* pVal) override;
  HRESULT get_IsDefault(VARIANT_BOOL* pVal) override;
  HRESULT put_IsDefault(VARIANT_BOOL newVal) override;
  HRESULT get_Fields(IList** pVal) override;
  HRESULT put_Fields(IList* newVal) override;
  HRESULT get_LastModified(BSTR* pVal) override;
  HRESULT put_LastModified(BSTR newVal) override;
  HRESULT get_TemplateType(BSTR* pVal) override;
  HRESULT put_TemplateType(BSTR newVal) override;
  HRESULT get_IsTemplate(VARIANT_BOOL* pVal) override;
  HRESULT get_IsRemovable(VARIANT_BOOL* pVal) override;

  // ---- Under the customization's object lock.
  struct Values {
    LONG id = -1;
    CBstr name, category, templateType, fileName, lastModified, modifiedBy;
    bool isDefault = false;
    bool isTemplate = false;
    std::vector<CBstr> fields;
    bool hasFields = false;
  };
  void Init(std::weak_ptr<CCustomization> owner, const Values& values);
  const Values& Current() const { return values_; }
  bool updated = false;
  bool deleted = false;
  bool isNew = false;
  // The text setter: a real change (letter case included) marks it updated.
  void PutText(CBstr& member, const CBstr& text);
  Values& Mutable() { return values_; }
  // The change record; empty when the template is not marked.
  CBstr ChangeRecord() const;

 private:
  std::weak_ptr<CCustomization> owner_;
  Values values_;
};

class CReportTemplates : public CComObjectRootEx<CComMultiThreadModel>,
                         public CComCoClass<CReportTemplates, &CLSID_CustomizationReportProjectTemplates>,
                         public ISupportErrorInfoImpl<&IID_ICustomizationReportProjectTemplates>,
                         public IDispatchImpl<ICustomizationReportProjectTemplates>,
                         public CCustomizationSection {
 public:
  QV_INTERFACE_MAP_BEGIN(CReportTemplates)
    QV_INTERFACE(ICustomizationReportProjectTemplates)
    QV_INTERFACE_AS(IDispatch, ICustomizationReportProjectTemplates)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  CReportTemplates();
  static std::shared_ptr<CReportTemplates> Of(const std::shared_ptr<CCustomization>& owner);

  HRESULT AddReportProjectTemplate(BSTR Name, BSTR Category, IDispatch** pVal) override;
  HRESULT RemoveReportProjectTemplate(BSTR Name, BSTR Category) override;
  HRESULT GetReportProjectTemplate(BSTR Name, BSTR Category, IDispatch** pVal) override;
  HRESULT get_ReportProjectTemplates(IList** pVal) override;
  HRESULT IsReportProjectTemplateExist(BSTR Name, BSTR Category, VARIANT_BOOL* pVal) override;

  HRESULT LoadFromSection(const CBstr& text) override;
  HRESULT GetChanges(CBstr& changes) override;
  HRESULT IsChanged(VARIANT_BOOL* changed) override;
  HRESULT QueryDispatch(IDispatch** object) override;

  // ---- Under the customization's object lock.
  // Files the template of (name, category) under (new name, category).
  HRESULT RenameLocked(const CReportTemplate& which, const CBstr& name, const CBstr& category, const CBstr& newName);
  // Re-files the template under its new category: 12001 when a live
  // template has its name there.
  HRESULT SetCategoryLocked(CReportTemplate& which, const CBstr& category);

 protected:
  void Clear() override { templates_.clear(); }
  HRESULT LoadRows(SectionData&) override { return S_OK; }

 private:
  // category + "$$$" + name: the order and the identity of templates.
  static std::u16string KeyOf(const CBstr& name, const CBstr& category);
  Ref<CReportTemplate>* FindLive(const CBstr& name, const CBstr& category);

  std::map<std::u16string, Ref<CReportTemplate>, qv::text::NoCaseLess> templates_;
};

// "A,,B" gives A, an empty text and B; a last empty piece is dropped.
std::vector<CBstr> SplitFieldList(const CBstr& text);

}  // namespace qv::customization::types
