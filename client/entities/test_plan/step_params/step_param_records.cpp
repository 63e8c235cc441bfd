/*
 * Builds the request texts that fetch, post and delete an owner's step-parameter values, and reads
 * fetched data back into records. No state is kept between calls: the owner's kind and keys decide
 * the table name and ids written into a request. CollectChanges splits the modified entries in
 * two, post records for those with a value and stored ids for those without, and
 * StepParamsDeleteRequest takes these ids.
 */
#include "client/entities/test_plan/step_params/step_param_records.h"

#include "client/core/records/frec.h"

namespace qv::test_plan {
namespace {

constexpr const char16_t* kStepParamsTable = u"STEP_PARAMS";

// The owner's id the stored values name: the owner's own, or the test's
// for a test's own collection.
LONG ValueOwnerId(const StepParamOwner& owner) { return owner.key2 >= 1 ? owner.key2 : owner.key1; }

}  // namespace

std::u16string OwnerTableOf(LONG kind) {
  switch (kind) {
    case kDesignStepKind:
      return u"DESSTEPS";
    case kRunKind:
      return u"RUN";
    case kRunStepKind:
      return u"STEP";
    case kTestKind:
      return u"TEST";
    case kTestInstanceKind:
      return u"TESTCYCL";
    default:
      return {};
  }
}

bool KeepsPostsForRun(LONG kind) { return kind == kRunKind || kind == kRunStepKind; }

CBstr StepParamsFetchRequest(const StepParamOwner& owner, bool versioned, LONG version) {
  CFrec request;
  // For a run only TYPE changes, from 8 to 12: the keys stay those passed in and SP_ENTITY still
  // says RUN.
  if (owner.kind == kRunKind) {
    // A run's values are those it takes over from its test instance.
    request.AddLong(u"TYPE", kTestInstanceKind);
    request.Add(u"PRE_CREATE_RUN", u"");
  } else {
    request.AddLong(u"TYPE", owner.kind);
  }
  request.AddLong(u"KEY1", owner.key1);
  request.AddLong(u"KEY2", owner.key2);
  request.AddLong(u"KEY3", owner.key3);
  request.Add(u"OLD_API", u"Y");
  request.Add(u"FIELDS", u"*");
  request.Add(u"TABLE_NAME", owner.kind == kTestKind ? u"TEST_PARAMS" : kStepParamsTable);
  request.AddLong(u"OWNER_ID", owner.key1);
  request.Add(u"SP_ENTITY", OwnerTableOf(owner.kind));
  if (versioned) request.AddLong(u"VERSION_NUMBER", version);
  return request.WriteText();
}

StepParamChanges CollectChanges(const StepParamOwner& owner, const std::vector<ParamEntry>& entries) {
  StepParamChanges changes;
  CFrec posts;
  const std::u16string table = OwnerTableOf(owner.kind);
  for (const ParamEntry& entry : entries) {
    if (!entry.modified) continue;
    // An entry without a value matters only if it has a stored id to remove. One that was never
    // stored adds neither a post record nor an id.
    if (!entry.hasValue) {
      if (entry.stepParamId > 0) changes.clearedIds.push_back(entry.stepParamId);
      continue;
    }
    posts.Add(u"TABLE_NAME", kStepParamsTable);
    posts.AddLong(u"TP_TEST_ID", owner.key1);
    posts.Add(u"SP_ENTITY", table);
    // A positive id means the server already has the value, so the record changes it by ID.
    // Otherwise the record carries the names and owners a new value needs.
    if (entry.stepParamId > 0) {
      CFrec newValues;
      newValues.Add(u"SP_PARAM_ACTUAL_VALUE", entry.value);
      posts.Add(u"METHOD", u"POST");
      posts.AddLong(u"ID", entry.stepParamId);
      posts.Add(u"NEW_VALUES", newValues.WriteText());
      posts.Add(u"OLD_VALUES", u"*");
    } else {
      posts.AddLong(u"OWNER_ID", entry.testParamId);
      // A run step's owner with key1 5, key2 70 and key3 12 gives SP_OWNER_ID 70 and
      // SP_ORIGIN_TEST 5. A test's own collection with key1 5 and the other keys -1 gives 5 and
      // -1.
      posts.AddLong(u"SP_OWNER_ID", ValueOwnerId(owner));
      posts.AddLong(u"SP_ORIGIN_TEST", owner.key3 >= 1 ? owner.key1 : -1);
      posts.Add(u"SP_PARAM_NAME", entry.name);
      posts.Add(u"SP_PARAM_ACTUAL_VALUE", entry.value);
    }
    posts.EndRecord();
  }
  changes.postText = posts.GetText();
  return changes;
}

CBstr StepParamsDeleteRequest(const StepParamOwner& owner, const std::vector<LONG>& ids) {
  std::u16string list;
  for (const LONG id : ids) {
    // The comma goes before every id but the first: 4 and 9 give "4,9".
    if (!list.empty()) list += u',';
    list += CBstr(id).Str();
  }
  CFrec request;
  request.Add(u"TABLE_NAME", kStepParamsTable);
  request.Add(u"IDS", list);
  request.Add(u"SP_ENTITY", OwnerTableOf(owner.kind));
  request.AddLong(u"SP_OWNER_ID", ValueOwnerId(owner));
  request.AddLong(u"KEY1", owner.key1);
  return request.WriteText();
}

bool ReadStepParamData(const CBstr& text, std::vector<StepParamRecord>& records) {
  // The records are filled while reading, so after a false return they may hold a part of the
  // data; use them only on true.
  records.clear();
  CFrec data(text);
  for (;;) {
    const int read = data.ReadRecord();
    if (read == 0) return true;
    if (read < 0) return false;
    CFrec fields;
    data.GetRecord(u"FIELDS", fields);
    if (fields.ReadRecord() < 0) return false;
    StepParamRecord record;
    record.name = fields.Get(u"TP_NAME").Str();
    if (record.name.empty()) continue;
    record.testParamId = data.GetLong(u"ID");
    // The presence of SP_ID, not the value's content, marks a stored value. Without it the record
    // keeps id -1 and an empty value.
    record.stored = fields.Exists(u"SP_ID");
    if (record.stored) {
      record.stepParamId = fields.GetLong(u"SP_ID");
      record.value = fields.Get(u"SP_PARAM_ACTUAL_VALUE").Str();
    }
    records.push_back(std::move(record));
  }
}

}  // namespace qv::test_plan
