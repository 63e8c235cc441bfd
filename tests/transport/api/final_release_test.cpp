// A server object whose client lets it go ends its keep-alive thread, which
// would otherwise keep the link behind it alive and pinging.
#include <functional>
#include <memory>

#include "tests/transport/api/api_fixture.h"
#include "transport/domapi/jweb_dom_api.h"

namespace qv::transport::testing {
namespace {

class FinalRelease : public GatewayEnvironment {};

// A logged-in object: the link behind it, watched without keeping it, and
// the client's only reference (null when it could not be made).
struct Made {
  std::weak_ptr<TVuvAzadComObject> link;
  bool pinging = false;
  IUnknown* object = nullptr;
};

template <class Class, class Interface>
Made MakeLoggedIn(const std::u16string& init) {
  Made made;
  Interface* api = nullptr;
  EXPECT_EQ(qv::com::CreateObject<Class>(nullptr, Interface::kIid, reinterpret_cast<void**>(&api)), S_OK);
  if (!api) return made;
  Bstr initText(init), request(u"{User: \"alice\"}"), answer;
  EXPECT_EQ(api->QvapiInit(initText.get()), S_OK);
  EXPECT_EQ(api->Login(request.get(), answer.out()), S_OK);
  auto& link = static_cast<Class*>(api)->Link();
  made.link = link.weak_from_this();
  made.pinging = link.HasPingThread();
  made.object = api;
  return made;
}

TEST_F(FinalRelease, ReleasingALoggedInObjectStopsItsKeepAliveThread) {
  struct Case {
    const char* label;
    std::function<Made()> make;
  };
  const Case cases[] = {
      {"server class", [&] { return MakeLoggedIn<CJWebRemApiLink, IQvServerApi4>(InitText()); }},
      {"administration class", [&] { return MakeLoggedIn<CJWebDomApi, IDomApi4>(InitText(u"wdomsrv.dll")); }},
  };
  PutSetting(u"PING_ENABLE", u"Y");
  ServeLogin();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Made made = c.make();
    ASSERT_NE(made.object, nullptr);
    EXPECT_TRUE(made.pinging);
    EXPECT_FALSE(made.link.expired());
    EXPECT_EQ(made.object->Release(), 0u);
    // Nothing but the keep-alive thread could still hold the link.
    EXPECT_TRUE(made.link.expired());
  }
}

}  // namespace
}  // namespace qv::transport::testing
