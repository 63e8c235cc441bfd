#pragma once
// CStepFactory and CBPStepFactory ("STEP", 9): the steps of one run, the
// run key the factory keeps (-1 until it is bound to a run, changed by the
// run's event 9). Steps are added on the server at once by PostStep from
// a name or an array of up to seven texts (name, status, description,
// path, line number, mode, order), or made new by a null key and posted by
// the client; listed by GetStepValue with the run key, the linkage flag
// and the related data; removed by DeleteStep. Test records a step answer
// carries ("TEST") go to the test factory.
//
// Locks: the factory's, then an entity's. AddItem runs without the
// factory's lock (the list-cache drop takes it itself); the run key is
// read and written under it.
#include "client/framework/factory_template/qv_base_factory.h"

class CBaseStepFactory : public CQvBaseFactory<IBaseFactory> {
 public:
  using CQvBaseFactory<IBaseFactory>::InitializeFactory;

  // The run whose steps the factory serves; -1 when unknown.
  LONG RunKey();

  // ---- IBaseFactory -------------------------------------------------------
  HRESULT AddItem(VARIANT ItemData, IDispatch** pItem) override;

  // ---- CBaseFactory -------------------------------------------------------
  // Binds to the run (owner type 8) and takes its id from the key: a
  // number (VT_I4) or the id of a key text.
  HRESULT InitializeFactory(LONG ownerTypeCode, const VARIANT& ownerKey, bool ownerIsVirtual,
                            const CRemApiLinkXPtr& link) override;
  HRESULT FetchList(FetchListParams& params) override;
  // DeleteStep of the ids; the answer's IDS are those removed.
  HRESULT BeforeRemoveItems(const CBstr& ids, const CBstr& text, CFrec& request) override;
  // 9: the run got its id (the text: its key text or id); then as the base.
  LONG OnNotify(LONG& eventValue, CBstr& text, void* argument) override;

 protected:
  explicit CBaseStepFactory(const FactoryClass& row) : CQvBaseFactory(row) {}
  // The list's fetch size: the step type's.
  virtual LONG FetchRange();
  HRESULT CreateItemObject(RefPtr<ICachedEntity>& item) override;
  // Every step handed out is attached to the factory's run.
  HRESULT CreateItemCOMWrapper(std::shared_ptr<CQvBaseField> entity, IDispatch** item) override;

 private:
  // The request of a step made on the server at once, from a name or an
  // array; E_INVALIDARG for any other form or an empty name, 1561 for an
  // array of more than seven.
  HRESULT BuildAddRequest(const VARIANT& data, LONG runKey, CFrec& request);
  HRESULT AddOnServer(const VARIANT& data, LONG runKey, IDispatch** item);
  GUID SourceGuid() const { return FieldType() ? FieldType()->typeGuid : GUID{}; }

  // Under the factory's lock.
  LONG runKey_ = -1;
};

class CStepFactory : public CBaseStepFactory {
 protected:
  using CBaseStepFactory::CBaseStepFactory;
};

// The business-process run's steps: the same table and rules, listed
// 1000 at a time, as the flow's own tables are, rather than by the step
// type's fetch size.
class CBPStepFactory : public CBaseStepFactory {
 protected:
  using CBaseStepFactory::CBaseStepFactory;
  LONG FetchRange() override { return 1000; }
};

// Makes the two classes' objects in place of the template's
// (SetFactoryObjectMaker); Unregister gives the rows back to the template.
void RegisterStepFactories();
void UnregisterStepFactories();
