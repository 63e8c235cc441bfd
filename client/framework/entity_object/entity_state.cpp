// The entity's own state as its fetch, refresh and lock change it.
#include "client/core/records/frec.h"
#include "client/framework/entity_object/qv_base_field.h"

std::vector<CBstr> CQvBaseField::FieldNames() {
  const qv::sys::CriticalSectionLock guard(lock_);
  return fields_.Names();
}

// Answers from new_, which is a separate flag from virtual_: posts, reads and permission checks go
// by virtual_.
bool CQvBaseField::IsNewEntity() {
  const qv::sys::CriticalSectionLock guard(lock_);
  return new_;
}

// Drops local edits along with the loaded values. A field whose text is no longer loaded is
// fetched again by ReadFieldValue on its next read.
void CQvBaseField::ForgetAllValues() {
  const qv::sys::CriticalSectionLock guard(lock_);
  for (const CBstr& name : fields_.Names()) {
    fields_.UndoEntry(name);
    fields_.ClearModified(name);
    fields_.Invalidate(name);
  }
  new_ = false;
}

void CQvBaseField::ForgetFieldValue(const CBstr& name) {
  const qv::sys::CriticalSectionLock guard(lock_);
  fields_.Invalidate(name);
}

// The record is applied to the map first, then parsed a second time so that each value it names is
// also set as loaded.
void CQvBaseField::ApplyServerValues(const CBstr& recordText) {
  const qv::sys::CriticalSectionLock guard(lock_);
  fields_.ApplyRecord(recordText);
  CFrec record(recordText);
  record.ReadRecord();
  for (int i = 0; i < record.GetCount(); ++i) fields_.SetLoaded(record.GetNameAt(i), record.GetValueAt(i));
}

void CQvBaseField::RevertModifiedFields() {
  const qv::sys::CriticalSectionLock guard(lock_);
  for (const CBstr& name : fields_.Names()) fields_.UndoEntry(name);
}

// BuildPostRecord refuses with 6010 for as long as this flag is set.
void CQvBaseField::ClearHasVirtualFather() {
  const qv::sys::CriticalSectionLock guard(lock_);
  hasVirtualFather_ = false;
}
