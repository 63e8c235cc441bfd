/*
 * Keeps section texts by name with their digests and answers data requests with those the client
 * does not hold yet. Serve routes gateway calls to the same Answer that tests call directly, so
 * both share one state and one log. A request can be parked on changed_ part way through Answer,
 * which lets a test change sections or the version while it is in flight. All state is guarded by
 * lock_.
 */
#include "tests/gateway/customization/customization_server.h"

#include <stdexcept>
#include <string>

#include "client/core/records/frec.h"
#include "client/entities/customization/section_data.h"
#include "platform/text/case.h"

namespace qv::gateway {
namespace {

// The step through int makes the code negative, as a signed HRESULT is: 0x80040000 + 1002 becomes
// -2147220502. Widened straight from unsigned it would be 2147746794.
constexpr long long kServerError = static_cast<long long>(static_cast<int>(0x80040000u + 1002));

std::u16string Decimal(long long value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

}  // namespace

CustomizationServer::~CustomizationServer() { ReleaseHeld(); }

void CustomizationServer::Serve(Gateway& gateway) {
  gateway.Handle(u"GetProjectCustomizationData", [this](const GatewayRequest& request) -> Reply {
    try {
      if (!request.call) throw std::runtime_error("no call");
      return gateway::Answer().Text(Answer(request.call->TextInput(0)));
    } catch (const std::exception&) {
      return gateway::Answer::Error(kServerError, u"The customization cannot be read.");
    }
  });
  gateway.Handle(u"GetProjectCustomizationVersion", [this](const GatewayRequest&) -> Reply {
    return gateway::Answer().Text(Decimal(Version()));
  });
  gateway.Handle(u"IncrementProjectCustomizationVersion", [this](const GatewayRequest&) -> Reply {
    {
      const std::lock_guard guard(lock_);
      ++version_;
    }
    return gateway::Answer().Text(u"");
  });
}

void CustomizationServer::SetSection(const std::u16string& name, const std::u16string& digest,
                                     const std::u16string& data) {
  const std::lock_guard guard(lock_);
  // The digest is kept beside the finished text, so Answer can compare it without parsing the
  // text.
  sections_[name] = Section{digest, qv::customization::WriteSectionText(CBstr(digest), CBstr(data)).Str()};
}

void CustomizationServer::SetVersion(long long version) {
  const std::lock_guard guard(lock_);
  version_ = version;
}

long long CustomizationServer::Version() const {
  const std::lock_guard guard(lock_);
  return version_;
}

std::u16string CustomizationServer::Answer(const std::u16string& request) {
  std::unique_lock guard(lock_);
  requests_.push_back(request);
  CFrec asked{CBstr(request)};
  if (asked.ReadRecord() != 1) throw std::runtime_error("no request record");
  bool hold = false;
  for (int i = 0; i < asked.GetCount(); ++i) {
    if (!held_.empty() && qv::text::CompareNoCase(asked.GetNameAt(i).View(), held_) == 0) hold = true;
  }
  if (hold) {
    ++waiting_;
    changed_.notify_all();
    // The wait gives up lock_, so other calls go on meanwhile. What follows reads the state as it
    // is after the release: sections, version and failNext_ set during the hold all count for this
    // request.
    changed_.wait(guard, [&] { return released_; });
    --waiting_;
  }
  if (std::exchange(failNext_, false)) throw std::runtime_error("failure made by the test");
  CFrec answer;
  std::vector<std::u16string> sent;
  for (int i = 0; i < asked.GetCount(); ++i) {
    const std::u16string name = asked.GetNameAt(i).Str();
    const auto section = sections_.find(name);
    if (section == sections_.end()) continue;
    // The client already holds this text. A differing digest, older or newer, gets the full text.
    if (asked.GetValueAt(i).Str() == section->second.digest) continue;
    answer.Add(name, section->second.text);
    sent.push_back(name);
  }
  answer.Add(u"VERSION", Decimal(version_));
  // Reached only by requests that succeed, while requests_ also has the failed ones, so after a
  // failure the two logs no longer match index by index.
  sent_.push_back(std::move(sent));
  std::u16string text = answer.WriteText().Str();
  answerChars_ += text.size();
  return text;
}

void CustomizationServer::FailNextData() {
  const std::lock_guard guard(lock_);
  failNext_ = true;
}

void CustomizationServer::HoldRequestsNaming(const std::u16string& section) {
  const std::lock_guard guard(lock_);
  held_ = section;
  // Without this reset, an earlier ReleaseHeld would let the new requests straight through.
  released_ = false;
}

void CustomizationServer::ReleaseHeld() {
  const std::lock_guard guard(lock_);
  released_ = true;
  // With no name held, later requests do not stop at all; released_ frees those already waiting.
  held_.clear();
  changed_.notify_all();
}

bool CustomizationServer::AwaitHeld(std::chrono::milliseconds limit) {
  std::unique_lock guard(lock_);
  return changed_.wait_for(guard, limit, [&] { return waiting_ > 0; });
}

std::vector<std::u16string> CustomizationServer::Requests() const {
  const std::lock_guard guard(lock_);
  return requests_;
}

std::vector<std::vector<std::u16string>> CustomizationServer::SentSections() const {
  const std::lock_guard guard(lock_);
  return sent_;
}

std::size_t CustomizationServer::AnswerChars() const {
  const std::lock_guard guard(lock_);
  return answerChars_;
}

}  // namespace qv::gateway
