#pragma once
// A report's own custom template (REPORT_USER_TEMPLATES, 99: its file
// name, the fields it uses, its type, the report that owns it) and the
// link of a report to the project template it uses (REPORT_TO_RPT_LINKS,
// 100), simple-key rows with their automation objects. A new row of
// either sends all its columns with its creation, as the server makes the
// row from them.
#include <memory>
#include <vector>

#include "client/core/link/server_link.h"
#include "client/entities/releases/milestones/planning_wrapper.h"
#include "client/framework/keyed_field_templates/keyed_field_templates.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/report_templates.h"

class ReportUserTemplateBase final : public CQvBaseSimpleKeyField {
 public:
  ReportUserTemplateBase(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr, CBstr)
      : CQvBaseSimpleKeyField(std::move(binding)) {}
  // RUT_FILENAME, RUT_OWNER_ID, RUT_FIELD_LIST, RUT_TYPE.
  HRESULT GetCreationColumns(std::vector<CBstr>& columns) override;
  // RUT_FIELD_LIST as a new list of texts, one per entry between commas
  // (empty entries kept, an empty last entry dropped).
  HRESULT get_Fields(IList** fields);
  // The texts of the list's items joined with commas into RUT_FIELD_LIST;
  // an item that cannot be read ends the write with its failure and
  // changes nothing.
  HRESULT put_Fields(IList* fields);
};

class ReportToReportProjectTemplateLinkBase final : public CQvBaseSimpleKeyField {
 public:
  ReportToReportProjectTemplateLinkBase(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr, CBstr)
      : CQvBaseSimpleKeyField(std::move(binding)) {}
  // RRPT_AI_ID, RRPT_RPT_ID.
  HRESULT GetCreationColumns(std::vector<CBstr>& columns) override;
};

inline constexpr CLSID kReportUserTemplateClsid = EntityClasses::ReportUserTemplate.clsid;
inline constexpr CLSID kReportTemplateLinkClsid = EntityClasses::ReportToReportProjectTemplateLink.clsid;

class ReportUserTemplate : public CQvSimpleKeyField<ReportUserTemplate, ReportUserTemplateBase, IReportUserTemplate,
                                                    &kReportUserTemplateClsid>,
                           public CPlanningWrapper<ReportUserTemplate> {
 public:
  HRESULT get_FileName(BSTR* pVal) override { return GetTextProperty("get_FileName", CBstr(u"RUT_FILENAME"), pVal); }
  HRESULT put_FileName(BSTR newVal) override {
    return PutTextProperty("put_FileName", CBstr(u"RUT_FILENAME"), newVal);
  }
  HRESULT get_Fields(IList** pVal) override;
  HRESULT put_Fields(IList* newVal) override;
  // The owning report: RUT_OWNER_ID (a link's ReportID is another column).
  HRESULT get_ReportID(LONG* pVal) override {
    return GetNumberProperty("get_ReportID", CBstr(u"RUT_OWNER_ID"), pVal);
  }
  HRESULT put_ReportID(LONG newVal) override {
    return PutNumberProperty("put_ReportID", u"RUT_OWNER_ID", newVal);
  }
  HRESULT get_Type(BSTR* pVal) override { return GetTextProperty("get_Type", CBstr(u"RUT_TYPE"), pVal); }
  HRESULT put_Type(BSTR newVal) override { return PutTextProperty("put_Type", CBstr(u"RUT_TYPE"), newVal); }
};

class ReportToReportProjectTemplateLink
    : public CQvSimpleKeyField<ReportToReportProjectTemplateLink, ReportToReportProjectTemplateLinkBase,
                               IReportToReportProjectTemplateLink, &kReportTemplateLinkClsid>,
      public CPlanningWrapper<ReportToReportProjectTemplateLink> {
 public:
  HRESULT get_TemplateID(LONG* pVal) override {
    return GetNumberProperty("get_TemplateID", CBstr(u"RRPT_RPT_ID"), pVal);
  }
  HRESULT put_TemplateID(LONG newVal) override {
    return PutNumberProperty("put_TemplateID", u"RRPT_RPT_ID", newVal);
  }
  HRESULT get_ReportID(LONG* pVal) override { return GetNumberProperty("get_ReportID", CBstr(u"RRPT_AI_ID"), pVal); }
  HRESULT put_ReportID(LONG newVal) override { return PutNumberProperty("put_ReportID", u"RRPT_AI_ID", newVal); }
};
