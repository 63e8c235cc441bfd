/*
 * Fills in the factory template's hooks for change sets and their entries: which item and wrapper
 * to make, what a removal sends, and how a factory learns its owner. A removal runs in two steps
 * over one shared request record: the before step adds its parameters, sends it and leaves the
 * server's answer in it, and the change factory's after step reads the defects to tell from there.
 * An entry factory has to be bound to its change first, because the stored key text goes into its
 * list requests, its removals and the entries it makes.
 */
#include "client/entities/requirements/change_sets/change_factories.h"

#include <new>
#include <vector>

#include "client/core/entities/entity_key.h"
#include "client/core/errors/global_errors.h"
#include "client/core/records/frec.h"
#include "client/core/text/value_text.h"
#include "client/entities/requirements/change_sets/change.h"
#include "client/entities/requirements/change_sets/change_entity.h"
#include "client/framework/factory_template/factory_object.h"
#include "client/framework/factory_template/own_item_wrapper.h"
#include "client/framework/factory_template/shared_entity_ref.h"
#include "client/framework/link_factories/bound_factory.h"
#include "platform/errors/com_error.h"

namespace {

constexpr LONG kChangeType = 15;
constexpr LONG kUnlinked = 2;

// Sends a removal with its server member and leaves the answer in the
// request for AfterRemoveItems.
HRESULT SendRemoval(CBaseFactory& factory, CProjectEntityServer::FetchMember member, CFrec& request) {
  // CallServer can report failure by its result or by throwing; both leave here as an HRESULT, and
  // the request keeps its sent text in either case.
  try {
    CBstr answer;
    const HRESULT hr = factory.CallServer(member, request, answer);
    if (FAILED(hr)) return hr;
    // The answer takes the place of the request's text, and reading its first record lets
    // AfterRemoveItems ask for DATA straight away.
    request.SetText(answer);
    request.ReadRecord();
    return S_OK;
  } catch (const qv::ComError& error) {
    return factory.Fail(error);
  } catch (...) {
    return factory.Fail(5000, u"Unknown error");
  }
}

// One maker per factory class, with the signature SetFactoryObjectMaker takes.
template <class Factory>
HRESULT MakeChangeFactory(const FactoryClass& row, IUnknown** factory) {
  return MakeFactoryObject<CFactoryObject<IBaseFactory, Factory>>(row, factory);
}

}  // namespace

// ---- CChangeFactory ----------------------------------------------------------

HRESULT CChangeFactory::CreateItemObject(RefPtr<ICachedEntity>& item) {
  return MakeLinkedItemEntity<CQvBaseChange>(*this, ItemBinding(), item);
}

HRESULT CChangeFactory::CreateItemCOMWrapper(std::shared_ptr<CQvBaseField> entity, IDispatch** item) {
  return WrapItemAs<CChange>(*this, entity, item);
}

HRESULT CChangeFactory::FillQvFields() {
  // Held over both steps, so that no other holder of the lock finds the fields filled but the
  // defect links not yet in their group.
  const ScopedLock guard(this);
  const HRESULT hr = CQvBaseFactory::FillQvFields();
  if (FAILED(hr)) return hr;
  return SetFieldGroupOfField(CBstr(u"CH_BUG_LINKS"), 0);
}

HRESULT CChangeFactory::BeforeRemoveItems(const CBstr& ids, const CBstr&, CFrec& request) {
  request.Add(u"IDS", ids);
  return SendRemoval(*this, &IQvServerApi::DeleteChange, request);
}

// Works only on a request that SendRemoval has already turned into the answer. An answer without
// DATA ends it with nobody told.
HRESULT CChangeFactory::AfterRemoveItems(const CBstr&, const CBstr&, CFrec& request) {
  CFrec data;
  request.GetRecord(u"DATA", data);
  if (data.GetText().IsEmpty()) return S_OK;
  std::vector<LONG> defects;
  // Links are gathered over all records before anyone is told: records with BUGLINKS "4,7" and "7"
  // give 4, 7, 7. Blank pieces are skipped, since they would otherwise be read as the id 0;
  // repeats are kept.
  while (data.ReadRecord() == 1) {
    std::vector<CBstr> ids;
    data.Get(u"BUGLINKS").SplitByChar(u',', ids);
    for (const CBstr& id : ids) {
      if (!id.IsBlank()) defects.push_back(StrToLong(id.View()));
    }
  }
  // A removed change no longer links its defects.
  return TellDefects(Link(), defects, kUnlinked, CBstr());
}

// ---- CChangeEntryFactory -----------------------------------------------------

HRESULT CChangeEntryFactory::InitializeEntryFactory(const CBstr& changeKey, bool changeIsVirtual,
                                                    const CRemApiLinkXPtr& link) {
  const ScopedLock guard(this);
  changeKey_ = changeKey;
  // Bound below the change's key, so that the change's first post gives
  // the factory the change's real key.
  return BindToOwnerText(*this, kChangeType, changeKey, changeIsVirtual, link);
}

CBstr CChangeEntryFactory::ChangeId() {
  const ScopedLock guard(this);
  // A key that names id 42 is sent as "42"; at -1 the key text itself is sent.
  const LONG id = CExtensibleID::GetIdFromText(changeKey_);
  return id == -1 ? changeKey_ : CBstr(id);
}

HRESULT CChangeEntryFactory::AddOwnerContext(CFrec& request, const CBstr&) {
  request.Add(u"OWNER_ID", ChangeId());
  return S_OK;
}

HRESULT CChangeEntryFactory::BeforeRemoveItems(const CBstr& ids, const CBstr&, CFrec& request) {
  request.Add(u"IDS", ids);
  // ChangeId takes and releases the factory's lock by itself, so this method holds none while the
  // server is called.
  request.Add(u"CHANGE_ID", ChangeId());
  return SendRemoval(*this, &IQvServerApi::DeleteChangeEntry, request);
}

HRESULT CChangeEntryFactory::CreateItemObject(RefPtr<ICachedEntity>& item) {
  return MakeLinkedItemEntity<CQvBaseChangeEntry>(*this, ItemBinding(), item);
}

HRESULT CChangeEntryFactory::CreateItemCOMWrapper(std::shared_ptr<CQvBaseField> entity, IDispatch** item) {
  return WrapItemAs<CChangeEntry>(*this, entity, item);
}

HRESULT CChangeEntryFactory::InitItemSubtype(CQvBaseField& item, const VARIANT& key, const CRemApiLinkXPtr& link) {
  const HRESULT hr = CQvBaseFactory<IBaseFactory>::InitItemSubtype(item, key, link);
  if (FAILED(hr)) return hr;
  CQvBaseChangeEntry* entry = ChangeEntryOf(&item);
  // An item of another class stays as the base has set it up, which counts as success.
  if (!entry) return S_OK;
  CBstr change;
  {
    // Only the copy is made under the factory's lock; the entry then stores the key under its own.
    const ScopedLock guard(this);
    change = changeKey_;
  }
  return entry->AttachToChange(change);
}

HRESULT CreateChangeEntryFactory(const CBstr& changeKey, bool changeIsVirtual, const CRemApiLinkXPtr& link,
                                 IDispatch** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  const FactoryClass* row = FindFactoryClass(u"CChangeEntryFactory");
  if (!row) return E_UNEXPECTED;
  // The binding step captures the arguments by reference, so it must run before this call returns.
  return MakeBoundFactory<IBaseFactory, CChangeEntryFactory>(
      *row, [&](CChangeEntryFactory& made) { return made.InitializeEntryFactory(changeKey, changeIsVirtual, link); },
      factory);
}

void RegisterChangeFactories() {
  if (const FactoryClass* row = FindFactoryClass(u"CChangeFactory")) {
    SetFactoryObjectMaker(*row, &MakeChangeFactory<CChangeFactory>);
  }
  if (const FactoryClass* row = FindFactoryClass(u"CChangeEntryFactory")) {
    SetFactoryObjectMaker(*row, &MakeChangeFactory<CChangeEntryFactory>);
  }
}

void UnregisterChangeFactories() {
  // Has to name the same classes as RegisterChangeFactories, or a class left out here keeps its
  // maker.
  for (const char16_t* name : {u"CChangeFactory", u"CChangeEntryFactory"}) {
    if (const FactoryClass* row = FindFactoryClass(name)) SetFactoryObjectMaker(*row, nullptr);
  }
}
