#pragma once
// The mail conditions' data as the editing object keeps it: the records of
// the table MAILCOND in the server's order, each with its entries in
// order (MC_USER, MC_CONDITION and the edit mark Changed: "A" added, "Y"
// changed, "D" deleted), and the edits on them.
#include <utility>
#include <vector>

#include "client/core/text/cbstr.h"

namespace qv::mail {

using ConditionRecord = std::vector<std::pair<CBstr, CBstr>>;

class ConditionRecords {
 public:
  // Every record of a text; a text that does not read gives none.
  static ConditionRecords FromText(const CBstr& text);

  // The condition of the name (any case) unless it is marked deleted;
  // false when there is none.
  bool Condition(const CBstr& name, CBstr& condition) const;
  // Every record of the name gets the text, marked changed unless it was
  // added; none: a new record marked added.
  void SetCondition(const CBstr& name, const CBstr& condition);
  // Every record of the name is marked deleted; none: a deletion record.
  void Delete(const CBstr& name);
  // The names not marked deleted, in order.
  std::vector<CBstr> Names() const;
  // The save request: AddValue, Value and DelValue with the added, changed
  // and deleted records (each whole), each only when there are some.
  CBstr SaveRequest() const;

 private:
  std::vector<ConditionRecord> records_;
};

}  // namespace qv::mail
