#pragma once
// Switches the transport's debug log on into a folder of the test's own
// for its lifetime, and reads back everything written there, so a test
// can check what reached the log (and what must not).
#include <string>

#include "tests/shared/temp_folder.h"

namespace qv::transport::testing {

class TransportLogCapture {
 public:
  TransportLogCapture();
  ~TransportLogCapture();
  TransportLogCapture(const TransportLogCapture&) = delete;
  TransportLogCapture& operator=(const TransportLogCapture&) = delete;

  // Every log file's text, concatenated.
  std::string Text() const;

 private:
  TempFolder folder_;
};

}  // namespace qv::transport::testing
