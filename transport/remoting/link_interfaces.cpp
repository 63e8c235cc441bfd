/*
 * Checks that the remoting runtime finds a proxy class for each of the link's three generated
 * interface descriptors, looked up by IID.
 */
#include "transport/remoting/link_interfaces.h"

#include "platform/remoting/typed_proxy.h"
#include "transport/idl/server_api.h"

namespace qv::remoting::generated {
extern const qv::com::InterfaceDesc IQvServerApi4_Remote;
extern const qv::com::InterfaceDesc IQvProgressNotify_Remote;
extern const qv::com::InterfaceDesc IRequestReporter_Remote;
}  // namespace qv::remoting::generated

namespace qv::transport {

bool LinkInterfacesCross() {
  using namespace qv::remoting::generated;
  for (const qv::com::InterfaceDesc* desc : {&IQvServerApi4_Remote, &IQvProgressNotify_Remote, &IRequestReporter_Remote}) {
    const qv::remoting::ProxyClass* cls = qv::remoting::FindProxyClass(*desc->iid);
    // Comparing addresses also rejects a different descriptor registered under the same IID.
    if (!cls || cls->members != desc) return false;
  }
  return true;
}

}  // namespace qv::transport
