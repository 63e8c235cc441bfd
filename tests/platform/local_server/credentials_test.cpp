// Peers are taken for the same user only when their credentials say so.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/local_server/peer_credentials.h"

namespace qv::local_server::testing {
namespace {

TEST(PeerCredentials, OnlyTheSameUserIsAccepted) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  PeerCredentials kernel;
  ASSERT_TRUE(KernelPeerCredentials(pair[0], &kernel));
  // This process made both ends of the pair, so the kernel's record of the peer has to name this
  // very process and its effective user.
  EXPECT_EQ(kernel.uid, geteuid());
  EXPECT_EQ(kernel.pid, getpid());

  const struct {
    const char* what;
    CredentialSource source;
    bool accepted;
  } cases[] = {
      {"the kernel's record", KernelPeerCredentials, true},
      {"another user",
       [](int, PeerCredentials* out) {
         // Any uid other than the effective one will do; pid is left alone because acceptance is
         // expected to turn on the user.
         out->uid = geteuid() + 1;
         return true;
       },
       false},
      {"credentials that cannot be read", [](int, PeerCredentials*) { return false; }, false},
      {"no source at all", CredentialSource(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(PeerIsSameUser(pair[0], c.source), c.accepted);
  }
  // No socket stands behind -1, so the kernel has no peer to report and the read must fail.
  EXPECT_FALSE(KernelPeerCredentials(-1, &kernel));
  close(pair[0]);
  close(pair[1]);
}

}  // namespace
}  // namespace qv::local_server::testing
