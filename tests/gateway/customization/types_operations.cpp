/*
 * Answers three yes/no or counting questions from maps that a test fills beforehand, and logs each
 * question asked. Answer does the work under the lock and reports failure by throwing; Serve
 * registers one gateway handler per operation and turns those exceptions into error replies. What
 * a test has not set gets a permissive default: removable, or a count of zero.
 */
#include "tests/gateway/customization/types_operations.h"

#include <stdexcept>

#include "client/core/records/frec.h"

namespace qv::gateway {
namespace {

// The sum is 0x800403EA. Going through int first makes it negative, so the widened value is
// -2147220502 and not 2147746794.
constexpr long long kBadRequest = static_cast<long long>(static_cast<int>(0x80040000u + 1002));

// Eighteen characters at most, sign included, keep the value within a long long without an
// overflow check. "-12" starts at index 1, builds 12 and returns -12; a lone "-" is refused.
long long Number(const CBstr& text) {
  const std::u16string digits = text.Str();
  if (digits.empty() || digits.size() > 18) throw std::runtime_error("not a number");
  long long value = 0;
  std::size_t i = digits[0] == u'-' ? 1 : 0;
  if (i == digits.size()) throw std::runtime_error("not a number");
  for (; i < digits.size(); ++i) {
    if (digits[i] < u'0' || digits[i] > u'9') throw std::runtime_error("not a number");
    value = value * 10 + (digits[i] - u'0');
  }
  return digits[0] == u'-' ? -value : value;
}

std::u16string Decimal(long long value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

}  // namespace

void TypesOperations::RefuseRemoval(long long type, const std::u16string& cause) {
  const std::lock_guard guard(lock_);
  refused_[type] = cause;
}

void TypesOperations::SetCoveredRequirements(long long type, long long count) {
  const std::lock_guard guard(lock_);
  covered_[type] = count;
}

void TypesOperations::SetTemplateRemovable(long long id, bool removable) {
  const std::lock_guard guard(lock_);
  removableTemplates_[id] = removable;
}

// Only one failure is held: a second call before the next question replaces the first.
void TypesOperations::FailNext(long long code, const std::u16string& description) {
  const std::lock_guard guard(lock_);
  failNext_ = true;
  failure_ = ServedError{code, description};
}

std::vector<std::u16string> TypesOperations::Asked() const {
  const std::lock_guard guard(lock_);
  return asked_;
}

std::u16string TypesOperations::Answer(const std::u16string& operation, const std::u16string& request) {
  const std::lock_guard guard(lock_);
  // Logged before anything can throw, so Asked also lists questions that failed or could not be
  // read.
  asked_.push_back(operation + u" " + request);
  // The flag is cleared as it is read, so exactly one question fails, whatever its operation and
  // before its text is parsed.
  if (std::exchange(failNext_, false)) throw failure_;
  CFrec asked{CBstr(request)};
  if (asked.ReadRecord() != 1) throw std::runtime_error("no request record");
  CFrec answer;
  if (operation == u"ValidateRemoveType") {
    if (!asked.Exists(u"Req")) throw std::runtime_error("not a requirement type");
    const auto refused = refused_.find(Number(asked.Get(u"Req")));
    if (refused == refused_.end()) {
      answer.Add(u"REMOVABLE", u"Y");
    } else {
      answer.Add(u"REMOVABLE", u"N");
      answer.Add(u"CAUSE", refused->second);
    }
  } else if (operation == u"ValidateHasDirectCoverage") {
    const auto covered = covered_.find(Number(asked.Get(u"TPR_TYPE_ID")));
    answer.Add(u"NUM_OF_REQS", Decimal(covered == covered_.end() ? 0 : covered->second));
  } else if (operation == u"IsRemovableReportProjectTemplate") {
    const auto removable = removableTemplates_.find(Number(asked.Get(u"ID")));
    // The test for end comes first and short-circuits, so a template nobody mentioned is removable
    // and the end iterator is not dereferenced.
    answer.Add(u"REMOVABLE", removable == removableTemplates_.end() || removable->second ? u"Y" : u"N");
  } else {
    throw std::runtime_error("not a types operation");
  }
  return answer.WriteText().Str();
}

void TypesOperations::Serve(Gateway& gateway) {
  for (const char16_t* operation :
       {u"ValidateRemoveType", u"ValidateHasDirectCoverage", u"IsRemovableReportProjectTemplate"}) {
    const std::u16string name(operation);
    // The handler keeps this object's address, so the object must outlive the gateway's use of it.
    // The name is captured by value because the loop variable is gone by then.
    gateway.Handle(name, [this, name](const GatewayRequest& request) -> Reply {
      try {
        if (!request.call) throw std::runtime_error("no call");
        // The qualified name is needed: inside this class a plain Answer means the member
        // function, which the inner call uses.
        return gateway::Answer().Text(Answer(name, request.call->TextInput(0)));
      } catch (const ServedError& error) {
        return gateway::Answer::Error(error.code, error.description);
      } catch (const std::exception&) {
        return gateway::Answer::Error(kBadRequest, u"The request cannot be served.");
      }
    });
  }
}

}  // namespace qv::gateway
