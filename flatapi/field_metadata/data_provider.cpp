/*
 * Keeps the edit state of a current entity and passes changes of its fields to observers and
 * listeners. A field calls ValidateField and BeginEdit before it stores a value, and FieldChanged
 * once the value is posted. BeginEdit locks the entity and, when the lock refreshed it, drops the
 * values the fields had cached.
 */
#include "flatapi/field_metadata/data_provider.h"

#include <algorithm>

#include "client/idl/entity_base.h"
#include "flatapi/field_metadata/fields_metadata.h"
#include "flatapi/field_metadata/interface_calls.h"

namespace qv::flatapi {

using metadata::Check;
using metadata::IsTrue;
using metadata::RequiredFaceOf;

// A null list is replaced by an empty one, so metadata_ can be dereferenced without a check.
TQvDataProvider::TQvDataProvider(std::unique_ptr<TQvFieldsMetaData> metadata)
    : metadata_(metadata ? std::move(metadata) : std::make_unique<TQvFieldsMetaData>()) {}

TQvDataProvider::~TQvDataProvider() {
  // Items may be held beyond the provider (by a script's field object):
  // they must not reach back into it.
  for (int index = 0; index < metadata_->Count(); ++index) {
    TQvFieldMetaData* item = metadata_->Items(index);
    // An item that now points to another provider keeps that link.
    if (item->Provider() == this) item->SetProvider(nullptr);
  }
}

bool TQvDataProvider::ValidateField(int index, const Variant& value) const {
  bool allow = true;
  if (validate_) validate_(index, value, allow);
  return allow;
}

bool TQvDataProvider::IsEntityReadOnly(IDispatch* entity) {
  bool readOnly = false;
  if (readOnlyHook_) readOnlyHook_(*this, entity, readOnly);
  return readOnly;
}

void TQvDataProvider::AddObserver(TQvProviderObserver* observer) {
  // Refusing duplicates means an observer is told once per change and one removal is enough.
  if (observer && std::find(observers_.begin(), observers_.end(), observer) == observers_.end()) {
    observers_.push_back(observer);
  }
}

void TQvDataProvider::RemoveObserver(TQvProviderObserver* observer) {
  observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

void TQvDataProvider::FieldChanged(int index) {
  if (index < 0) {
    AllFieldsChanged();
  } else {
    OneFieldChanged(index);
  }
  // An observer may leave while it is told.
  const std::vector<TQvProviderObserver*> told = observers_;
  // The loop runs over a copy, and the live list is searched by pointer before the call, so an
  // observer removed during the round is not touched. One added during the round waits for the
  // next change.
  for (TQvProviderObserver* observer : told) {
    if (std::find(observers_.begin(), observers_.end(), observer) != observers_.end()) {
      observer->FieldChanged(*this, index);
    }
  }
}

void TQvDataProvider::NotifyFieldsChanged() {
  fieldsChanged_ = true;
  // Copied so that a listener may add another without upsetting the loop.
  const std::vector<ChangeListener> listeners = listeners_;
  for (const ChangeListener& listener : listeners) listener(*this);
}

void TQvDataProvider::BeginEdit() {
  // Each value set calls this, but only the first one of an edit takes the lock.
  if (editState_ == kEditing) return;
  const CComPtr<IDispatch> entity = CurrentEntity();
  if (entity && !readOnly_) {
    BeforeEdit();
    VARIANT_BOOL refreshed = VARIANT_FALSE;
    Check(RequiredFaceOf<IObjectLockingSupport>(entity.get())->LockObject(&refreshed));
    if (IsTrue(refreshed)) {
      // The caches are dropped before FieldChanged(-1), so an observer that reads a field while it
      // is told gets the refreshed value.
      for (int index = 0; index < metadata_->Count(); ++index) {
        TQvFieldMetaData* item = metadata_->Items(index);
        item->SetValueLoaded(false);
        item->SetPosted(false);
      }
      FieldChanged(-1);
      AfterRefresh();
    }
  }
  // Also reached without an entity or when read-only; a raised lock error skips it, so the next
  // call tries again.
  editState_ = kEditing;
}

}  // namespace qv::flatapi
