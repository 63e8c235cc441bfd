// What the host and host-group factories share: names as keys, the lists
// and removals through the simple-key requests, the items' own entity and
// automation classes.
#include "client/entities/test_lab/hosts/host_factories.h"

#include <map>
#include <new>

#include "client/core/entities/entity_key.h"
#include "client/core/factories/table_names.h"
#include "client/framework/factory_overrides/simple_key_delete.h"
#include "client/framework/factory_template/added_item.h"
#include "client/framework/factory_template/own_item_wrapper.h"
#include "client/framework/factory_template/shared_entity_ref.h"
#include "client/framework/factory_template/simple_key_item.h"

namespace {

// Follows one level of VT_BYREF | VT_VARIANT, the form in which a script's variable can arrive.
// With a null pvarVal the value itself comes back and keeps its by-reference type. The result
// points into the caller's VARIANT, so it must not outlive it.
const VARIANT& Referred(const VARIANT& value) {
  return value.vt == (VT_BYREF | VT_VARIANT) && value.pvarVal ? *value.pvarVal : value;
}

// The text of a key given as a text, also by reference; false otherwise.
bool TextOfKey(const VARIANT& key, CBstr& text) {
  // A null string is read as an empty text and still counts as a text, so callers have to test for
  // emptiness themselves, as KeyToText does.
  if (key.vt == VT_BSTR) {
    text = CBstr(key.bstrVal ? key.bstrVal : u"");
    return true;
  }
  if (key.vt == (VT_BYREF | VT_BSTR)) {
    text = CBstr(key.pbstrVal && *key.pbstrVal ? *key.pbstrVal : u"");
    return true;
  }
  return false;
}

}  // namespace

// An explicit specialization has to come before the code that instantiates the member, so these
// two stand above the method bodies and the instantiations at the end.
template <>
const HostClassTraits CHostFactoryBase<IBaseFactory, CQvBaseHost, CHost>::kTraits{HostKind::kHost, HOST_ID,
                                                                                  HOST_NAME};
template <>
const HostClassTraits CHostFactoryBase<IHostGroupFactory, CQvBaseHostGroup, CHostGroup>::kTraits{
    HostKind::kHostGroup, HOSTGROUP_ID, HOSTGROUP_NAME};

template <class IFactory, class Entity, class Item>
IUnknown* CHostFactoryBase<IFactory, Entity, Item>::OwnFaceFor(REFIID iid) {
  // For hosts IFactory is IBaseFactory itself, so there is no face to add and the result is null.
  // For host groups the cast goes through IDispatchImpl<IFactory> to name the one base the pointer
  // is taken from.
  if constexpr (!std::is_same_v<IFactory, IBaseFactory>) {
    if (iid == IFactory::kIid || iid == IBaseFactoryEx::kIid) {
      return static_cast<IFactory*>(static_cast<IDispatchImpl<IFactory>*>(this));
    }
  }
  return nullptr;
}

template <class IFactory, class Entity, class Item>
HRESULT CHostFactoryBase<IFactory, Entity, Item>::KeyToText(const VARIANT& keyIn, CBstr& text) {
  const VARIANT& key = Referred(keyIn);
  CBstr name;
  // Three kinds of key go to the base: those that are no text, empty texts, and texts that parse
  // as an entity key. What remains is a name. The base gets keyIn as it was given, not the
  // dereferenced value.
  if (!TextOfKey(key, name) || name.IsEmpty() || CExtensibleID::Parse(name)) return Base::KeyToText(keyIn, text);
  text = CBstr();
  try {
    if (names_->Find(name.View(), text)) return S_OK;
  } catch (...) {
    // A table that cannot be read is asked again of the server.
  }
  CFrec request;
  request.Add(u"IDS", name);
  request.Add(u"TABLE_NAME", this->TableName());
  CBstr answerText;
  HRESULT hr = this->CallGeneric(CBstr(u"GetSimpleKeyEntity"), request, answerText);
  if (FAILED(hr)) return hr;
  CFrec answer(answerText);
  // An answer without a record gives 0, the same as an ID of 0, and both lead to a placeholder. If
  // "lab1" is unknown and is the first such name of its kind, it gets -1000000, and later lookups
  // find that in the table without another server call.
  LONG number = answer.ReadRecord() == 1 ? answer.GetLong(u"ID") : 0;
  // A name the server does not know stands for a number no row has.
  if (number == 0) number = NextPlaceholderKey(kTraits.kind);
  VARIANT numeric = IdKey(number);
  if (FAILED(hr = Base::KeyToText(numeric, text))) return hr;
  // No table lock is held during the server call, so another thread may have filed the same name
  // meanwhile. The text that Keep hands back is therefore the one to return, not the one just
  // built.
  text = names_->Keep(name.View(), text);
  return S_OK;
}

template <class IFactory, class Entity, class Item>
HRESULT CHostFactoryBase<IFactory, Entity, Item>::FetchList(FetchListParams& params) {
  CFrec request;
  request.Add(u"IDS", params.filter);
  request.Add(u"TABLE_NAME", this->TableName());
  if (!params.fields.IsEmpty()) {
    const EntityTypeInfo* type = this->FieldType();
    const IObjectTypeTable* types = ObjectTypeTable();
    // The object type table is asked only when the factory has no field type of its own. If
    // neither knows the type, a default EntityTypeInfo supplies the chunk size, so a request with
    // FIELDS still carries a LIMIT.
    if (!type && types) type = types->FindByTable(this->TableName());
    request.Add(u"FIELDS", params.fields);
    request.AddLong(u"LIMIT", type ? type->fetchChunkSize : EntityTypeInfo{}.fetchChunkSize);
  }
  CBstr answer;
  HRESULT hr = this->CallGeneric(CBstr(u"GetSimpleKeyEntity"), request, answer);
  if (FAILED(hr)) return hr;
  CFillFieldsParams fill(params, answer);
  // The list is read before any name is learnt, so an answer that cannot be read leaves the name
  // table as it was.
  if (FAILED(hr = this->ReadListAnswer(fill))) return hr;
  // Each row's name now stands for its key, a placeholder given before
  // the row existed included.
  CFrec records(answer);
  while (records.ReadRecord() == 1) {
    // FIELDS holds a record of its own inside the row's record, hence the second CFrec below. A
    // row without an ID, without FIELDS or without the name column teaches nothing and is passed
    // over; the list itself still succeeds.
    if (!records.Exists(u"ID") || records.Get(u"FIELDS").IsEmpty()) continue;
    CFrec fields(records.Get(u"FIELDS"));
    if (fields.ReadRecord() != 1 || !fields.Exists(kTraits.nameColumn)) continue;
    const CBstr name = fields.Get(kTraits.nameColumn);
    VARIANT numeric = IdKey(records.GetLong(u"ID"));
    CBstr key;
    if (!name.IsEmpty() && SUCCEEDED(Base::KeyToText(numeric, key))) names_->Replace(name.View(), key);
  }
  return S_OK;
}

template <class IFactory, class Entity, class Item>
HRESULT CHostFactoryBase<IFactory, Entity, Item>::BeforeRemoveItems(const CBstr& ids, const CBstr&, CFrec& request) {
  CBstr removed;
  return DeleteSimpleKeyEntity(*this, ids, removed, request);
}

template <class IFactory, class Entity, class Item>
HRESULT CHostFactoryBase<IFactory, Entity, Item>::RemoveItem(VARIANT ItemKey) {
  const HRESULT hr = Base::RemoveItem(ItemKey);
  if (FAILED(hr)) return hr;
  try {
    // Reached only after a successful removal, so a failed one leaves the name resolvable. Were
    // the entry kept, KeyToText would go on answering the name with the key of the deleted row.
    const CBstr text(CBstr::FromVariant(Referred(ItemKey)));
    if (!text.IsEmpty()) names_->Erase(text.View());
  } catch (...) {
    // The removal is done; an entry left behind is asked again later.
  }
  return hr;
}

template <class IFactory, class Entity, class Item>
HRESULT CHostFactoryBase<IFactory, Entity, Item>::GetItemId(IDispatch* item, VARIANT* id) {
  if (!item || !id) return E_POINTER;
  CComPtr<IBaseField> field;
  HRESULT hr = item->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&field));
  if (FAILED(hr)) return hr;
  // get_Field takes a BSTR, so the column name is allocated for this call and freed whatever the
  // call answers.
  BSTR column = SysAllocString(kTraits.keyColumn);
  if (!column) return E_OUTOFMEMORY;
  hr = field->get_Field(column, id);
  SysFreeString(column);
  return hr;
}

template <class IFactory, class Entity, class Item>
HRESULT CHostFactoryBase<IFactory, Entity, Item>::CreateItemObject(RefPtr<ICachedEntity>& item) {
  return MakeSimpleKeyItemEntity(*this, this->ItemBinding(), bindings_, item,
                                 [&](const std::shared_ptr<CItemBinding>& binding) {
                                   // The entity shares this very table, not a copy: its
                                   // OnAfterCreate files the new key where this factory's
                                   // KeyToText looks. Shared ownership also keeps the table alive
                                   // for an entity that outlives the factory.
                                   return std::make_shared<Entity>(binding, names_);
                                 });
}

template <class IFactory, class Entity, class Item>
HRESULT CHostFactoryBase<IFactory, Entity, Item>::CreateItemCOMWrapper(std::shared_ptr<CQvBaseField> entity,
                                                                       IDispatch** item) {
  return WrapItemAs<Item>(*this, entity, item);
}

template <class IFactory, class Entity, class Item>
HRESULT CHostFactoryBase<IFactory, Entity, Item>::ItemOfCreated(const CBstr& answerText, const CBstr& name,
                                                                IDispatch** item) {
  CFrec answer(answerText);
  const LONG id = answer.ReadRecord() == 1 ? answer.GetLong(u"ID") : 0;
  // Only a positive id is taken for a created row: 0 is what an answer without a record gives, and
  // placeholders are negative.
  if (id <= 0) return this->Fail(5000, u"The server gave the new item no id.");
  VARIANT numeric = IdKey(id);
  CBstr key;
  HRESULT hr = Base::KeyToText(numeric, key);
  if (FAILED(hr)) return hr;
  // Filed before the item is made, so that the name finds this row even
  // where it was given a placeholder before.
  if (!name.IsEmpty()) names_->Replace(name.View(), key);
  return this->ItemBody(numeric, item);
}

// The member templates are defined in this source file, so other sources link against these two
// instantiations. A further combination of factory, entity and item needs its own line here and
// its own kTraits above.
template class CHostFactoryBase<IBaseFactory, CQvBaseHost, CHost>;
template class CHostFactoryBase<IHostGroupFactory, CQvBaseHostGroup, CHostGroup>;
