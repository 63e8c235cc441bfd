// The section cache files: what a sound file reads back as, and that
// anything else (damaged, forged, oversized, another key) reads as no
// cache.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cctype>
#include <cstdio>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "client/entities/customization/cache_file.h"
#include "client/entities/customization/cache_store.h"
#include "tests/client/support/scratch_folder.h"

namespace {

using qv::customization::CacheStore;
using qv::customization::DecodeCacheFile;
using qv::customization::EncodeCacheFile;

constexpr std::string_view kKey = "(0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0)";

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST(CacheFile, ReadsBackWhatWasWritten) {
  const CBstr text(u"{DIGEST:d1,DATA:\"h\\u00e9llo \u00e9t\u00e9\"}");
  const std::string file = EncodeCacheFile(kKey, text);
  ASSERT_EQ(file.substr(0, 6), "[NB90]");
  EXPECT_EQ(DecodeCacheFile(kKey, file).Str(), text.Str());
  // An empty text keeps only its digest and reads as no cache.
  EXPECT_TRUE(DecodeCacheFile(kKey, EncodeCacheFile(kKey, CBstr())).IsEmpty());
}

TEST(CacheFile, AnyChangedByteReadsAsNothing) {
  const std::string file = EncodeCacheFile(kKey, CBstr(u"{DIGEST:abc,DATA:some section text}"));
  for (std::size_t at = 0; at < file.size(); ++at) {
    std::string changed = file;
    changed[at] = static_cast<char>(changed[at] ^ 0x01);
    const CBstr read = DecodeCacheFile(kKey, changed);
    // The announced length only bounds the reader's buffer: a change there
    // may still read back; any other change may not.
    if (at >= 6 && at < 14 && !read.IsEmpty()) continue;
    EXPECT_TRUE(read.IsEmpty()) << "byte " << at;
  }
}

TEST(CacheFile, ForgedOrOversizedFilesReadAsNothing) {
  const CBstr text(u"{DIGEST:abc,DATA:x}");
  const std::string file = EncodeCacheFile(kKey, text);
  // Made with another key: a forger without this user's key.
  EXPECT_TRUE(DecodeCacheFile("(00000000-0000-0000-0000-000000000000)", file).IsEmpty());
  // The stored digest in upper case still matches.
  std::string stored = qv::customization::CacheDigest(kKey, "{DIGEST:abc,DATA:x}");
  for (char& c : stored) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  stored += "{DIGEST:abc,DATA:x}";
  uLongf size = compressBound(static_cast<uLong>(stored.size()));
  std::string upper(14 + size, '\0');
  char header[15];
  std::snprintf(header, sizeof header, "[NB90]%08x", static_cast<unsigned>(stored.size()));
  upper.replace(0, 14, header, 14);
  ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(upper.data() + 14), &size, reinterpret_cast<const Bytef*>(stored.data()),
                      static_cast<uLong>(stored.size()), Z_DEFAULT_COMPRESSION),
            Z_OK);
  upper.resize(14 + size);
  EXPECT_EQ(DecodeCacheFile(kKey, upper).Str(), text.Str());
  struct Case {
    const char* name;
    std::string bytes;
  };
  std::string tooShortLength = EncodeCacheFile(kKey, CBstr(u"{DIGEST:abc,DATA:" + std::u16string(300, u'x') + u"}"));
  tooShortLength.replace(6, 8, "00000001");  // the real length is far above 1 + 100
  std::string huge = file;
  huge.replace(6, 8, "ffffffff");  // refused before anything is allocated
  const Case cases[] = {
      {"empty", ""},
      {"header only", file.substr(0, 14)},
      {"wrong magic", "[NB91]" + file.substr(6)},
      {"length not hexadecimal", file.substr(0, 6) + "0000zz00" + file.substr(14)},
      {"announced length too small", tooShortLength},
      {"announced length huge", huge},
      {"truncated stream", file.substr(0, file.size() - 3)},
  };
  for (const Case& c : cases) EXPECT_TRUE(DecodeCacheFile(kKey, c.bytes).IsEmpty()) << c.name;
}

TEST(CacheStore, KeepsPrivateFilesUnderItsOwnKey) {
  qv::testing::ScratchFolder scratch;
  const std::string folder = CacheStore::FolderOf(CBstr(scratch.path().u16string()), CBstr(u"1a2b3c4d"));
  CacheStore store(folder, true);
  store.Write(u"Groups", CBstr(u"{DIGEST:g1,DATA:groups}"));
  ASSERT_EQ(store.PathOf(u"Groups"), folder + "/GroupsCust.frc");
  EXPECT_EQ(store.Read(u"Groups").Str(), u"{DIGEST:g1,DATA:groups}");
  struct stat info {};
  ASSERT_EQ(stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(store.PathOf(u"Groups").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // A second store of the folder reads with the key kept there.
  CacheStore again(folder, true);
  EXPECT_EQ(again.Read(u"Groups").Str(), u"{DIGEST:g1,DATA:groups}");

  // One changed byte of the compressed data: no cache.
  std::string bytes = ReadAll(store.PathOf(u"Groups"));
  bytes[bytes.size() / 2 + 7] = static_cast<char>(bytes[bytes.size() / 2 + 7] ^ 0x20);
  std::ofstream(store.PathOf(u"Groups"), std::ios::binary | std::ios::trunc) << bytes;
  chmod(store.PathOf(u"Groups").c_str(), 0600);
  CacheStore damaged(folder, true);
  EXPECT_TRUE(damaged.Read(u"Groups").IsEmpty());
}

TEST(CacheStore, IsOffWhenSwitchedOffOrWhenOthersCanReachTheFolder) {
  qv::testing::ScratchFolder scratch;
  const std::string folder = (scratch.path() / "Customization").string();
  {
    CacheStore off(folder, false);
    off.Write(u"Lists", CBstr(u"{DIGEST:l,DATA:x}"));
    EXPECT_FALSE(std::filesystem::exists(folder));
  }
  CacheStore on(folder, true);
  on.Write(u"Lists", CBstr(u"{DIGEST:l,DATA:x}"));
  ASSERT_FALSE(on.Read(u"Lists").IsEmpty());
  // Files written while it was on are ignored once it is off.
  CacheStore offAgain(folder, false);
  EXPECT_TRUE(offAgain.Read(u"Lists").IsEmpty());
  // A folder others may write: anything in it could be planted.
  chmod(folder.c_str(), 0777);
  CacheStore open(folder, true);
  EXPECT_TRUE(open.Read(u"Lists").IsEmpty());
  open.Write(u"Users", CBstr(u"{DIGEST:u,DATA:x}"));
  EXPECT_FALSE(std::filesystem::exists(folder + "/UsersCust.frc"));
  chmod(folder.c_str(), 0700);
  // A key file others can read is no secret.
  chmod((folder + "/Cache.key").c_str(), 0644);
  CacheStore leaked(folder, true);
  EXPECT_TRUE(leaked.Read(u"Lists").IsEmpty());
}

}  // namespace
