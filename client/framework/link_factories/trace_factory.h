#pragma once
// The trace factory of a requirement (CReq2ReqTraceFactory): the traces of
// the REQ_TRACE table between its owner requirement and the requirements
// it is traced to (direction 1) or from (direction 0). The factory
// template with IReqTraceFactory as its own face; the requirement binds it
// once (InitializeTraceFactory). Its lists are read with the generic call
// "GetTraceValue", new traces sent with "PostTrace" and traces removed
// with "DeleteTrace", whose answer gives the requirements their new
// counts of traces.
#include "client/framework/factory_template/qv_base_factory.h"
#include "client/idl/link_factories.h"

class CReqTraceFactory : public CQvBaseFactory<IReqTraceFactory> {
 public:
  // Binds the factory to its requirement: the owner's id (the key's
  // number, or the id of its key text; -1 without one) and the direction,
  // then the factory base's binding.
  HRESULT InitializeTraceFactory(LONG ownerTypeCode, const VARIANT& ownerKey, bool ownerIsVirtual, LONG direction,
                                 const CRemApiLinkXPtr& link);

  // A null key: a new trace to be posted later. A requirement or its id:
  // the trace to it, posted at once.
  HRESULT AddItem(VARIANT ItemData, IDispatch** pItem) override;

  // ---- CBaseFactory -----------------------------------------------------
  HRESULT FetchList(FetchListParams& params) override;
  HRESULT BeforeRemoveItems(const CBstr& ids, const CBstr& text, CFrec& request) override;
  HRESULT AfterRemoveItems(const CBstr& ids, const CBstr& text, CFrec& request) override;
  // The installed trace class's entity and automation object
  // (item_classes.h), else the template's.
  HRESULT CreateItemObject(RefPtr<ICachedEntity>& item) override;
  HRESULT CreateItemCOMWrapper(std::shared_ptr<CQvBaseField> entity, IDispatch** item) override;
  // The template's set-up, then the new item of the installed class learns
  // its requirement's key text and the direction.
  HRESULT InitItemSubtype(CQvBaseField& item, const VARIANT& key, const CRemApiLinkXPtr& link) override;
  // With the trace class installed, a number is the key text of that trace
  // as its requirement's traces in the direction know it: the trace's key,
  // "|", the requirement's key and "|" the direction, so that the two ends
  // of one trace hold an object each. Without it, the template's.
  HRESULT KeyToText(const VARIANT& key, CBstr& text) override;

 protected:
  explicit CReqTraceFactory(const FactoryClass& row);

 private:
  // "TRACED_TO" for a direction other than 0, else "TRACED_FROM".
  const char16_t* DirectionText() const;
  HRESULT AddTraceTo(const VARIANT& data, IDispatch** item);
  // The requirement's own key text: the owner key without the direction
  // the factory's key adds.
  CBstr RequirementKeyText();

  LONG ownerId_ = -1;
  LONG direction_ = 0;
};

// Makes the trace factory of a requirement in a direction, bound as the
// requirement binds it; its own face as IDispatch.
HRESULT CreateReqTraceFactory(LONG ownerTypeCode, const VARIANT& ownerKey, bool ownerIsVirtual, LONG direction,
                              const CRemApiLinkXPtr& link, IDispatch** factory);

// Installs the link and trace factory classes as the makers of their rows,
// so that the server link's creators make them; Uninstall gives the rows
// back to the template.
void InstallLinkFactoryClasses();
void UninstallLinkFactoryClasses();
