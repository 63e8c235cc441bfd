#pragma once
// CBPComponentFactory: the factory of flow rows (BPTEST_TO_COMPONENTS,
// 24): the connection's, a test's (owner type 10) or a row's (24, the rows
// below a group, switch or case). It keeps the flow's test id (BC_FLC_ID of
// new rows, PARENT_TEST_ID of removals; -1 for none).
//   - AddItem of a component id or {id[, subtype[, order]]} creates the row
//     on the server at once and tells the owner that its test holds rows
//     (27 "Y"); AddItem of Null makes an unposted row.
//   - Removals send the test id, and, from
//     RemoveItemAndAutoDeleteParametersFromTestLevel, the request to remove
//     the test parameters only the rows used; the owner hears the test's
//     TS_HAS_COMPONENTS (27).
//   - MoveList moves rows below a new parent ("MoveBpToComponents"), the
//     moved rows in memory taking their new orders and parents;
//     IsValidMoveList asks whether such a move may be made.
#include "client/entities/business_components/flows/flow_factory.h"
#include "client/entities/business_components/flows/flow_row.h"

#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Woverloaded-virtual"
#endif
class CBPComponentFactory : public CFlowFactory<IBPComponentFactory2, CBaseBPComponent, CBPComponent> {
  using Flow = CFlowFactory<IBPComponentFactory2, CBaseBPComponent, CBPComponent>;

 public:
  IUnknown* OwnFaceFor(REFIID iid);
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

  HRESULT AddItem(VARIANT ItemData, IDispatch** pItem) override;
  HRESULT RemoveItem(VARIANT ItemKey) override;
  HRESULT RemoveItemAndAutoDeleteParametersFromTestLevel(VARIANT ItemKey, BSTR* pVal) override;
  HRESULT MoveList(VARIANT vBPComponentIds, LONG StartingOrder, LONG NewParentId, BSTR NewParentType,
                   LONG bpCompAfterNewLocationId) override;
  HRESULT IsValidMoveList(BSTR movedBPComponentIds, LONG bpCompAfterNewLocationId, VARIANT_BOOL* pVal) override;

  // The flow's test id, given by whoever opens the factory.
  void SetTestId(LONG testId);
  LONG TestId();

 protected:
  using Flow::Flow;
  // A row the factory prepares learns the flow's test id (none for a
  // factory without an owner).
  HRESULT InitItemSubtype(CQvBaseField& item, const VARIANT& key, const CRemApiLinkXPtr& link) override;
  HRESULT BeforeRemoveItems(const CBstr& ids, const CBstr& text, CFrec& request) override;
  HRESULT AfterRemoveItems(const CBstr& ids, const CBstr& text, CFrec& answer) override;

 private:
  HRESULT AddOnServer(const VARIANT& given, IDispatch** item);
  HRESULT TellOwner(const CBstr& hasComponents);
  // The factory's project, and its owner's key as the context of the rows
  // it tells.
  RowTelling Telling();

  // Under the factory's lock.
  LONG testId_ = -1;
  bool autoDelete_ = false;
  CBstr autoDeletionResults_;
};
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

// The factory of a flow's rows made for the class's row; Unregister gives
// the row back.
void RegisterBPComponentFactory();
void UnregisterBPComponentFactory();

// A new row factory owned by the entity of the type code and key, for the
// test id, its items' AutoPost given.
HRESULT OpenBPComponentFactory(LONG testId, LONG ownerTypeCode, const CBstr& ownerKey, bool ownerIsNew,
                               const CRemApiLinkXPtr& link, bool itemsAutoPost, IDispatch** factory);
