// The surrogate host as the tests run it: the host's own run over the
// stand-in transport.
#include "platform/local_server/host/surrogate.h"
#include "tests/platform/local_server/support/fake_transport.h"
#include "tests/platform/local_server/support/start_log.h"

int main(int argc, char** argv) {
  qv::local_server::testing::FakeTransport transport;
  const std::vector<std::string> arguments(argv, argv + argc);
  if (const char* log = getenv("QV_TEST_SURROGATE_LOG")) qv::local_server::testing::NoteInLog(log, "start");
  const int result = qv::local_server::RunSurrogate(arguments, {.transport = &transport});
  if (const char* log = getenv("QV_TEST_SURROGATE_LOG")) qv::local_server::testing::NoteInLog(log, "end");
  return result;
}
