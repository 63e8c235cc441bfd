// The other process of the process tests, started fresh (fork and exec) on
// the socket it is given:
//   remoting_test_peer serve <socket fd> <signal fd>
//     serves a service until the client goes; writes 'p' to the signal fd
//     whenever a call enters Park (which then waits for ever);
//   remoting_test_peer hold <socket fd> <signal fd>
//     imports the service, takes two counters, writes 'r' and waits to be
//     killed holding them.
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/remoting/channel.h"
#include "tests/platform/remoting/service_object.h"

using namespace qv::remoting;
using namespace qv::remoting::testing;

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const int fd = std::atoi(argv[2]);
  const int signal_fd = std::atoi(argv[3]);
  if (std::strcmp(argv[1], "serve") == 0) {
    CComObject<CService>* object = nullptr;
    IRemoteService* service = CService::Make(&object);
    object->on_parked = [signal_fd] {
      const char c = 'p';
      (void)!::write(signal_fd, &c, 1);
    };
    ServeConnection(fd, service);
    service->Release();
    return 0;
  }
  if (std::strcmp(argv[1], "hold") == 0) {
    auto client = Channel::Create(fd);
    CComPtr<IRemoteService> service;
    if (FAILED(client->ImportRoot(IID_IRemoteService, reinterpret_cast<void**>(&service)))) return 1;
    CComPtr<IRemoteCounter> counters[2];
    for (auto& c : counters)
      if (FAILED(service->NewCounter(1, &c))) return 1;
    const char c = 'r';
    (void)!::write(signal_fd, &c, 1);
    for (;;) ::pause();
  }
  return 2;
}
