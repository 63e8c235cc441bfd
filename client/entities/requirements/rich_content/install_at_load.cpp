// Only the module, which takes every object of the client's libraries,
// installs the rich content part when it is loaded; test programs install
// it themselves.
#include "client/entities/requirements/rich_content/rich_content_part.h"

namespace {

[[gnu::constructor]] void InstallReqRichContentAtLoad() { qv::requirements::InstallReqRichContent(); }

}  // namespace
