/*
 * Collects a run's new steps in an automation list and sends them to the server a page at a time.
 * AddStep decides from the run's ID and the list's length whether to go on with the open page,
 * post it and open the next, or change runs; it then fills a new step entity and appends it. The
 * field accessors turn a step number into a position in the open list. They, Flush and StepPage
 * share steps_, run_ and step_count_, so an empty steps_ means that no page is open, even while a
 * run is still held.
 */
#include "flatapi/run_book/current_run.h"

#include "flatapi/call_log/call_log.h"
#include "flatapi/late_binding/late_call.h"
#include "flatapi/state/process_state.h"
#include "platform/automation/oledate.h"
#include "platform/system/local_time.h"
#include "platform/text/utf.h"
#include "shared/text/string_routines.h"

namespace qv::flatapi {
namespace {

// VariantInit leaves VT_EMPTY, so the type is set to VT_NULL by hand: AddItem is handed an
// explicit null, not an empty variant.
Variant Null() {
  VARIANT raw;
  VariantInit(&raw);
  raw.vt = VT_NULL;
  return Variant::Adopt(raw);
}

Variant Date(DATE value) {
  VARIANT raw;
  VariantInit(&raw);
  raw.vt = VT_DATE;
  raw.date = value;
  return Variant::Adopt(raw);
}

// The field name travels as the index argument of the parameterised property "Field", and the
// value as what is put.
void PutField(IDispatch* entity, const char* field, const Variant& value) {
  PutProperty(entity, u"Field", value, {Variant::Text(field)});
}

// The step's position in its page, from 1.
long PagePosition(long n) { return (n - 1) % kStepPageSize + 1; }

}  // namespace

Tcurr_run& Tcurr_run::Instance() {
  static Tcurr_run current;
  return current;
}

// The list comes from run_'s own step factory, so run_ must be set before this is called.
void Tcurr_run::OpenPage() {
  const Variant factory = GetObjectProperty(run_.AsObject(), u"StepFactory");
  steps_ = CallMethod(factory.AsObject(), u"NewList", {Variant::Text("[empty]")});
}

// The run is compared by ID, not by object, so a second automation object for the same run goes on
// with the open page, and run_ stays the object that came first.
long Tcurr_run::AddStep(const Variant& run, const NewStep& step) {
  if (!run.IsObject() || !run.AsObject()) return -1;
  const bool same = run_.IsObject() && run_.AsObject() &&
                    GetProperty(run_.AsObject(), u"ID").AsInt() == GetProperty(run.AsObject(), u"ID").AsInt();
  if (same) {
    if (!steps_.IsObject()) {
      OpenPage();
      // After a Flush on demand the new list is empty, so the count restarts with it. Were it to
      // go on at 6 after five posted steps, step 6 would be looked for at position 6 of a list
      // that holds one item.
      step_count_ = 0;
    } else if (GetProperty(steps_.AsObject(), u"Count").AsInt() >= kStepPageSize) {
      // The count is kept here: step 31 becomes position 1 of the new page. A failed post leaves
      // by exception before OpenPage, so the full page is not replaced.
      Flush();
      OpenPage();
    }
  } else {
    // The old run's page is posted while run_ still names that run; if the post raises, run, page
    // and count are all unchanged.
    Flush();
    run_ = run;
    OpenPage();
    step_count_ = 0;
  }
  const Variant factory = GetObjectProperty(run_.AsObject(), u"StepFactory");
  const Variant added = CallMethod(factory.AsObject(), u"AddItem", {Null()});
  IDispatch* entity = added.AsObject();
  PutField(entity, "ST_STEP_NAME", Variant::Text(step.name));
  PutField(entity, "ST_STATUS", Variant::Text(step.status));
  PutField(entity, "ST_DESCRIPTION", Variant::Text(step.description));
  PutField(entity, "ST_PATH", Variant::Text(step.path));
  PutField(entity, "ST_LINE_NO", Variant::Int(step.lineNumber));
  SetExecutionTime(entity, step.executionTime);
  // The default of -50 lies below this limit, so a step without a creation mode leaves the
  // property alone.
  if (step.creationMode >= -49) PutProperty(entity, u"CreationMode", Variant::Int(step.creationMode));
  CallMethod(steps_.AsObject(), u"Add", {added});
  // Counted after Add has returned, so a step that raised on the way takes no number.
  return ++step_count_;
}

// Takes the step's time from the caller, the server or the local clock, and writes it in the form
// the server version expects. With no held connection, or on a standard exception, the step goes
// on without it.
void Tcurr_run::SetExecutionTime(IDispatch* step, DATE given) {
  ProcessState& state = ProcessState::Instance();
  const CComPtr<IDispatch> connection = state.HeldConnection();
  if (!connection) return;
  try {
    const int version = state.ServerVersion();
    DATE moment = given;
    if (given == -1) {
      if (version >= 750) {
        VARIANT raw;
        VariantInit(&raw);
        const Variant time = GetProperty(connection.get(), u"ServerTime");
        // raw.date is read after a successful conversion only; otherwise the step keeps its time
        // fields as they were.
        if (VariantChangeType(&raw, &time.Raw(), 0, VT_DATE) != S_OK) return;
        moment = raw.date;
      } else {
        SYSTEMTIME now{};
        GetLocalTime(&now);
        SystemTimeToVariantTime(&now, &moment);
      }
    }
    const std::string date = qv::shared::DateToMDY(moment);
    const std::string time = qv::shared::TimeToHMS(moment);
    // Below 750 the two fields take separate texts; from 750 on both take the same full date
    // value, and the texts serve the log line.
    if (version < 750) {
      PutField(step, "ST_EXECUTION_DATE", Variant::Text(date));
      PutField(step, "ST_EXECUTION_TIME", Variant::Text(time));
    } else {
      PutField(step, "ST_EXECUTION_DATE", Date(moment));
      PutField(step, "ST_EXECUTION_TIME", Date(moment));
      CallLog().Log("Tcurr_run.add_step: setting Step Date = " + date + "; Time = " + time);
    }
  } catch (const std::exception&) {
    // A step without its time is still the host's step.
  }
}

// Posts the open list and lets go of it, leaving run_ and step_count_ alone, so StepPage still
// answers for the last step afterwards while PageHolds says false.
void Tcurr_run::Flush() {
  if (!steps_.IsObject() || !steps_.AsObject()) {
    steps_ = Variant();
    return;
  }
  // A failed post raises here and keeps the page for the next flush.
  CallMethod(steps_.AsObject(), u"Post");
  steps_ = Variant();
}

// Worked from the count alone, without asking the list: 30 steps give 29 / 30 * 30 + 1 = 1, so 1
// to 30, and 31 steps give 31 to 60.
std::pair<long, long> Tcurr_run::StepPage() const {
  // Division truncates towards zero: with no step yet the page is the first.
  const long first = (step_count_ - 1) / kStepPageSize * kStepPageSize + 1;
  return {first, first + kStepPageSize - 1};
}

void Tcurr_run::SetStepField(long n, std::u16string_view field, const Variant& value) {
  try {
    if (!steps_.IsObject() || !steps_.AsObject() || n < 1) return;
    // Just the position is used from here on, so 31 addresses item 1 of whichever page is open;
    // PageHolds is the method that also tells whether n belongs to that page.
    const long position = PagePosition(n);
    if (position > GetProperty(steps_.AsObject(), u"Count").AsInt()) return;
    const Variant item = GetObjectProperty(steps_.AsObject(), u"Item", {Variant::Int(position)});
    PutProperty(item.AsObject(), u"Field", value, {Variant::Text(qv::text::Utf16ToUtf8(field))});
  } catch (const std::exception&) {
    // The export checked the step; a field the step refuses is not the host's failure.
  }
}

std::string Tcurr_run::GetStepField(long n, std::u16string_view field) {
  try {
    if (!steps_.IsObject() || !steps_.AsObject() || n < 1) return {};
    const long position = PagePosition(n);
    if (position > GetProperty(steps_.AsObject(), u"Count").AsInt()) return {};
    const Variant item = GetObjectProperty(steps_.AsObject(), u"Item", {Variant::Int(position)});
    return GetProperty(item.AsObject(), u"Field", {Variant::Text(qv::text::Utf16ToUtf8(field))}).AsText();
  } catch (const std::exception&) {
    return {};
  }
}

// With 33 steps added the page is 31 to 60 and the list holds three: step 33 is at position 3 and
// held, step 35 would be at position 5 and is not. Unlike the field accessors, this lets a failed
// read of Count raise.
bool Tcurr_run::PageHolds(long n) {
  if (!steps_.IsObject() || !steps_.AsObject() || n < 1) return false;
  const auto [first, last] = StepPage();
  if (n < first || n > last) return false;
  return PagePosition(n) <= GetProperty(steps_.AsObject(), u"Count").AsInt();
}

long Tcurr_run::RunId() {
  try {
    if (!run_.IsObject() || !run_.AsObject()) return -1;
    return GetProperty(run_.AsObject(), u"ID").AsInt();
  } catch (const std::exception&) {
    return -1;
  }
}

long Tcurr_run::RunTestInstance() {
  try {
    if (!run_.IsObject() || !run_.AsObject()) return -1;
    return GetProperty(run_.AsObject(), u"Field", {Variant::Text("RN_TEST_INSTANCE")}).AsInt();
  } catch (const std::exception&) {
    return -1;
  }
}

void Tcurr_run::Release() {
  // Comes first because it can raise: run_ and the count are then still there for another try.
  Flush();
  run_ = Variant();
  step_count_ = 0;
}

void Tcurr_run::Discard() {
  steps_ = Variant();
  run_ = Variant();
  step_count_ = 0;
}

}  // namespace qv::flatapi
