#pragma once
// What an observer of a collection provider (a grid, a form's controls) is
// told besides a field's change: the edit state changed (with the old
// one), an edit is about to be posted or cancelled, the current entity
// moved, the field list was loaded again.
#include "flatapi/field_metadata/data_provider.h"

namespace qv::flatapi {

class TQvCollectionObserver : public TQvProviderObserver {
 public:
  virtual void StateChanged(TQvDataProvider& /*provider*/, int /*oldState*/) {}
  virtual void BeforePostOrCancel(TQvDataProvider& /*provider*/) {}
  virtual void Scrolled(TQvDataProvider& /*provider*/) {}
  virtual void FieldsReloaded(TQvDataProvider& /*provider*/) {}
  void FieldChanged(TQvDataProvider& /*provider*/, int /*index*/) override {}
};

}  // namespace qv::flatapi
