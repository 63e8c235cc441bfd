#pragma once
// The face a grouping manager shows the factory's answer reader while it
// reads a grouped list answer: each record of the answer that opens a group
// is handed here and becomes a grouping item, which reads the records of its
// sub-groups itself.
#include <vector>

#include "client/core/records/frec.h"
#include "client/core/text/cbstr.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/guid.h"
#include "platform/automation/unknown.h"

struct IGroupingContext : IUnknown {
  static constexpr IID kIid = qv::GuidFrom("B1C8D522-0243-4247-BFE8-AA2349583B6F");

  // `answer` stands at the record that opens a top-level group; `columns`
  // are the grouping columns of the request, first level first.
  // `nextItemIndex` is the 1-based place of the group's first entity in
  // the grouped list; it starts at 1 for the first group of an answer and
  // is moved past the group's entities. On success `item` is the group's
  // IDispatch and `recordsRemain` says whether the answer stands at a
  // record not yet read (false at its end).
  virtual HRESULT ReadGroup(CFrec& answer, const std::vector<CBstr>& columns, LONG* nextItemIndex,
                            IDispatch** item, bool* recordsRemain) = 0;

 protected:
  ~IGroupingContext() = default;
};
