/*
 * Checks how entity keys and server paths turn into folders of the local cache. Ids are first
 * spread over numbered levels, then those folders are joined to a cache root and project folder,
 * chosen by whether the key has a version, a baseline or neither. The last tests start from a
 * server path or from a link, whose session and configured cache folder supply the parts the other
 * calls pass by hand. Input that could lead out of the cache must be refused.
 */
#include "client/core/entities/cache_paths.h"

#include <gtest/gtest.h>

#include "platform/text/utf.h"

#include <memory>
#include <string>

#include "client/core/module/cache_folder.h"
#include "client/core/link/server_link.h"

namespace {

CBstr Text(const char16_t* text) { return CBstr(std::u16string_view(text)); }

// The levels are id / 1048576, id / 1024 and id % 1024, padded to four places. For 2000000 that is
// 1, 1953 and 128; the second level is not reduced by the first. The full id and the version
// follow as folders of their own.
TEST(CachePaths, IdsSpreadOverThreeLevels) {
  struct Case {
    LONG id;
    LONG version;
    const char16_t* hist;
  };
  const Case cases[] = {
      {2000000, 3, u"BUG\\0001\\1953\\0128\\2000000\\3"},
      {5, 1, u"BUG\\0000\\0000\\0005\\5\\1"},
      {0x40000005, 2, u"BUG\\0000\\0000\\0005\\1073741829\\2"},  // bit 30 is left out of the levels
      {-5, 1, u"BUG\\-1024\\-1048576\\-005\\-5\\1"},  // bit 30 cleared: -1073741829
  };
  // The row for -5 fixes the rounding: -1073741829 / 1048576 must give -1024, as C++ division
  // truncates toward zero, while an arithmetic right shift would give -1025. The remainder -5
  // padded to four places is -005.
  for (const Case& c : cases) {
    const CVersionedID key(u"D", u"P", c.id, u"BUG", c.version);
    EXPECT_EQ(MakeEntityRepositoryFolderHist(key).Str(), c.hist) << int(c.id);
  }
  // A baseline folder is built from the baseline number, here 2000000. Neither the id 7 nor the
  // type BUG appears in it.
  const CBaselinedID baselined(u"D", u"P", 7, u"BUG", 2000000);
  EXPECT_EQ(MakeEntityRepositoryFolderBaseline(baselined).Str(), u"0001\\1953\\0128\\2000000");
  EXPECT_EQ(MakeEntityRepositoryPathBaseline(Text(u"C:\\R\\base"), baselined).Str(),
            u"C:\\R\\base\\0001\\1953\\0128\\2000000");
  EXPECT_EQ(MakeEntityRepositoryPathHist(Text(u"C:\\R\\hist"), CVersionedID(u"D", u"P", 5, u"TEST", 4)).Str(),
            u"C:\\R\\hist\\TEST\\0000\\0000\\0005\\5\\4");
}

TEST(CachePaths, AttachmentFolderByKeyKind) {
  struct Case {
    const char16_t* key;
    HRESULT hr;
    const char16_t* path;
  };
  const Case cases[] = {
      {u"DOMAIN:D~PROJECT:P~TYPE:BUG~ID:42", S_OK, u"C:\\Cache\\0badf00d\\Attach\\BUG_\\42"},
      {u"DOMAIN:D~PROJECT:P~TYPE:BUG~ID:42~VERSION:3", S_OK, u"C:\\Cache\\0badf00d\\hist\\BUG\\0000\\0000\\0042\\42\\3"},
      {u"DOMAIN:D~PROJECT:P~TYPE:BUG~ID:42~BASELINE:9", S_OK, u"C:\\Cache\\0badf00d\\baseline\\0000\\0000\\0009\\9"},
      // Neither an unparsable key nor a type naming another folder may
      // steer the path.
      {u"..\\..\\etc", E_INVALIDARG, u"unset"},
      {u"DOMAIN:D~PROJECT:P~TYPE:..~ID:1~VERSION:1", E_INVALIDARG, u"unset"},
      {u"DOMAIN:D~PROJECT:P~TYPE:a\\..\\b~ID:1~VERSION:1", E_INVALIDARG, u"unset"},
  };
  // The BUG_ prefix shows up only in the path of the plain key; versioned and baselined keys go
  // below hist and baseline instead.
  for (const Case& c : cases) {
    // The preset text proves that a refused key leaves the output as it was.
    CBstr path(u"unset");
    EXPECT_EQ(MakeAttachmentLocalPath(Text(u"C:\\Cache"), Text(u"0badf00d"), Text(u"BUG_"), Text(c.key), path), c.hr);
    EXPECT_EQ(path.Str(), c.path);
  }
  // The owner's table is a folder name too: one that could leave the
  // cache gives no path.
  for (const char16_t* prefix : {u"..", u"a\\..\\..\\b", u"C:x", u""}) {
    CBstr path(u"unset");
    EXPECT_EQ(MakeAttachmentLocalPath(Text(u"C:\\Cache"), Text(u"0badf00d"), Text(prefix),
                                      Text(u"DOMAIN:D~PROJECT:P~TYPE:BUG~ID:1"), path),
              E_INVALIDARG)
        << qv::text::Utf16ToUtf8(prefix);
    EXPECT_EQ(path.Str(), u"unset");
  }
}

// A server path below one of the project's roots names its copy in the
// cache; the deepest root wins, roots end at a separator and compare
// without case, and a rest that climbs out is refused.
TEST(CachePaths, CachePathOfAServerPath) {
  // The first root ends in a separator and the other two do not; both spellings have to match.
  const CacheRoots roots{Text(u"\\\\srv\\repo\\"), Text(u"\\\\srv\\repo\\hist"),
                         Text(u"\\\\srv\\repo\\baseline")};
  struct Case {
    const char16_t* path;
    HRESULT hr;
    const char16_t* local;
  };
  // A path below no root comes back unchanged with S_OK, so plain file names and URLs pass
  // through. Below a root, forward slashes become backslashes and the rest keeps its case.
  const Case cases[] = {
      {u"BUG_17_report.txt", S_OK, u"BUG_17_report.txt"},
      {u"http://host/page", S_OK, u"http://host/page"},
      {u"\\\\SRV\\Repo\\attach\\BUG_17_a.txt", S_OK, u"C:\\Cache\\0badf00d\\attach\\BUG_17_a.txt"},
      {u"\\\\srv\\repo/attach/a.txt", S_OK, u"C:\\Cache\\0badf00d\\attach\\a.txt"},
      {u"\\\\srv\\repo", S_OK, u"C:\\Cache\\0badf00d"},
      {u"\\\\srv\\repo\\hist\\TEST\\0000\\0000\\0005\\5\\4\\a.txt", S_OK,
       u"C:\\Cache\\0badf00d\\hist\\TEST\\0000\\0000\\0005\\5\\4\\a.txt"},
      {u"\\\\srv\\repo\\baseline\\0000\\0000\\0009\\9", S_OK,
       u"C:\\Cache\\0badf00d\\baseline\\0000\\0000\\0009\\9"},
      // A root is a whole folder: "repository" is not below "repo".
      {u"\\\\srv\\repository\\a.txt", S_OK, u"\\\\srv\\repository\\a.txt"},
      {u"\\\\srv\\repo\\..\\secret.txt", E_INVALIDARG, u""},
      {u"\\\\srv\\repo\\hist\\..\\..\\x", E_INVALIDARG, u""},
      {u"\\\\srv\\repo\\a.txt:stream", E_INVALIDARG, u""},
  };
  for (const Case& c : cases) {
    // Unlike MakeAttachmentLocalPath, a refusal here empties the output: the preset text must be
    // gone.
    CBstr local(u"unset");
    EXPECT_EQ(MakeAttachmentCachePath(Text(u"C:\\Cache"), Text(u"0badf00d"), roots, Text(c.path), local), c.hr)
        << qv::text::Utf16ToUtf8(c.path);
    EXPECT_EQ(local.Str(), c.local) << qv::text::Utf16ToUtf8(c.path);
  }
  // A root the project does not have holds nothing.
  CBstr local;
  // An empty root must not count as a prefix of every path.
  EXPECT_EQ(MakeAttachmentCachePath(Text(u"C:\\Cache"), Text(u"0badf00d"), CacheRoots{}, Text(u"a\\b.txt"), local),
            S_OK);
  EXPECT_EQ(local.Str(), u"a\\b.txt");
  // Without an open project a link knows no root.
  CRemApiLinkXPtr link;
  EXPECT_EQ(MakeAttachmentCachePath(link, Text(u"\\\\srv\\repo\\a.txt"), local), S_OK);
  EXPECT_EQ(local.Str(), u"\\\\srv\\repo\\a.txt");
}

TEST(CachePaths, AttachmentFolderOfALink) {
  // The cache folder setting is shared by the process, so it is saved here and put back at the
  // end. The checks between are EXPECTs, which let the test run on to that last line.
  const CBstr saved = qv::core::ConfiguredCacheFolder();
  qv::core::SetConfiguredCacheFolder(u"/cache/Qv_80");
  CRemApiLinkXPtr link;
  CBstr path(u"unset");
  // A link without a context has no project folder to offer, so the call fails, whereas
  // MakeAttachmentCachePath accepts such a link.
  EXPECT_EQ(MakeAttachmentLocalPath(link, Text(u"BUG_"), Text(u"DOMAIN:D~PROJECT:P~TYPE:BUG~ID:1"), path), E_INVALIDARG);
  link.NewContext();
  const LONG kind = 0;
  link.Context()->loginInfo = std::make_unique<CLoginInfo>(CBstr(u"http://h/x"), CBstr(u"u"), CBstr(), kind, 0,
                                                           CBstr(), CBstr(), CBstr(), CBstr());
  // The session is built from the login info, which must therefore be in place first.
  link.Context()->userSession = std::make_unique<CQvUserSession>(link.Context()->loginInfo.Get(), CBstr(), CBstr(u"h"),
                                                                 CBstr(u"D"), CBstr(u"P"), CBstr(), CBstr(), CBstr(),
                                                                 0, CBstr());
  EXPECT_EQ(MakeAttachmentLocalPath(link, Text(u"BUG_"), Text(u"DOMAIN:D~PROJECT:P~TYPE:BUG~ID:1"), path), S_OK);
  // The project folder is derived from server, domain and project joined by @@, the same h, D and
  // P the session was given.
  EXPECT_EQ(path.Str(), u"/cache/Qv_80\\" + ProjectFolderName(CBstr(u"h@@D@@P")).Str() + u"\\Attach\\BUG_\\1");
  qv::core::SetConfiguredCacheFolder(saved.View());
}

}  // namespace
