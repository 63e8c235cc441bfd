#pragma once
// The reader of the answer that lists a test instance's conditions: one
// record per condition, each with its key (CN_COND_ID) and, where the
// server weighs it, a Ratio. The list's items become the conditions' keys
// (VT_I4), in answer order; ratios are appended to the list's ratio values
// as they come (the reader does not clear them). A record without
// CN_COND_ID, or an answer that cannot be read, is 1011 "Invalid key
// value." and leaves the list without items. All of it under the list's
// lock.
#include <mutex>
#include <vector>

#include "client/core/text/cbstr.h"
#include "platform/automation/guid.h"
#include "platform/automation/types.h"
#include "platform/locks/ranked.h"

struct ConditionListState {
  qv::locks::Mutex& lock;
  std::vector<LONG>& items;
  std::vector<LONG>& ratios;
};

// source: the class the error is raised for.
HRESULT ReadConditionList(ConditionListState list, const CBstr& answer, REFCLSID source);
