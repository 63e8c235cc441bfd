#pragma once
// CQvSummary: how many requirements have each status, the number of
// requirements counted and the requirement they were counted below, as
// the requirement factory's status and coverage queries fill them.
// Status names are compared exactly (letter case counts): the server's
// names are the keys, and a name that differs only in case is another
// status.
//
// The filler fills it before the object is handed out; the readers take
// the object's own lock (the COM classes below), so a filler holding the
// same lock never overlaps them.
#include <functional>
#include <map>

#include "client/core/text/cbstr.h"
#include "client/idl/requirements.h"
#include "platform/automation/hresult.h"

class CQvSummary {
 public:
  // The values the requirement status field allows, as a new list: the
  // factory's question of its customization, which it hands over with
  // the counts.
  using PossibleStatuses = std::function<HRESULT(IList**)>;

  void SetStatusCount(const CBstr& status, LONG count) { counts_[status] = count; }
  void SetTotalSummaryNodes(LONG total) { total_ = total; }
  void SetReqId(LONG id) { reqId_ = id; }
  void SetPossibleStatuses(PossibleStatuses source) { possible_ = std::move(source); }

 protected:
  ~CQvSummary() = default;

  // The count stored for the exact name; 0 for a name not counted.
  LONG StatusCount(const CBstr& status) const;
  LONG TotalSummaryNodes() const { return total_; }
  LONG ReqId() const { return reqId_; }
  // E_FAIL when the filler gave no way to ask.
  HRESULT ReadPossibleStatuses(IList** list) const;

 private:
  struct ExactLess {
    bool operator()(const CBstr& a, const CBstr& b) const { return a.View() < b.View(); }
  };
  std::map<CBstr, LONG, ExactLess> counts_;
  LONG total_ = 0;
  LONG reqId_ = 0;
  PossibleStatuses possible_;
};
