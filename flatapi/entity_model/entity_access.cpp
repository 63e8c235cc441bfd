/*
 * Reads and writes entity fields through late-bound calls by property name. A write goes in three
 * steps: a LockKeeper built beforehand notes the lock, the field is put and posted, and the lock
 * is taken again.
 */
#include "flatapi/entity_model/entity_access.h"

#include <exception>

#include "flatapi/call_log/call_log.h"
#include "flatapi/late_binding/late_call.h"
#include "flatapi/lookups/field_lookup.h"

namespace qv::flatapi {

Variant NullVariant() {
  VARIANT raw;
  VariantInit(&raw);
  raw.vt = VT_NULL;
  return Variant::Adopt(raw);
}

Variant EntityByKey(IDispatch* factory, long key) { return GetProperty(factory, u"Item", {Variant::Int(key)}); }

LockKeeper::LockKeeper(const Variant& entity) {
  // Stays true when AutoUnlock cannot be read, so the lock is still looked up and not silently
  // lost.
  bool auto_unlock = true;
  try {
    auto_unlock = GetProperty(entity.AsObject(), u"AutoUnlock").AsBool();
  } catch (const std::exception& failure) {
    CallLog().Log(std::string("Exception in AutoUnlock: ") + failure.what());
  }
  // An entity that does not unlock itself keeps its lock through Post, so locked_ stays false and
  // Restore does nothing.
  if (!auto_unlock) return;
  try {
    locked_ = GetProperty(entity.AsObject(), u"IsLocked").AsBool();
  } catch (const std::exception&) {
    locked_ = false;
  }
}

void LockKeeper::Restore(const Variant& entity) const {
  if (locked_) CallMethod(entity.AsObject(), u"LockObject");
}

void WriteFieldAndPost(const Variant& entity, std::string_view name, std::string_view value, const LockKeeper& lock) {
  PutProperty(entity.AsObject(), u"Field", Variant::Text(value), {Variant::Text(name)});
  CallMethod(entity.AsObject(), u"Post");
  // Reached only when Post succeeded; a raised error leaves the lock untouched here.
  lock.Restore(entity);
}

std::string ColumnOfName(const Variant& factory, std::string_view name, std::string_view prefix) {
  std::string column;
  FieldNameFromLabel(factory, name, prefix, column);
  return column;
}

std::string ReadFieldText(const Variant& entity, std::string_view column) {
  return GetProperty(entity.AsObject(), u"Field", {Variant::Text(column)}).AsText();
}

}  // namespace qv::flatapi
