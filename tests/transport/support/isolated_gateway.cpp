/*
 * Prepares the surroundings for tests that talk to a loopback gateway, with the registry, the
 * Windows folder and the key folder redirected to temporary ones. The constructor resets the
 * registry before it stores the proxy switches, so they land in the redirected one, and the
 * destructor resets it again.
 */
#include "tests/transport/support/isolated_gateway.h"

#include "platform/registry/registry.h"
#include "platform/text/utf.h"
#include "shared/settings/transport_registry.h"

namespace qv::transport::testing {

IsolatedGateway::IsolatedGateway()
    : registryEnv_("QV_REGISTRY_ROOT", registry_.path()),
      windowsEnv_("QV_WINDOWS_DIR", windows_.path()),
      keyEnv_("QV_PROTECT_KEY_DIR", keys_.path() + "/keys") {
  qv::registry::ResetForTesting();
  // Straight to the gateway, whatever the machine's browser says.
  PutSetting(u"UseIEProxy", u"N");
  PutSetting(u"UseBRProxy", u"N");
  // Takes effect only because the two switches above are off; either of them would win over it.
  PutSetting(u"ByPathProxy", u"Y");
}

IsolatedGateway::~IsolatedGateway() { qv::registry::ResetForTesting(); }

void IsolatedGateway::PutSetting(const std::u16string& name, const std::u16string& value) {
  ASSERT_TRUE(qv::shared::WriteProductRegValue(u"WEB", name, value));
}

std::u16string IsolatedGateway::InitText(std::u16string_view gatewayFile) const {
  return u"{Server: \"" + text::Utf8ToUtf16(gateway_.BaseUrl()) + u"/" + std::u16string(gatewayFile) + u"\"}";
}

}  // namespace qv::transport::testing
