// qv_com_surrogate: the surrogate host program activation starts for a
// class whose registration asks for a surrogate, as
//   qv_com_surrogate {clsid} -Embedding
#include <string>
#include <vector>

#include "platform/local_server/host/surrogate.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv, argv + argc);
  return qv::local_server::RunSurrogate(arguments, {});
}
