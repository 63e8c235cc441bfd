// Only the module, which takes every object of the client's libraries,
// installs the attachment factory and the records service when it is
// loaded; test programs install them themselves.
#include "client/entities/defects/attachments/records_service.h"

namespace {

[[gnu::constructor]] void InstallAttachmentsAtLoad() { InstallAttachments(); }

}  // namespace
