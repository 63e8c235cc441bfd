#pragma once
// The change-set factories over the factory template: CChangeFactory
// ("CHANGE", 15, no owner) and CChangeEntryFactory ("CHANGE_ENTRY", 16),
// the entries of one change, bound to the change's key (its lists name it
// as OWNER_ID). Both make items from a null key only (the template's
// AddItem). Removals go with DeleteChange and DeleteChangeEntry (the
// entries' naming the change as CHANGE_ID); a change's removal tells the
// defects it was linked to (event 2), from the answer's DATA records.
//
// Locks: the factory's, then an entity's; the defects are told with the
// factory's lock let go.
#include "client/framework/factory_template/qv_base_factory.h"

class CChangeFactory : public CQvBaseFactory<IBaseFactory> {
 public:
  HRESULT BeforeRemoveItems(const CBstr& ids, const CBstr& text, CFrec& request) override;
  HRESULT AfterRemoveItems(const CBstr& ids, const CBstr& text, CFrec& request) override;
  // The table's fields, and the linked defects' ids always among those a
  // list asks for: the change set's own Links reads them.
  HRESULT FillQvFields() override;

 protected:
  explicit CChangeFactory(const FactoryClass& row) : CQvBaseFactory(row) {}
  HRESULT CreateItemObject(RefPtr<ICachedEntity>& item) override;
  HRESULT CreateItemCOMWrapper(std::shared_ptr<CQvBaseField> entity, IDispatch** item) override;
};

class CChangeEntryFactory : public CQvBaseFactory<IBaseFactory> {
 public:
  // Binds the factory to its change: the change's key text, whether the
  // change is new, and the link.
  HRESULT InitializeEntryFactory(const CBstr& changeKey, bool changeIsVirtual, const CRemApiLinkXPtr& link);
  HRESULT BeforeRemoveItems(const CBstr& ids, const CBstr& text, CFrec& request) override;
  // Every entry made learns its change's key.
  HRESULT InitItemSubtype(CQvBaseField& item, const VARIANT& key, const CRemApiLinkXPtr& link) override;

 protected:
  explicit CChangeEntryFactory(const FactoryClass& row) : CQvBaseFactory(row) {}
  HRESULT CreateItemObject(RefPtr<ICachedEntity>& item) override;
  HRESULT CreateItemCOMWrapper(std::shared_ptr<CQvBaseField> entity, IDispatch** item) override;
  // OWNER_ID: the change's id.
  HRESULT AddOwnerContext(CFrec& request, const CBstr& filter) override;

 private:
  // The change's id, or its key text when that names none.
  CBstr ChangeId();

  // Under the factory's lock.
  CBstr changeKey_;
};

// A new entry factory bound to the change, its own face as IDispatch.
HRESULT CreateChangeEntryFactory(const CBstr& changeKey, bool changeIsVirtual, const CRemApiLinkXPtr& link,
                                 IDispatch** factory);

// Makes the two classes' objects in place of the template's
// (SetFactoryObjectMaker); Unregister gives the rows back to the template.
void RegisterChangeFactories();
void UnregisterChangeFactories();
