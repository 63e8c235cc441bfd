/*
 * Checks which users may reach extended storage and the command interface, and that the storage
 * object is created only for those allowed. Connected builds a link from one GateSetup: site
 * parameters go into the login info, the user's groups into the session, and the project
 * properties into a shared project store. The gates read all three through the link. The creation
 * test uses a fake service maker to see what the storage was given and to make it fail.
 */
#include "client/core/permissions/group_gates.h"

#include <gtest/gtest.h>

#include <memory>

#include "client/core/records/frec.h"
#include "client/core/project/project_map.h"
#include "client/core/link/server_link.h"
#include "platform/errors/errorinfo.h"
#include "tests/client/support/fake_project_services.h"

namespace {

struct GateSetup {
  const char16_t* property;    // value of the project property; null: absent
  const char16_t* userGroups;  // the user's group mask
  const char16_t* disableSite; // DISABLE_EXTENDED_STORAGE
  LONG userKind;               // 2: privileged
};

// A connected link whose project store holds the property under both
// names the gates read.
class Connected {
 public:
  // Login info comes first because the session is built from it, and the project store is attached
  // last under the key and user name that the session and login use.
  explicit Connected(const GateSetup& s) {
    CFrec site;
    site.Add(u"PARAM_NAME", u"DISABLE_EXTENDED_STORAGE");
    site.Add(u"PARAM_VALUE", s.disableSite);
    site.EndRecord();
    link.NewContext();
    link.Context()->loginInfo = std::make_unique<CLoginInfo>(CBstr(u"http://h/x"), CBstr(u"gate-user"), CBstr(),
                                                             s.userKind, 0, site.GetText(), CBstr(), CBstr(), CBstr());
    link.Context()->userSession = std::make_unique<CQvUserSession>(
        link.Context()->loginInfo.Get(), CBstr(), CBstr(u"h"), CBstr(u"D"), CBstr(u"GATES"), CBstr(),
        CBstr(s.userGroups), CBstr(), 0, CBstr());
    // An absent property adds no field at all, which the gates must treat like an empty one.
    CFrec constants;
    if (s.property) {
      constants.Add(u"ALLOW_EXTENDED_STORAGE", s.property);
      constants.Add(u"DISABLE_COMMAND_INTERFACE", s.property);
    }
    CFrec session;
    // The constants are a record nested as text in the DATACONST field of the session record.
    session.Add(u"DATACONST", constants.WriteText());
    AttachProjectData(key_, user_, session.WriteText());
  }
  // Detaching lets the next Connected with the same key and user start with its own properties.
  ~Connected() { DetachProjectData(key_, user_, 0); }

  CRemApiLinkXPtr link;

 private:
  // These must agree with the values passed above: server h, domain D and project GATES joined by
  // @@, and the login name gate-user.
  CBstr key_{u"h@@D@@GATES"};
  CBstr user_{u"gate-user"};
};

TEST(GroupGates, ExtendedStorageAndGroupProperty) {
  struct Case {
    GateSetup setup;
    bool byGroups;
    bool allowed;
    bool groupProperty;
  };
  // In the masks the highest bit of the first digit is group 0. 48 lists groups 1 and 4, and C
  // holds groups 0 and 1, so group 1 is the match. The last column works the other way round for
  // an ordinary user: it is true only if groups are listed and the user is in none of them.
  const Case cases[] = {
      {{u"", u"8", u"Y", 0}, false, false, false},
      {{u"", u"8", u"n", 0}, false, true, false},    // only the site parameter opens it
      {{nullptr, u"8", u"Y", 0}, false, false, false},
      {{u"48", u"C", u"Y", 0}, true, true, false},   // user in a listed group
      {{u"04", u"8", u"Y", 0}, false, false, true},  // listed groups, user not in them
      {{u"", u"8", u"Y", 2}, true, true, false},     // privileged
      {{u"8", u"8", u"Y", 2}, true, true, true},
  };
  for (const Case& c : cases) {
    Connected connected(c.setup);
    EXPECT_EQ(IsExtendedStorageAllowedByGroups(connected.link), c.byGroups) << (&c - cases);
    EXPECT_EQ(IsExtendedStorageAllowed(connected.link), c.allowed);
    EXPECT_EQ(IsAllowedByGroupProperty(CBstr(u"DISABLE_COMMAND_INTERFACE"), connected.link), c.groupProperty);
  }
}

// The gates must answer no both for a link without a context and, for extended storage, for a
// context that has neither login nor session.
TEST(GroupGates, NothingWithoutASession) {
  CRemApiLinkXPtr none;
  EXPECT_FALSE(IsExtendedStorageAllowedByGroups(none));
  EXPECT_FALSE(IsExtendedStorageAllowed(none));
  EXPECT_FALSE(IsAllowedByGroupProperty(CBstr(u"X"), none));
  none.NewContext();
  EXPECT_FALSE(IsExtendedStorageAllowed(none));
}

CBstr LastErrorText() {
  CComPtr<IErrorInfo> error;
  // GetErrorInfo hands over the pending error and clears it, as COM defines, so one failure's text
  // can be read once.
  if (GetErrorInfo(0, &error) != S_OK) return CBstr();
  BSTR description = nullptr;
  error->GetDescription(&description);
  CBstr text(description);
  SysFreeString(description);
  return text;
}

TEST(GroupGates, ExtendedStorageIsMadeOnlyWhereAllowed) {
  // The test keeps its own pointer to the maker, through which it sets results and reads what the
  // storage received.
  const auto maker = std::make_shared<qv::testing::FakeServiceMaker>();
  qv::testing::InstalledServices installed(maker);
  const HRESULT refused = 0x80040514;
  const CBstr refusal(
      u"You do not have the required permissions to work with Extended Storage repository. Contact your site "
      u"administrator to make sure that the relevant Extended Storage settings are correct.");
  CRemApiLinkXPtr none;
  CComPtr<IDispatch> storage;
  EXPECT_EQ(CreateExtendedStorage(CBstr(), CBstr(), none, nullptr, true, nullptr), E_POINTER);
  EXPECT_EQ(CreateExtendedStorage(CBstr(), CBstr(), none, &storage, false, nullptr), refused);
  EXPECT_EQ(LastErrorText(), refusal);
  EXPECT_EQ(CreateExtendedStorage(CBstr(), CBstr(), none, &storage, true, nullptr), S_OK);  // the check skipped
  EXPECT_TRUE(storage);

  {
    Connected closed({u"", u"8", u"Y", 0});
    // Clearing the pointer first makes the check below meaningful: the storage of the previous
    // call would otherwise still be in it.
    storage = nullptr;
    EXPECT_EQ(CreateExtendedStorage(CBstr(), CBstr(), closed.link, &storage, false, nullptr), refused);
    EXPECT_FALSE(storage);
  }

  Connected open({u"8", u"8", u"Y", 0});
  // A reference, not a copy: the fake watches the live flag through its address during the call,
  // and the check for 0 afterwards reads the same byte.
  BYTE& elevation = open.link.Context()->loginInfo.Get()->ElevationFlag();
  maker->storage->elevationFlag = &elevation;
  storage = nullptr;
  // A client folder that a later join could leave, or that is no folder
  // of ours, is refused before the storage takes it.
  for (const char16_t* bad : {u"C:\\dir\\a?b*<c>|\"d\".txt", u"C:\\cache\\..\\..\\etc", u"relative\\dir",
                              u"C:\\dir\\a:stream"}) {
    EXPECT_EQ(CreateExtendedStorage(CBstr(), CBstr(bad), open.link, &storage, false, nullptr), E_INVALIDARG);
    EXPECT_FALSE(storage);
  }
  // The refused folders never reached the storage, not even for a moment before the error.
  EXPECT_EQ(maker->storage->clientPath, CBstr());
  ASSERT_EQ(CreateExtendedStorage(CBstr(u"\\\\srv\\repo"), CBstr(u"C:\\dir\\cache"), open.link, &storage, false,
                                  nullptr),
            S_OK);
  EXPECT_TRUE(storage);
  EXPECT_EQ(maker->storage->clientPath, CBstr(u"C:\\dir\\cache"));
  EXPECT_EQ(maker->storage->serverPath, CBstr(u"\\\\srv\\repo"));
  EXPECT_EQ(maker->storage->elevationWhileServerPathSet, 1);  // raised only while the server path is set
  EXPECT_EQ(elevation, 0);

  // An error from the storage itself is returned as it is, and the half-prepared object is not
  // handed out.
  maker->storage->clientPathResult = E_ACCESSDENIED;
  storage = nullptr;
  EXPECT_EQ(CreateExtendedStorage(CBstr(), CBstr(u"C:\\x"), open.link, &storage, false, nullptr), E_ACCESSDENIED);
  EXPECT_FALSE(storage);
  maker->createResult = E_OUTOFMEMORY;
  EXPECT_EQ(CreateExtendedStorage(CBstr(), CBstr(), open.link, &storage, false, nullptr), E_OUTOFMEMORY);
}

}  // namespace
