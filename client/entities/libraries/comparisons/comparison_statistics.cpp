/*
 * Answers counter questions from a comparison's answer text, which is parsed on the first
 * question. Count takes the lock, has ParseLocked fill both trees if that has not happened yet,
 * and then looks the folder type up in one of them.
 */
#include "client/entities/libraries/comparisons/comparison_statistics.h"

LONG CComparisonStatistics::Count(bool isLeft, const CBstr& folderEntityType, LONG changeType) {
  const std::lock_guard guard(lock_);
  if (!parsed_) ParseLocked();
  const Tree& tree = isLeft ? left_ : right_;
  const auto found = tree.find(folderEntityType);
  if (found == tree.end()) return 0;
  // 4 and 20 share one counter. The value is matched whole, not bit by bit, so 6 gives 0 and not
  // modified plus moved.
  switch (changeType) {
    case 1:
      return found->second.added;
    case 2:
      return found->second.modified;
    case 4:
    case 20:
      return found->second.moved;
    case 8:
      return found->second.removed;
    default:
      return 0;
  }
}

int CComparisonStatistics::Parses() const {
  const std::lock_guard guard(lock_);
  return parses_;
}

// The caller must hold lock_. parsed_ is set first, so an empty answer is also not looked at
// again.
void CComparisonStatistics::ParseLocked() {
  parsed_ = true;
  ++parses_;
  if (answer_.IsEmpty()) return;
  CFrec answer(answer_);
  answer.ReadRecord();
  ReadTree(answer.Get(u"LEFTTREE"), left_);
  ReadTree(answer.Get(u"RIGHTTREE"), right_);
}

void CComparisonStatistics::ReadTree(const CBstr& text, Tree& tree) {
  if (text.IsEmpty()) return;
  CFrec folders(text);
  folders.ReadRecord();
  for (int i = 0; i < folders.GetCount(); ++i) {
    // Each column of the tree's record is named after a folder type, and its value is another
    // record with the counters. A folder X with ELEMENTSADDED 3 in LEFTTREE makes Count(true, X,
    // 1) return 3.
    CFrec entry(folders.GetValueAt(i));
    entry.ReadRecord();
    Counters counters;
    counters.added = entry.GetLong(u"ELEMENTSADDED");
    counters.modified = entry.GetLong(u"ELEMENTSMODIFIED");
    counters.moved = entry.GetLong(u"ELEMENTSACTUALLYMOVED");
    counters.removed = entry.GetLong(u"ELEMENTSREMOVED");
    // The first entry of a name counts, as a look-up by name finds it.
    tree.emplace(folders.GetNameAt(i), counters);
  }
}
