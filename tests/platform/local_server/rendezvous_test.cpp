// The rendezvous folder is made private and refused when anyone else could
// reach into it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "platform/local_server/rendezvous.h"
#include "tests/platform/local_server/support/local_server_fixture.h"

namespace qv::local_server::testing {
namespace {

TEST(RendezvousFolder, IsMadePrivateUnderTheRuntimeFolder) {
  // XDG_RUNTIME_DIR has to be set for this test, since a std::string cannot be made from a null
  // pointer.
  EXPECT_EQ(RendezvousFolderPath(), std::string(getenv("XDG_RUNTIME_DIR")) + "/quorvane-com");
  const std::string folder = FreshPath("made");
  ASSERT_EQ(OpenRendezvousFolder(folder), S_OK);
  struct stat st {};
  ASSERT_EQ(lstat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, geteuid());
  EXPECT_EQ(OpenRendezvousFolder(folder), S_OK);  // found again as it was left
}

TEST(RendezvousFolder, IsRefusedWhenOthersCouldReachIn) {
  const struct {
    const char* what;
    // The folder cases call chmod after mkdir because the umask cuts the mode given to mkdir:
    // under 022, 0702 would become 0700, a private folder that is not refused. chmod sets the
    // exact bits.
    void (*prepare)(const std::string& path);
  } cases[] = {
      {"readable by the group", [](const std::string& p) { mkdir(p.c_str(), 0750); chmod(p.c_str(), 0750); }},
      {"open to everyone", [](const std::string& p) { mkdir(p.c_str(), 0777); chmod(p.c_str(), 0777); }},
      {"writable by others only", [](const std::string& p) { mkdir(p.c_str(), 0702); chmod(p.c_str(), 0702); }},
      {"owned by another user",
       [](const std::string& p) {
         mkdir(p.c_str(), 0700);
         // A group of -1 leaves the group unchanged, so only the owner differs from a folder that
         // would be accepted.
         ASSERT_EQ(chown(p.c_str(), geteuid() + 1, static_cast<gid_t>(-1)), 0);
       }},
      {"a link to a private folder",
       [](const std::string& p) {
         // The target is private and the caller's own, so the link itself is the sole ground for
         // refusal; a check that followed links would let it through.
         const std::string target = p + "-target";
         mkdir(target.c_str(), 0700);
         ASSERT_EQ(symlink(target.c_str(), p.c_str()), 0);
       }},
      {"a file", [](const std::string& p) { std::ofstream(p) << "x"; chmod(p.c_str(), 0600); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (std::string(c.what) == "owned by another user" && geteuid() != 0) continue;  // needs chown
    const std::string folder = FreshPath("refused");
    c.prepare(folder);
    EXPECT_EQ(OpenRendezvousFolder(folder), E_ACCESSDENIED);
  }
}

}  // namespace
}  // namespace qv::local_server::testing
