// The view folders a project keeps among its settings reach the user
// session when the project opens, each ending in one backslash.
#include "client/core/settings/view_folders.h"

#include <gtest/gtest.h>

#include "client/core/link/server_link.h"
#include "tests/client/settings_objects/settings_server_fake.h"

namespace {

using qv::testing::SettingsServer;

const CQvUserSession& Session(const CRemApiLinkXPtr& link) { return *link.Context()->userSession.Get(); }

TEST(ViewFolders, TheUsersAndTheCommonFolderEachEndInOneBackslash) {
  struct Case {
    const char* label;
    const char16_t* common;  // null: the category is not there
    const char16_t* own;
    const char16_t* commonFolder;
    const char16_t* ownFolder;
  };
  const Case cases[] = {
      {"both set", u"C:\\views", u"D:\\mine\\", u"C:\\views\\", u"D:\\mine\\"},
      {"only common", u"\\\\srv\\v", u"", u"\\\\srv\\v\\", u""},
      {"none kept", nullptr, nullptr, u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SettingsServer server;
    if (c.common) server.Common()[u"ClearCase"] = {{u"View", {c.common, u"", true}}};
    if (c.own) server.Private()[u"ClearCase"] = {{u"View", {c.own, u"", true}}};
    const CRemApiLinkXPtr link = server.Link();
    CSettingsCaches caches;
    ReadViewFolders(link, caches);
    EXPECT_EQ(Session(link).CommonViewFolder().View(), std::u16string_view(c.commonFolder));
    EXPECT_EQ(Session(link).UserViewFolder().View(), std::u16string_view(c.ownFolder));
  }
}

TEST(ViewFolders, AFailedReadEndsTheReadingAndTheProjectStillOpens) {
  SettingsServer server;
  server.Common()[u"ClearCase"] = {{u"View", {u"C:\\views", u"", true}}};
  const CRemApiLinkXPtr link = server.Link();
  CSettingsCaches caches;
  server.failNext = static_cast<HRESULT>(0x80040E14);
  ReadViewFolders(link, caches);
  // The user's read failed, so the common folder was never asked for.
  EXPECT_TRUE(Session(link).UserViewFolder().IsEmpty());
  EXPECT_TRUE(Session(link).CommonViewFolder().IsEmpty());
  EXPECT_EQ(server.gets.size(), 1u);
}

}  // namespace
