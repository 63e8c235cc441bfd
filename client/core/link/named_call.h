#pragma once
// One server operation called by its name through the link's generic call
// (operations the server interface has no member of its own for). A
// failure is raised as the server's COM error (qv::ComError), so the member
// that called hands on its code and description.
#include <string_view>

#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"

CBstr NamedServerCall(const CRemApiLinkXPtr& link, std::u16string_view operation, const CBstr& request);
