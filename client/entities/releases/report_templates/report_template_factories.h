#pragma once
// The factories of report user templates (REPORT_USER_TEMPLATES, 99) and
// of the links of reports to project templates (REPORT_TO_RPT_LINKS,
// 100): the keyed template's lists, fetches and removals, with items of
// their own classes.
#include "client/entities/libraries/keyed_factory/keyed_factory.h"
#include "client/entities/releases/report_templates/report_template_items.h"

class CReportUserTemplateFactory
    : public CKeyedFactory<IReportUserTemplateFactory, ReportUserTemplateBase, ReportUserTemplate> {
 protected:
  using CKeyedFactory::CKeyedFactory;
};

class CReportToReportProjectTemplateLinkFactory
    : public CKeyedFactory<IReportToReportProjectTemplateLinkFactory, ReportToReportProjectTemplateLinkBase,
                           ReportToReportProjectTemplateLink> {
 protected:
  using CKeyedFactory::CKeyedFactory;
};

void RegisterReportTemplateFactories();
void UnregisterReportTemplateFactories();
