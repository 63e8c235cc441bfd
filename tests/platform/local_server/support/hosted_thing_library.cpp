// An in-process server of CLSID_HostedThing, for the surrogate host.
#include "platform/com/server_module.h"
#include "tests/platform/local_server/support/thing.h"

namespace {
using qv::local_server::testing::CLSID_HostedThing;
using qv::local_server::testing::CThing;

const qv::com::ObjectMapEntry kObjectMap[] = {
    {&CLSID_HostedThing, &CThing<&CLSID_HostedThing>::CreateInstance, nullptr}};
qv::com::ServerModule g_module(kObjectMap, nullptr);
}  // namespace

QV_COM_SERVER_EXPORTS(g_module)
