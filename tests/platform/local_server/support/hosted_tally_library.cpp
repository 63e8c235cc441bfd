// An in-process server of CLSID_HostedTally, for the production surrogate
// host.
#include "platform/com/server_module.h"
#include "tests/platform/local_server/support/tally_object.h"

namespace {
using qv::local_server::testing::CLSID_HostedTally;
using qv::local_server::testing::CTally;

const qv::com::ObjectMapEntry kObjectMap[] = {
    {&CLSID_HostedTally, &CTally<&CLSID_HostedTally>::CreateInstance, nullptr}};
qv::com::ServerModule g_module(kObjectMap, nullptr);
}  // namespace

QV_COM_SERVER_EXPORTS(g_module)
