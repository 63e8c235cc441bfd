#pragma once
// CConditionFactory: the execution conditions of one test set
// ("CONDITION", 3), with IConditionFactory as its own face and conditions
// (CCondition over CConditionEntity) as its items. The conditions live in
// the factory and in the project's data cache only: the factory is loaded
// from the test set's stored text (CY_DESCRIPTION), adds, changes and
// removes conditions without the server, and Save writes them all back
// into the test set and posts it.
//
// Lock order: the factory's lock (its map of conditions and the next
// number), then a condition's; the test set is read, changed and posted
// with the factory's lock let go.
#include <map>
#include <memory>
#include <string>

#include "client/framework/factory_template/qv_base_factory.h"
#include "client/idl/test_lab.h"

// The automation faces take their arguments as the interfaces declare
// them, beside the factory base's C++ forms of the same names; hiding
// those is intended, as in the template.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Woverloaded-virtual"
#endif
class CConditionFactory : public CQvBaseFactory<IConditionFactory> {
 public:
  using OwnFace = IConditionFactory;

  // Binds the factory to its test set (owner type 11) and loads the
  // conditions of the text; an empty text is read from the test set itself
  // (its CY_DESCRIPTION), "[EMPTY]" in any case holds none.
  HRESULT InitializeForTestSet(const VARIANT& ownerKey, const CBstr& conditions, bool ownerIsNew,
                               const CRemApiLinkXPtr& link);
  // Puts each record of the text (one per condition) into the data cache
  // and makes its condition; records numbered below 0 are skipped, and the
  // next added condition is numbered above the highest.
  HRESULT LoadConditions(const CBstr& conditions);
  LONG NextConditionNumber();
  LONG TestSetId();

  // ---- IBaseFactory / IConditionFactory --------------------------------------
  HRESULT get_Item(VARIANT ItemKey, IDispatch** pItem) override;
  // Only the empty filter (or "[empty]": an empty list) is known: 1221.
  HRESULT NewList(BSTR Filter, IList** pList) override;
  // An array of type (1), source, target, value and an optional
  // description: a new condition, numbered next.
  HRESULT AddItem(VARIANT ItemData, IDispatch** pItem) override;
  HRESULT RemoveItem(VARIANT ItemKey) override;
  HRESULT Save() override;

  // ---- CBaseFactory -----------------------------------------------------
  HRESULT get_Item(const VARIANT& key, IDispatch** item) override;
  // A number is the key text of that condition of the test set: the
  // condition's own key, "|" and the test set's key. Null is the empty
  // text, any other key its text.
  HRESULT KeyToText(const VARIANT& key, CBstr& text) override;
  // Exactly the six condition columns, in record order.
  HRESULT FillQvFields() override;
  HRESULT CreateItemObject(RefPtr<ICachedEntity>& item) override;
  // The new condition learns its test set's key.
  HRESULT InitItemSubtype(CQvBaseField& item, const VARIANT& key, const CRemApiLinkXPtr& link) override;
  HRESULT CreateItemCOMWrapper(std::shared_ptr<CQvBaseField> entity, IDispatch** item) override;

 protected:
  explicit CConditionFactory(const FactoryClass& row) : CQvBaseFactory(row) {}

 private:
  // Item of both faces.
  HRESULT ItemOfKey(const VARIANT& key, IDispatch** item);
  // The template's item, entered into the map under its key text.
  HRESULT ItemEntered(const VARIANT& key, IDispatch** item);
  // The records of the conditions in key-text order, read through their
  // faces; a failing read ends it.
  HRESULT WriteConditions(CBstr& records);

  LONG testSetId_ = -1;
  LONG nextNumber_ = 0;
  CBstr text_;
  std::map<std::u16string, CComPtr<ICondition>> conditions_;
};
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

// A new condition factory bound to a test set and loaded (the test set's
// ConditionFactory); its own face as IDispatch.
HRESULT CreateConditionFactory(const VARIANT& ownerKey, const CBstr& conditions, bool ownerIsNew,
                               const CRemApiLinkXPtr& link, IDispatch** factory);

// Makes the class's objects in place of the template's
// (SetFactoryObjectMaker); Unregister gives the row back to the template.
void RegisterConditionFactory();
void UnregisterConditionFactory();
