#pragma once
// The current run to which the host adds steps, and the page of new steps
// not yet on the server: steps go in pages of 30 with one post per page
// (the run's step list), instead of one request per step.
//
// Step n (from 1, counted by StepCount) lies in page (n - 1) div 30 at
// position (n - 1) mod 30 + 1. A page is posted when it is full and the
// next step comes, when a step for another run comes, and on demand
// (Flush). A post that fails keeps the page: the failure is raised, so
// the export that caused it answers 2 with the server's message, and the
// next flush posts the same steps again. Nothing is lost without a word.
//
// Used from the host's thread (the run exports); not locked.
#include <string>
#include <string_view>
#include <utility>

#include "flatapi/late_binding/variant_value.h"

namespace qv::flatapi {

inline constexpr long kStepPageSize = 30;

struct NewStep {
  std::string name;
  // -1: none given (the server's time, or the local clock before 750).
  DATE executionTime = -1;
  long creationMode = -50;
  long lineNumber = 0;
  std::string path;
  std::string description;
  std::string status;
};

class Tcurr_run {
 public:
  // The process's one current run: made at load, dropped by cache clearing.
  static Tcurr_run& Instance();

  // Adds a step to `run` (an automation object): the new StepCount, or -1
  // when `run` is not an object. A different run than the current one
  // flushes the page first and counts again from 1. A flush that fails
  // raises and adds nothing.
  long AddStep(const Variant& run, const NewStep& step);
  // Posts the page, if one is open, and empties it; a failed post raises
  // and keeps the page.
  void Flush();
  // First and last step number of the page that holds the last step.
  std::pair<long, long> StepPage() const;
  // Step n's field, when n's position lies in the open page; failures are
  // swallowed (a read then gives an empty text).
  void SetStepField(long n, std::u16string_view field, const Variant& value);
  std::string GetStepField(long n, std::u16string_view field);
  // Whether the open page holds step n (n in the page and the page's list
  // that long); false when no page is open.
  bool PageHolds(long n);
  // The current run's ID, -1 when there is none (or it cannot be read).
  long RunId();
  // The current run's "RN_TEST_INSTANCE", -1 when there is none.
  long RunTestInstance();

  const Variant& Run() const { return run_; }
  long StepCount() const { return step_count_; }
  bool PageOpen() const { return steps_.IsObject(); }

  // Cache clearing: flushes (raising when that fails, the page kept) and
  // forgets the run.
  void Release();
  // Unload: forgets the run and the page without posting.
  void Discard();

 private:
  void OpenPage();
  void SetExecutionTime(IDispatch* step, DATE given);

  Variant steps_;
  Variant run_;
  long step_count_ = 0;
};

}  // namespace qv::flatapi
