#pragma once
// The server's side of a project's customization: each section's text
// kept with its digest, and the customization version. A data request
// names sections with the digests the client holds; the answer carries
// the text of every named section whose digest differs (a "Users" entry
// of LOAD_LOGGED_IN_USER gets the users text too), and VERSION.
//
// The same object answers in process (Answer, for tests that drive the
// client's load machinery with a server of their own) and through the
// gateway (Serve). Tests may hold the requests that name a section until
// they let them go, and may make the next data request fail.
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "client/core/text/cbstr.h"
#include "tests/gateway/lib/gateway.h"

namespace qv::gateway {

class CustomizationServer {
 public:
  CustomizationServer() = default;
  // Lets every held request go.
  ~CustomizationServer();
  CustomizationServer(const CustomizationServer&) = delete;
  CustomizationServer& operator=(const CustomizationServer&) = delete;

  // Installs the handlers of GetProjectCustomizationData,
  // GetProjectCustomizationVersion and IncrementProjectCustomizationVersion.
  void Serve(Gateway& gateway);

  // A section's text (DIGEST and DATA) under its digest.
  void SetSection(const std::u16string& name, const std::u16string& digest, const std::u16string& data);
  void SetVersion(long long version);
  long long Version() const;

  // The answer to a data request; throws std::runtime_error for a failure
  // made with FailNextData.
  std::u16string Answer(const std::u16string& request);
  void FailNextData();
  // Requests naming the section wait until ReleaseHeld (or the end).
  void HoldRequestsNaming(const std::u16string& section);
  void ReleaseHeld();
  // True once a request naming the held section is waiting (real time,
  // at most `limit`).
  bool AwaitHeld(std::chrono::milliseconds limit = std::chrono::seconds(10));

  // The data requests as received, in order.
  std::vector<std::u16string> Requests() const;
  // The sections whose text the answers carried, per request.
  std::vector<std::vector<std::u16string>> SentSections() const;
  // The characters of all data answers.
  std::size_t AnswerChars() const;

 private:
  struct Section {
    std::u16string digest;
    std::u16string text;
  };
  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::map<std::u16string, Section> sections_;
  long long version_ = 1;
  bool failNext_ = false;
  std::u16string held_;
  int waiting_ = 0;
  bool released_ = false;
  std::vector<std::u16string> requests_;
  std::vector<std::vector<std::u16string>> sent_;
  std::size_t answerChars_ = 0;
};

}  // namespace qv::gateway
