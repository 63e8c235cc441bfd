// Only the module, which takes every object of the client's libraries,
// installs the report template factory classes when it is loaded; test
// programs register them themselves.
#include "client/entities/releases/report_templates/report_template_factories.h"

namespace {

[[gnu::constructor]] void InstallReportTemplateFactoriesAtLoad() { RegisterReportTemplateFactories(); }

}  // namespace
