/*
 * Checks that protected data comes back only unchanged, with the same entropy and under the same
 * key. The fixture points QV_PROTECT_KEY_DIR into a scratch folder, so the first ProtectData of
 * each test creates a key there and later calls read it. The error codes tell the cases apart:
 * NTE_BAD_DATA for damaged data or wrong entropy, NTE_BAD_KEY for data of another key, and
 * NTE_BAD_KEYSET for a key that is absent or refused.
 */
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "platform/crypto/protect.h"
#include "platform/system/environment.h"
#include "tests/platform/system/scratch_folder.h"

namespace {

using qv::crypto::ProtectData;
using qv::crypto::UnprotectData;
using qv::sys::ScopedEnv;
using qv::sys::testing::ScratchFolder;

// A std::string keeps its embedded zeros on the way through the view, which the binary case needs.
std::vector<std::uint8_t> TextBytes(std::string_view s) { return {s.begin(), s.end()}; }

// Keeps only the permission bits. If stat fails, the failure is recorded and the mode is 0.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 0777;
}

// The order of the members matters: each path is built from the one before it, and keyDir_,
// declared last, is undone before the scratch folder is removed.
class Protect : public ::testing::Test {
 protected:
  ScratchFolder scratch_;
  // Two levels down in a fresh folder, so creating the key has to create its folders as well.
  std::string keys_ = scratch_ / "config/keys";
  std::string keyFile_ = keys_ + "/protect.key";
  ScopedEnv keyDir_{"QV_PROTECT_KEY_DIR", keys_};

  std::vector<std::uint8_t> Protected(std::string_view text, std::string_view entropy = {}) {
    auto r = ProtectData(TextBytes(text), TextBytes(entropy));
    EXPECT_TRUE(r.ok()) << r.message;
    return r.data;
  }
};

TEST_F(Protect, RoundTripCreatesAPrivateKeyOnFirstUse) {
  ASSERT_FALSE(std::filesystem::exists(keyFile_));
  struct Case {
    std::string data;
    std::string entropy;
  };
  const Case cases[] = {
      {"secret password", ""},
      {"", ""},
      {"with entropy", "salt"},
      {std::string(1 << 20, 'x'), "big"},
      {std::string("\0\x01\xFF", 3), std::string("\0", 1)},
  };
  for (const Case& c : cases) {
    auto protectedData = Protected(c.data, c.entropy);
    // Protecting adds 41 bytes whatever the length: 15 bytes of text become 56, and an empty text
    // becomes 41.
    EXPECT_EQ(protectedData.size(), c.data.size() + 41);
    auto r = UnprotectData(protectedData, TextBytes(c.entropy));
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(r.data, TextBytes(c.data));
  }
  EXPECT_EQ(ModeOf(keyFile_), 0600u);
  EXPECT_EQ(ModeOf(keys_), 0700u);
  // A fresh nonce each time: the same text never protects the same way.
  EXPECT_NE(Protected("same"), Protected("same"));
}

TEST_F(Protect, EveryChangedByteIsDetected) {
  const auto good = Protected("the password", "entropy");
  for (std::size_t i = 0; i < good.size(); ++i) {
    auto bad = good;
    // Flips a single bit, the smallest change a byte can have.
    bad[i] ^= 0x01;
    auto r = UnprotectData(bad, TextBytes("entropy"));
    // Bytes 5 to 12 name the key.
    const HRESULT expected = (i >= 5 && i < 13) ? NTE_BAD_KEY : NTE_BAD_DATA;
    EXPECT_EQ(r.hr, expected) << "byte " << i;
    // Nothing of the text is handed out on failure, and a message comes with the error.
    EXPECT_TRUE(r.data.empty());
    EXPECT_FALSE(r.message.empty());
  }
}

TEST_F(Protect, CutOrExtendedDataIsDetected) {
  const auto good = Protected("the password");
  // Tries each shorter length: 12 bytes of text become 53, so 0 to 52 are cut off here.
  for (std::size_t n = 0; n < good.size(); ++n) {
    std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_EQ(UnprotectData(cut).hr, NTE_BAD_DATA) << "length " << n;
  }
  auto longer = good;
  longer.push_back(0);
  EXPECT_EQ(UnprotectData(longer).hr, NTE_BAD_DATA);
}

TEST_F(Protect, EntropyMustMatch) {
  const auto withSalt = Protected("pw", "salt");
  const auto without = Protected("pw");
  // Entropy left out, in other case, longer, or given where none was used: each counts as bad
  // data.
  EXPECT_EQ(UnprotectData(withSalt).hr, NTE_BAD_DATA);
  EXPECT_EQ(UnprotectData(withSalt, TextBytes("Salt")).hr, NTE_BAD_DATA);
  EXPECT_EQ(UnprotectData(withSalt, TextBytes("salt2")).hr, NTE_BAD_DATA);
  EXPECT_EQ(UnprotectData(without, TextBytes("salt")).hr, NTE_BAD_DATA);
  EXPECT_TRUE(UnprotectData(withSalt, TextBytes("salt")).ok());
}

TEST_F(Protect, DataOfAnotherKeyOrWithoutKeyIsRefused) {
  const auto mine = Protected("pw");
  {
    // Hides the fixture's key until the end of the block, after which the data can be read again.
    ScopedEnv other("QV_PROTECT_KEY_DIR", scratch_ / "other-user/keys");
    // Unprotecting never creates a key.
    auto r = UnprotectData(mine);
    EXPECT_EQ(r.hr, NTE_BAD_KEYSET) << r.message;
    EXPECT_FALSE(std::filesystem::exists(scratch_ / "other-user/keys/protect.key"));
    Protected("makes the other key");
    // Now a key exists but not the right one, so the error changes from NTE_BAD_KEYSET to
    // NTE_BAD_KEY.
    EXPECT_EQ(UnprotectData(mine).hr, NTE_BAD_KEY);
  }
  EXPECT_TRUE(UnprotectData(mine).ok());
}

TEST_F(Protect, KeyFileOpenToOthersOrDamagedIsRefused) {
  const auto data = Protected("pw");
  struct Case {
    mode_t mode;
    bool usable;
  };
  // Any permission for group or others makes the key unusable. 0400 is accepted, as reading needs
  // no write permission.
  for (Case c : {Case{0644, false}, Case{0640, false}, Case{0604, false}, Case{0660, false}, Case{0602, false},
                 Case{0400, true}, Case{0600, true}}) {
    ASSERT_EQ(::chmod(keyFile_.c_str(), c.mode), 0);
    auto r = UnprotectData(data);
    EXPECT_EQ(r.ok(), c.usable) << std::oct << c.mode;
    if (!c.usable) {
      EXPECT_EQ(r.hr, NTE_BAD_KEYSET);
      // The message has to name the mode that would be accepted.
      EXPECT_NE(r.message.find("0600"), std::string::npos) << r.message;
      // Nor is a refused key used to protect.
      EXPECT_EQ(ProtectData(TextBytes("x")).hr, NTE_BAD_KEYSET);
    }
  }
  // The loop ended with mode 0600, so the length is the only reason left to refuse the key.
  std::filesystem::resize_file(keyFile_, 10);
  EXPECT_EQ(UnprotectData(data).hr, NTE_BAD_KEYSET);
  EXPECT_EQ(ProtectData(TextBytes("x")).hr, NTE_BAD_KEYSET);  // a damaged key is never replaced
}

TEST_F(Protect, NotProtectedDataIsRefused) {
  // Without a key the answer would be NTE_BAD_KEYSET and say nothing about the data.
  Protected("creates the key");
  // The last input has 45 bytes, more than the 41 that protecting adds, so its size alone does not
  // rule it out.
  for (const std::string& data : {std::string(), std::string("plain text that is long enough to pass the size check"),
                                  std::string("QVPD\x02") + std::string(40, '\0')}) {
    auto r = UnprotectData(TextBytes(data));
    EXPECT_EQ(r.hr, NTE_BAD_DATA) << data;
  }
}

// Processes that protect at the same moment, with no key yet, all end up
// with one key: each can unprotect what the others protected.
TEST_F(Protect, ProcessesRacingToCreateTheKeyShareOne) {
  constexpr int kChildren = 6;
  std::vector<pid_t> children;
  // The test has protected nothing yet, so the children start without a key.
  for (int i = 0; i < kChildren; ++i) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      auto r = ProtectData(TextBytes("child " + std::to_string(i)));
      // The stream is a temporary that closes at the end of the statement, so the blob is written
      // before _exit. _exit runs no destructors, which keeps a child from removing the scratch
      // folder the others still use.
      std::ofstream(scratch_ / ("blob" + std::to_string(i)), std::ios::binary)
          .write(reinterpret_cast<const char*>(r.data.data()), static_cast<std::streamsize>(r.data.size()));
      ::_exit(r.ok() ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    // All children have to finish before their blobs are read.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int i = 0; i < kChildren; ++i) {
    std::ifstream in(scratch_ / ("blob" + std::to_string(i)), std::ios::binary);
    std::vector<std::uint8_t> blob((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The parent reads the key from the folder, so a child that had used a different one would
    // fail here.
    auto r = UnprotectData(blob);
    ASSERT_TRUE(r.ok()) << i << ": " << r.message;
    EXPECT_EQ(r.data, TextBytes("child " + std::to_string(i)));
  }
  // Only the key itself is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(keys_), {}), 1);
}

TEST(ProtectionKeyFolder, FollowsTheConfiguredPlaces) {
  struct Case {
    std::optional<std::string> keyDir, xdg, home;
    const char* expected;
  };
  // QV_PROTECT_KEY_DIR is taken as it stands, then comes XDG_CONFIG_HOME if absolute, then HOME.
  // Empty counts as not set, and with no place left the result is empty.
  const Case cases[] = {
      {"/k", "/x", "/h", "/k"},
      {std::nullopt, "/x", "/h", "/x/quorvane/keys"},
      {"", "", "/h", "/h/.config/quorvane/keys"},
      // A relative config home would move the key with the current folder,
      // leaving data protected elsewhere unreadable.
      {std::nullopt, "relative/x", "/h", "/h/.config/quorvane/keys"},
      {std::nullopt, "relative/x", std::nullopt, ""},
      {std::nullopt, std::nullopt, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    ScopedEnv keyDir("QV_PROTECT_KEY_DIR", c.keyDir);
    ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(qv::crypto::ProtectionKeyFolder(), c.expected);
  }
}

}  // namespace
