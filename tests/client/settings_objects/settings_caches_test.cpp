// The connection's two category caches: when they are loaded, how the
// connect answer fills them, and what a category's completeness means for
// later reads.
#include "client/core/settings/settings_caches.h"

#include <gtest/gtest.h>

#include "client/core/records/frec.h"
#include "client/core/settings/common_settings.h"
#include "platform/automation/bstr.h"
#include "tests/client/settings_objects/settings_server_fake.h"

namespace {

using qv::testing::SettingsServer;

using qv::testing::kNotConnected;

// Opens the category, then reads one name from it. A null value comes back as "<null>", so a
// missing name stays apart from an empty text. The checks are EXPECTs: after a failed call the
// reading goes on, and value starts as null so that the free below has something valid to take.
std::u16string Read(ISettings2* settings, const char16_t* category, const char16_t* name) {
  BSTR c = qv::AllocBstr(category);
  BSTR n = qv::AllocBstr(name);
  BSTR value = nullptr;
  EXPECT_EQ(settings->Open(c), S_OK);
  EXPECT_EQ(settings->get_Value(n, &value), S_OK);
  std::u16string text = value ? std::u16string(qv::BstrView(value)) : u"<null>";
  SysFreeString(value);
  SysFreeString(n);
  SysFreeString(c);
  return text;
}

TEST(SettingsCaches, NeedAnOpenProject) {
  SettingsServer server;
  CRemApiLinkXPtr link;
  link.SetServer(&server.api);
  // The context gets neither login info nor a user session, unlike one from SettingsServer::Link.
  link.NewContext();
  CSettingsCaches caches;
  EXPECT_EQ(caches.EnsureSettingsCaches(link), kNotConnected);
  EXPECT_EQ(caches.PreloadSettingsCaches(link, CBstr(u"{}")), kNotConnected);
  // The fake logs a request even when it refuses it, so an empty log proves that neither call got
  // as far as the server.
  EXPECT_TRUE(server.gets.empty());
}

TEST(SettingsCaches, EnsureLoadsEachEmptyCacheOnce) {
  SettingsServer server;
  server.Common()[u"Pub"] = {{u"a", {u"1", u"", true}}};
  server.Private()[u"Mine"] = {{u"b", {u"2", u"", true}}};
  CRemApiLinkXPtr link = server.Link();
  CSettingsCaches caches;
  ASSERT_EQ(caches.EnsureSettingsCaches(link), S_OK);
  // One request per cache, the common one first. This has to be an ASSERT, since the next lines
  // index both entries.
  ASSERT_EQ(server.gets.size(), 2u);
  const auto common = SettingsServer::Records(server.gets[0])[0];
  const auto mine = SettingsServer::Records(server.gets[1])[0];
  // The fake answers an empty category with its whole store, which is how a single request fills a
  // cache.
  EXPECT_EQ(common.at(u"Category"), u"");
  EXPECT_EQ(common.at(u"Private"), u"N");
  EXPECT_EQ(mine.at(u"Private"), u"Y");
  EXPECT_EQ(common.count(u"Value"), 0u);

  ASSERT_EQ(caches.EnsureSettingsCaches(link), S_OK);
  EXPECT_EQ(server.gets.size(), 2u);

  // A failing common read leaves the private cache alone.
  caches.Clear();
  // The failure is spent on one call, so a private read after it would have succeeded. The count
  // going from 2 to 3, not 4, shows that none was sent.
  server.failNext = E_FAIL;
  EXPECT_EQ(caches.EnsureSettingsCaches(link), E_FAIL);
  EXPECT_EQ(server.gets.size(), 3u);
  EXPECT_TRUE(caches.PrivateEmpty());
}

TEST(SettingsCaches, PreloadFillsEmptyCachesFromTheConnectAnswer) {
  SettingsServer server;
  CRemApiLinkXPtr link = server.Link();
  SettingsServer::Store common;
  common[u"Complete"] = {{u"a", {u"1", u"", true}}};
  // The false on b makes the answer carry its name without a value, while c comes with both.
  common[u"Partial"] = {{u"b", {u"", u"", false}}, {u"c", {u"3", u"", true}}};
  SettingsServer::Store mine;
  mine[u"ClearCase"] = {{u"View", {u"v", u"", true}}};
  CFrec answer;
  // The two parts have the same text form as a read answer. The server's own stores stay empty for
  // now, so a value read below can only come from this answer.
  answer.Add(u"GetCommonSettingsPublic", SettingsServer::Answer(common));
  answer.Add(u"GetCommonSettingsPrivate", SettingsServer::Answer(mine));

  CSettingsCaches caches;
  ASSERT_EQ(caches.PreloadSettingsCaches(link, answer.WriteText()), S_OK);
  EXPECT_FALSE(caches.PrivateEmpty());
  // Filled caches are not loaded again.
  ASSERT_EQ(caches.EnsureSettingsCaches(link), S_OK);
  EXPECT_TRUE(server.gets.empty());

  CComPtr<ISettings2> user;
  ASSERT_EQ(CQvCommonSettings::Create(link, CBstr(u"alice"), caches.Private(), &user), S_OK);
  EXPECT_EQ(Read(user.get(), u"ClearCase", u"View"), u"v");

  CComPtr<ISettings2> all;
  // The object without a user name is given the public cache, the one for alice the private cache.
  ASSERT_EQ(CQvCommonSettings::Create(link, CBstr(), caches.Public(), &all), S_OK);
  // Every item came with its value: a missing name is known to be missing.
  EXPECT_EQ(Read(all.get(), u"Complete", u"zz"), u"<null>");
  EXPECT_TRUE(server.gets.empty());
  // One item came without: missing names and that item are asked for.
  server.Common() = common;
  // Only the server knows this value, so reading "late" proves that b was fetched, not taken from
  // the preload.
  server.Common()[u"Partial"][u"b"] = {u"late", u"", true};
  EXPECT_EQ(Read(all.get(), u"Partial", u"c"), u"3");
  EXPECT_TRUE(server.gets.empty());
  EXPECT_EQ(Read(all.get(), u"Partial", u"b"), u"late");
  EXPECT_EQ(Read(all.get(), u"Partial", u"zz"), u"<null>");
  // One request for b and one for zz. Reading c cost none, and the answer for b alone does not
  // settle whether zz exists.
  EXPECT_EQ(server.gets.size(), 2u);

  // A second preload leaves filled caches as they are.
  CFrec other;
  // The private part is an empty text. Had it replaced the cache, PrivateEmpty would be true
  // afterwards.
  other.Add(u"GetCommonSettingsPrivate", SettingsServer::Answer({}));
  ASSERT_EQ(caches.PreloadSettingsCaches(link, other.WriteText()), S_OK);
  EXPECT_FALSE(caches.PrivateEmpty());
}

TEST(SettingsCaches, AMalformedAnswerIsAnError) {
  SettingsServer server;
  CRemApiLinkXPtr link = server.Link();
  CFrec answer;
  // The text breaks off inside the nested Settings record, with both braces still open.
  answer.Add(u"GetCommonSettingsPublic", u"{Category:C,Settings:{Name");
  CSettingsCaches caches;
  EXPECT_TRUE(FAILED(caches.PreloadSettingsCaches(link, answer.WriteText())));
  EXPECT_TRUE(caches.PrivateEmpty()) << "a bad common part stops the preload";
}

}  // namespace
