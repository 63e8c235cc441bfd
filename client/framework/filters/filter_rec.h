#pragma once
// CFilterRec: the condition, sort key and case flag of one column of a
// filter. The condition is kept twice: as the user wrote it (visual) and
// as the server reads it (logical); the two change together, and only
// once a condition was accepted.
#include "client/core/text/cbstr.h"
#include "client/framework/filters/filter_fields.h"
#include "platform/automation/hresult.h"
#include "platform/automation/types.h"

class CFilterRec {
 public:
  // Checks (or, with check off, only splits and joins again) the condition
  // for the column and takes it on success; an error is raised with the
  // column's error prefix and leaves the record as it was. A column whose
  // metadata does not allow filtering is refused.
  HRESULT SetVisual(const CBstr& visual, const CBstr& column, IFilterFields* fields, bool check);
  // Takes the texts `checked` was given by SetVisual: its error prefix
  // always, its condition only once it was accepted.
  void TakeCondition(const CFilterRec& checked, bool accepted);
  // Takes a condition that is already in the server's form as both texts.
  void SetLogicalUnchecked(const CBstr& logical);

  const CBstr& Visual() const { return visual_; }
  const CBstr& Logical() const { return logical_; }
  const CBstr& ErrorPrefix() const { return errorPrefix_; }

  SHORT direction = 0;  // 0 ascending, 1 descending
  LONG order = 0;       // sort position 1 to 99; 0 is not sorted
  bool caseSensitive = false;

 private:
  CBstr visual_;
  CBstr logical_;
  CBstr errorPrefix_;
};
