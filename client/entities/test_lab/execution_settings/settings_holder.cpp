/*
 * Gives settings objects access to one text column of an entity, in which records are nested: the
 * column's text holds sections, and a section holds event records. Bind finds the field interface
 * and a lock shared by the holders bound to the same entity and column. ReadSection and
 * WriteSection do not take that lock themselves; the caller must hold it from the read to the
 * write, or changes by another object can be lost.
 */
#include "client/entities/test_lab/execution_settings/settings_holder.h"

#include <map>
#include <mutex>
#include <string>
#include <cstdint>

#include "platform/automation/variant.h"

namespace {

// The holders' locks by holder: kept while a settings object holds one.
class HolderLocks {
 public:
  // Returns the live lock of this holder text or makes a new one. The map has only weak
  // references, so a lock lives as long as some holder keeps it.
  std::shared_ptr<CSettingsHolder::HolderLock> For(const std::u16string& holder) {
    const std::lock_guard guard(lock_);
    std::weak_ptr<CSettingsHolder::HolderLock>& slot = locks_[holder];
    std::shared_ptr<CSettingsHolder::HolderLock> held = slot.lock();
    if (!held) {
      held = std::make_shared<CSettingsHolder::HolderLock>(qv::locks::Rank::kComponentObject, "settings holder");
      slot = held;
    }
    // Entries of holders no object uses any more go as others come.
    for (auto it = locks_.begin(); it != locks_.end();) {
      // The entry just used is not erased, because held keeps its lock alive.
      it = it->second.expired() ? locks_.erase(it) : std::next(it);
    }
    return held;
  }

 private:
  qv::locks::Mutex lock_{qv::locks::Rank::kLeaf, "settings holder locks"};
  std::map<std::u16string, std::weak_ptr<CSettingsHolder::HolderLock>> locks_;
};

HolderLocks& Locks() {
  // Never deleted, so it can still be used while static objects are destroyed at process exit.
  static HolderLocks* const locks = new HolderLocks();
  return *locks;
}

// Who the holder is: its entity's key text where it says, else the
// object's identity.
std::u16string HolderIdentity(IDispatch* holder, const CBstr& column) {
  std::u16string identity;
  CComPtr<_IBaseFieldInternal2> internal;
  // Two objects loaded for the same entity share a type and key and so get one lock: type 5 with
  // key "12" in column C gives "5:12/C".
  if (SUCCEEDED(holder->QueryInterface(_IBaseFieldInternal2::kIid, reinterpret_cast<void**>(&internal))) && internal) {
    CBstr key;
    const HRESULT hr = internal->get_KeyString(key.BstrOut());
    key.CommitBstrOut();
    LONG type = 0;
    if (SUCCEEDED(hr) && !key.IsEmpty() && SUCCEEDED(internal->get_ObjectType(&type))) {
      identity = std::u16string(CBstr(type).View()) + u":" + std::u16string(key.View());
    }
  }
  if (identity.empty()) {
    IUnknown* self = nullptr;
    // COM returns the same IUnknown pointer for an object whichever interface is asked, so the
    // address identifies it. The "@" keeps these texts apart from those that start with a type
    // number.
    holder->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&self));
    const std::string address = std::to_string(reinterpret_cast<std::uintptr_t>(self));
    identity = u"@" + std::u16string(address.begin(), address.end());
    if (self) self->Release();
  }
  // The column is part of the identity, so different columns of one entity do not block each
  // other.
  return identity + u"/" + std::u16string(column.View());
}

}  // namespace

HRESULT CSettingsHolder::Bind(IDispatch* holder, const CBstr& column) {
  if (!holder) return E_INVALIDARG;
  CComPtr<IBaseField> field;
  if (FAILED(holder->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&field))) || !field) {
    return E_INVALIDARG;
  }
  // Assigned only after the checks, so a refused holder leaves an earlier binding as it was.
  lock_ = Locks().For(HolderIdentity(holder, column));
  field_ = field;
  column_ = column;
  return S_OK;
}

HRESULT CSettingsHolder::GetField(const CBstr& column, VARIANT* value) const {
  if (!field_) return E_UNEXPECTED;
  BSTR name = column.AllocSysString();
  const HRESULT hr = field_->get_Field(name, value);
  SysFreeString(name);
  return hr;
}

HRESULT CSettingsHolder::PutField(const CBstr& column, const VARIANT& value) const {
  if (!field_) return E_UNEXPECTED;
  BSTR name = column.AllocSysString();
  const HRESULT hr = field_->put_Field(name, value);
  SysFreeString(name);
  return hr;
}

HRESULT CSettingsHolder::ReadText(CBstr& text) const {
  VARIANT value;
  VariantInit(&value);
  const HRESULT hr = GetField(column_, &value);
  // On failure text keeps its old value, so callers must check the result before using it.
  if (SUCCEEDED(hr)) text = CBstr(CBstr::FromVariant(value));
  VariantClear(&value);
  return hr;
}

HRESULT CSettingsHolder::ReadSection(const CBstr& section, CFrec& record) const {
  CBstr text;
  const HRESULT hr = ReadText(text);
  if (FAILED(hr)) return hr;
  CFrec stored(text);
  stored.ReadRecord();
  // The section's value is itself a record's text, so it is parsed a second time to reach its
  // items.
  record.SetText(stored.Get(section));
  record.ReadRecord();
  return S_OK;
}

HRESULT CSettingsHolder::WriteSection(const CBstr& section, const CFrec& record) const {
  CBstr text;
  // Reads the column again and replaces one section in it, so the other sections, such as
  // "DFLTDATA" beside "THISDATA", are kept.
  HRESULT hr = ReadText(text);
  if (FAILED(hr)) return hr;
  CFrec stored(text);
  stored.ReadRecord();
  stored.Set(section, record.WriteText());
  VARIANT value;
  VariantInit(&value);
  stored.WriteText().CopyToVariant(&value);
  hr = PutField(column_, value);
  VariantClear(&value);
  return hr;
}

// Event type 3 gives "EVENT_3". The number is not checked here; the callers do that.
CBstr EventKey(LONG eventType) { return CBstr(u"EVENT_") + CBstr(eventType); }

void ReadEventRecord(const CFrec& section, LONG eventType, CFrec& event) {
  // Replaces what event held with the text stored for this type, then parses it; section itself is
  // not changed.
  event.SetText(section.Get(EventKey(eventType)));
  event.ReadRecord();
}
