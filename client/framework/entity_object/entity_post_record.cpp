// An entity's record in a request that posts several entities at once: it
// names its table and id, since the records of different entities follow
// each other in one text.
#include "client/framework/entity_object/own_changes.h"
#include <algorithm>
#include <vector>

#include "client/framework/entity_object/qv_base_field.h"

namespace {
constexpr LONG kVirtualFather = 6010;
}  // namespace

HRESULT CQvBaseField::BuildPostRecord(CFrec& records) {
  const qv::sys::CriticalSectionLock guard(lock_);
  if (!fields_.AnyModified() && !HasOwnChanges(*this) && !virtual_) return S_FALSE;
  if (hasVirtualFather_) return Fail(kVirtualFather, u"No post allowed for object that has virtual father.");
  CFrec post;
  post.Add(u"TYPE", TableName());
  post.AddVariant(u"ID", id_);
  if (virtual_) {
    PrepareRequiredMap();
    const HRESULT hr = CheckRequiredForCreate(false);
    if (FAILED(hr)) return hr;
    post.Add(u"METHOD", u"CREATE");
    if (fields_.AnyModified()) {
      // The server sees the whole new entity, in one order whatever the
      // map's.
      std::vector<CBstr> names = fields_.Names();
      std::sort(names.begin(), names.end(), [](const CBstr& a, const CBstr& b) { return a.View() < b.View(); });
      CFrec values;
      for (const CBstr& name : names) {
        if (name.EqualsNoCase(typeInfo_.keyColumn)) continue;
        CBstr value;
        int group = 0;
        if (fields_.GetValueAndGroup(name, value, group) != 1 || group == CFieldValueMap::kVirtualGroup) continue;
        values.Add(name, value);
      }
      post.Add(u"NEW_VALUES", values.WriteText());
    }
  } else {
    // ID is already the record's second key.
    post.Add(u"METHOD", u"POST");
    CFrec newValues;
    fields_.CollectNewValues(newValues);
    post.Add(u"NEW_VALUES", newValues.WriteText());
    CFrec oldValues;
    fields_.CollectOldValues(oldValues);
    post.Add(u"OLD_VALUES", oldValues.GetCount() > 0 ? oldValues.WriteText() : CBstr(u"*"));
    if (autoUnlock_) post.AddLong(u"UNLOCK", 1);
  }
  for (int i = 0; i < post.GetCount(); ++i) records.Add(post.GetNameAt(i), post.GetValueAt(i));
  records.EndRecord();
  // This record is the one the list sends: its answer clears what it took.
  postMark_ = fields_.TakePostMark();
  return S_OK;
}

HRESULT CQvBaseField::AfterPostFromList(const CBstr& answer, IDispatch* wrapper, LONG flag) {
  const HRESULT hr = _AfterPost_(answer, wrapper, flag);
  TellCreated();
  return hr;
}
