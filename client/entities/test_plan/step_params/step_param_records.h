#pragma once
// The records the step-parameter collection exchanges with the server: the
// fetch of an owner's parameter data, the post of changed values and the
// removal of cleared ones, all on the step-parameter table STEP_PARAMS.
#include <string>
#include <vector>

#include "client/core/text/cbstr.h"
#include "client/entities/test_plan/step_params/param_parser.h"
#include "platform/automation/types.h"

namespace qv::test_plan {

// The owner kinds: the entity type ids of their tables.
inline constexpr LONG kDesignStepKind = 4;
inline constexpr LONG kRunKind = 8;
inline constexpr LONG kRunStepKind = 9;
inline constexpr LONG kTestKind = 10;
inline constexpr LONG kTestInstanceKind = 12;

// Whose values a collection holds: the test, the owner itself (-1 for a
// test's own collection) and a further id (the test instance of a run's
// collections, else -1).
struct StepParamOwner {
  LONG kind = kDesignStepKind;
  LONG key1 = -1;
  LONG key2 = -1;
  LONG key3 = -1;
};

// DESSTEPS, RUN, STEP, TEST or TESTCYCL; empty for another kind.
std::u16string OwnerTableOf(LONG kind);
// Runs and run steps keep their posts for the run to send.
bool KeepsPostsForRun(LONG kind);

// The fetch request; versioned adds VERSION_NUMBER.
CBstr StepParamsFetchRequest(const StepParamOwner& owner, bool versioned, LONG version);

// What a save sends: one post record per changed entry with a value, the
// ids of changed entries that lost a stored value.
struct StepParamChanges {
  CBstr postText;
  std::vector<LONG> clearedIds;
};
StepParamChanges CollectChanges(const StepParamOwner& owner, const std::vector<ParamEntry>& entries);
CBstr StepParamsDeleteRequest(const StepParamOwner& owner, const std::vector<LONG>& ids);

// One parameter of the owner's data: its test parameter id, name, and the
// stored value when the owner has one.
struct StepParamRecord {
  LONG testParamId = -1;
  std::u16string name;
  bool stored = false;
  LONG stepParamId = -1;
  std::u16string value;
};
// The records of a parameter data text, those without a name left out;
// false when the text is not a record text.
bool ReadStepParamData(const CBstr& text, std::vector<StepParamRecord>& records);

}  // namespace qv::test_plan
