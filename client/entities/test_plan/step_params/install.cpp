#include "client/entities/test_plan/step_params/install.h"

#include "client/core/connection/services/connection_services_objects.h"
#include "client/entities/test_plan/step_params/text_parser.h"

namespace qv::test_plan {

void InstallTextParserCreator() {
  // The parser works on texts alone: the link it is handed is empty.
  RegisterConnectionObjectCreator(u"CTextParser", [](const CConnectionObjectArgs&, IDispatch** object) {
    return CreateTextParser(object);
  });
}

}  // namespace qv::test_plan
