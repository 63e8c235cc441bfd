/*
 * Registers the two report template factory classes by name and removes them again; a name must be
 * spelled alike in both functions.
 */
#include "client/entities/releases/report_templates/report_template_factories.h"

void RegisterReportTemplateFactories() {
  InstallKeyedFactory<CReportUserTemplateFactory>(u"CReportUserTemplateFactory");
  InstallKeyedFactory<CReportToReportProjectTemplateLinkFactory>(u"CReportToReportProjectTemplateLinkFactory");
}

void UnregisterReportTemplateFactories() {
  RemoveKeyedFactory(u"CReportUserTemplateFactory");
  RemoveKeyedFactory(u"CReportToReportProjectTemplateLinkFactory");
}
