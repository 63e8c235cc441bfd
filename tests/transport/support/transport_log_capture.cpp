/*
 * Opens the shared transport log into this object's folder on construction, closes its mask on
 * destruction, and joins the files found there on request.
 */
#include "tests/transport/support/transport_log_capture.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "shared/log/transport_log.h"

namespace qv::transport::testing {

TransportLogCapture::TransportLogCapture() {
  shared::TQvLoger& log = shared::TransportLog();
  log.SetOutputFormat("TEXT");
  log.SetPath(folder_.path());
  // Set last, so that format and folder are in place before the mask opens.
  log.SetMask("ALL");
}

TransportLogCapture::~TransportLogCapture() { shared::TransportLog().SetMask("NONE"); }

std::string TransportLogCapture::Text() const {
  std::string all;
  for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) {
    std::ifstream file(entry.path(), std::ios::binary);
    all.append(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  return all;
}

}  // namespace qv::transport::testing
