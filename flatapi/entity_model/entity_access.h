#pragma once
// The shape every entity family of the flat API shares (tests, defects,
// test instances, runs and steps, test sets, design steps): an entity
// found by its key on its factory, a field written and posted with the
// caller's lock kept, a field read by its column or by the label users
// know it by, and a column's size. Each raises what the object model
// raised; the export frame turns that into result 2 with its message.
#include <string>
#include <string_view>

#include "flatapi/late_binding/variant_value.h"
#include "flatapi/lookups/field_lookup.h"  // ColumnSize

namespace qv::flatapi {

// The null argument the factories' AddItem takes for "make a new one".
Variant NullVariant();

// The factory's Item of the key, as the object model answers it: callers
// check IsObject (a key that gives no object fails silently).
Variant EntityByKey(IDispatch* factory, long key);

// Whether the caller held the entity's lock before a write: read when the
// entity unlocks itself after a post (AutoUnlock; a read that fails counts
// as true and is written to the call log), then IsLocked (a failed read
// counts as false). Restore locks the entity again after the post.
class LockKeeper {
 public:
  explicit LockKeeper(const Variant& entity);
  bool WasLocked() const { return locked_; }
  void Restore(const Variant& entity) const;

 private:
  bool locked_ = false;
};

// Field `name` written with the caller's text and posted; the lock kept.
// The text's conversion to the column's type is the object model's.
void WriteFieldAndPost(const Variant& entity, std::string_view name, std::string_view value, const LockKeeper& lock);

// The column a caller's name stands for on the factory: the name itself
// when it begins with the family's prefix (any case), else the column of
// the first active field whose user label is the name (case-sensitive);
// the name as given when none is.
std::string ColumnOfName(const Variant& factory, std::string_view name, std::string_view prefix);

// The field read as a text; a value that does not convert raises.
std::string ReadFieldText(const Variant& entity, std::string_view column);

}  // namespace qv::flatapi
