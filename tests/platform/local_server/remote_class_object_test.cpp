// A local server's class object reached over a remoting connection: the
// locks a client takes on it are its own, and they go with the client.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>

#include "platform/com/class_factory.h"
#include "platform/com/object.h"
#include "platform/remoting/channel.h"

namespace qv::local_server::testing {
namespace {

class CCountingFactory : public CComObjectRootEx<CComMultiThreadModel>, public IClassFactory {
 public:
  QV_INTERFACE_MAP_BEGIN(CCountingFactory)
    QV_INTERFACE(IClassFactory)
  QV_INTERFACE_MAP_END()

  HRESULT CreateInstance(IUnknown*, REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOTIMPL;
  }
  HRESULT LockServer(BOOL lock) override {
    locks += lock ? 1 : -1;
    return S_OK;
  }
  std::atomic<int> locks{0};
};

TEST(RemoteClassObject, AClientUnlocksOnlyWhatItLockedAndItsLocksGoWithIt) {
  CComObject<CCountingFactory>* factory = nullptr;
  CComObject<CCountingFactory>::CreateInstance(&factory);
  CComPtr<IUnknown> root(static_cast<IClassFactory*>(factory));
  factory->locks = 5;  // other clients' locks, which this one must not take away

  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  auto server = remoting::Channel::Create(fds[0], root.get());
  IClassFactory* remote = nullptr;
  ASSERT_EQ(remoting::ConnectRoot(fds[1], IID_IClassFactory, reinterpret_cast<void**>(&remote)), S_OK);

  EXPECT_EQ(remote->LockServer(TRUE), S_OK);
  EXPECT_EQ(remote->LockServer(TRUE), S_OK);
  EXPECT_EQ(factory->locks, 7);
  EXPECT_EQ(remote->LockServer(FALSE), S_OK);
  EXPECT_EQ(factory->locks, 6);
  EXPECT_EQ(remote->LockServer(FALSE), S_OK);
  EXPECT_EQ(remote->LockServer(FALSE), E_UNEXPECTED);
  EXPECT_EQ(factory->locks, 5);

  // A client that goes holding a lock (as one that dies does) leaves none.
  EXPECT_EQ(remote->LockServer(TRUE), S_OK);
  EXPECT_EQ(factory->locks, 6);
  remote->Release();
  server->WaitForPeer();
  EXPECT_EQ(factory->locks, 5);
  server->Close();
}

}  // namespace
}  // namespace qv::local_server::testing
