#pragma once
// The counters of a library or baseline comparison's answer: per tree
// (LEFTTREE, RIGHTTREE) and per folder entity type, how many elements were
// added, modified, moved and removed. The answer of a large comparison
// holds every node, so its trees are read once, when the first counter is
// asked for, and the counters kept; every later question is a look-up.
//
// Thread-safe: the first reader parses under the object's own lock (a
// leaf: nothing is called while it is held).
#include <map>
#include <mutex>

#include "client/core/records/frec.h"
#include "client/core/text/cbstr.h"
#include "platform/locks/ranked.h"

class CComparisonStatistics {
 public:
  explicit CComparisonStatistics(CBstr answer) : answer_(std::move(answer)) {}

  // The counter of the change type (1 added, 2 modified, 4 and 20 moved,
  // 8 removed) of the folder type in the left or right tree; 0 for any
  // other change type and for whatever the answer does not hold.
  LONG Count(bool isLeft, const CBstr& folderEntityType, LONG changeType);
  // How many times the answer was parsed (once at most).
  int Parses() const;

 private:
  struct Counters {
    LONG added = 0;
    LONG modified = 0;
    LONG moved = 0;
    LONG removed = 0;
  };
  using Tree = std::map<CBstr, Counters, FrecNameLess>;
  void ParseLocked();
  static void ReadTree(const CBstr& text, Tree& tree);

  const CBstr answer_;
  mutable qv::locks::Mutex lock_{qv::locks::Rank::kLeaf, "comparison statistics"};
  bool parsed_ = false;
  int parses_ = 0;
  Tree left_;
  Tree right_;
};
