/*
 * Plays the server's part in a customization commit. The request is logged, checked against a
 * pending made failure and read as one record of section names with change texts. Each section's
 * applier then turns its changes into new DATA, which goes into the shared CustomizationServer, so
 * later data requests see it. CommitLists takes the same first steps but only answers a diff. The
 * appliers, the differ, the logs and the pending failure share lock_.
 */
#include "tests/gateway/customization/commit_server.h"

#include <stdexcept>
#include <string>

#include "client/core/records/frec.h"
#include "client/entities/customization/section_data.h"

namespace qv::gateway {
namespace {

std::u16string Decimal(long long value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

// Runs a handler's answer, turning a made failure into an error reply.
template <class Fn>
Reply Answered(const GatewayRequest& request, Fn answer) {
  if (!request.call) return gateway::Answer::Error(static_cast<long long>(static_cast<int>(0x80040000u + 5000)), u"No call.");
  try {
    return gateway::Answer().Text(answer(request.call->TextInput(0)));
  } catch (const CommitFailure& failure) {
    // Only CommitFailure becomes an error reply here; other exceptions pass on to the caller.
    return gateway::Answer::Error(failure.code, failure.description);
  }
}

}  // namespace

void CustomizationCommitServer::Serve(Gateway& gateway) {
  gateway.Handle(u"SetProjectCustomizationData", [this](const GatewayRequest& request) -> Reply {
    return Answered(request, [this](const std::u16string& text) { return Commit(text); });
  });
  gateway.Handle(u"SetProjectCustomizationListsData", [this](const GatewayRequest& request) -> Reply {
    return Answered(request, [this](const std::u16string& text) { return CommitLists(text); });
  });
}

void CustomizationCommitServer::SetApplier(const std::u16string& section, Applier applier) {
  const std::lock_guard guard(lock_);
  appliers_[section] = std::move(applier);
}

void CustomizationCommitServer::SetListsDiffer(ListsDiffer differ) {
  const std::lock_guard guard(lock_);
  listsDiffer_ = std::move(differ);
}

void CustomizationCommitServer::FailNext(long long code, std::u16string description) {
  const std::lock_guard guard(lock_);
  failNext_ = CommitFailure{code, std::move(description)};
}

// Both callers already hold lock_, which is not recursive, so this must not lock it again. The
// failure is cleared before the throw, so it strikes one call only, whichever of Commit and
// CommitLists comes first.
void CustomizationCommitServer::ThrowIfFailing() {
  if (!failNext_) return;
  const CommitFailure failure = *failNext_;
  failNext_.reset();
  throw failure;
}

std::u16string CustomizationCommitServer::Commit(const std::u16string& request) {
  std::map<std::u16string, Applier> appliers;
  {
    const std::lock_guard guard(lock_);
    // Logged before a made failure can throw, so Commits also lists requests that failed.
    commits_.push_back(request);
    ThrowIfFailing();
    // Copied so that the appliers run without lock_ held.
    appliers = appliers_;
  }
  CFrec asked{CBstr(request)};
  if (asked.ReadRecord() != 1) throw CommitFailure{static_cast<int>(0x80040000u + 5000), u"No commit record."};
  const long long version = sections_.Version() + 1;
  sections_.SetVersion(version);
  CFrec answer;
  for (int i = 0; i < asked.GetCount(); ++i) {
    const std::u16string name = asked.GetNameAt(i).Str();
    const auto applier = appliers.find(name);
    // A section without an applier is neither stored nor answered, though the version has moved
    // on. Names must match exactly, case included.
    if (applier == appliers.end()) continue;
    // The version makes the digest differ from the last one: starting from version 1, a first
    // commit of Fields stores it under Fields@2.
    const std::u16string digest = name + u"@" + Decimal(version);
    const std::u16string data = applier->second(asked.GetValueAt(i).Str());
    sections_.SetSection(name, digest, data);
    answer.Add(name, qv::customization::WriteSectionText(CBstr(digest), CBstr(data)));
  }
  answer.Add(u"VERSION", Decimal(version));
  return answer.WriteText().Str();
}

std::u16string CustomizationCommitServer::CommitLists(const std::u16string& request) {
  ListsDiffer differ;
  {
    const std::lock_guard guard(lock_);
    listsCommits_.push_back(request);
    ThrowIfFailing();
    differ = listsDiffer_;
  }
  CFrec asked{CBstr(request)};
  if (asked.ReadRecord() != 1) throw CommitFailure{static_cast<int>(0x80040000u + 5000), u"No commit record."};
  CFrec answer;
  // Calling an empty std::function throws std::bad_function_call, so without a differ the answer
  // carries an empty Lists.
  answer.Add(u"Lists", differ ? differ(asked.Get(u"Lists").Str()) : std::u16string());
  return answer.WriteText().Str();
}

std::vector<std::u16string> CustomizationCommitServer::Commits() const {
  const std::lock_guard guard(lock_);
  return commits_;
}

std::vector<std::u16string> CustomizationCommitServer::ListsCommits() const {
  const std::lock_guard guard(lock_);
  return listsCommits_;
}

}  // namespace qv::gateway
