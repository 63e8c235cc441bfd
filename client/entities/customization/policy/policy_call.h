#pragma once
// One named server operation of the template policy objects, through the
// link they were initialised with. A failure is raised as the server's COM
// error (qv::ComError), which the member hands on with its description.
#include "client/core/link/server_link.h"
#include "client/core/records/frec.h"
#include "client/core/text/cbstr.h"

namespace qv::customization {

CBstr PolicyCall(const CRemApiLinkXPtr& link, std::u16string_view operation, const CBstr& request);

// The first record of an answer; 5000 "Unexpected empty parameter." raised
// when it has none.
void ReadFirstRecord(const CBstr& answer, CFrec& record);

// Whether the connection an object was handed is still there: a link whose
// connection has gone behaves as if it had none. A link that was never
// given an owner (a test's) counts as there.
bool ConnectionAlive(const CRemApiLinkXPtr& link);

}  // namespace qv::customization
