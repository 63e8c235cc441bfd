#pragma once
// CDesignStepFactory: the factory template over "DESSTEPS" (4), the steps
// of one test (its owner). Steps are added by the server's PostDesStep
// from a name or an array of name, description, order and called test (a
// null key makes a new step the client posts itself), removed by
// DeleteDesStep, and listed by GetDesStepValue with the test's id. The
// test hears of each: event 14 locks it for a new step, 15 lets it go, 1
// and 2 change its count of steps.
#include "client/framework/factory_template/qv_base_factory.h"

class CDesignStepFactory : public CQvBaseFactory<IBaseFactory> {
 public:
  // The owning test's id; -1 without an owner.
  LONG TestId();

  // ---- IBaseFactory -------------------------------------------------------
  HRESULT AddItem(VARIANT ItemData, IDispatch** pItem) override;

  // ---- ISupportCopyPaste* ---------------------------------------------------
  // The base's copy record with the test's id (TESTID).
  HRESULT CopyToClipBoard(BSTR IDSFilter, LONG mode, BSTR Path, BSTR* pVal) override;
  // The base's paste with the place of the steps (ORDER); the test counts
  // the steps pasted (event 1), and a warning of the server is then the
  // call's failure (1055 with its text).
  HRESULT PasteFromClipBoard(BSTR ClipboardData, BSTR TargetID, LONG mode, LONG OrderID) override;
  HRESULT PasteFromClipBoardEx(BSTR ClipboardData, BSTR TargetID, LONG mode, LONG OrderID, BSTR* pVal) override;

  // ---- CBaseFactory -------------------------------------------------------
  // The parameter data of the called test and the version number come with
  // every list.
  HRESULT FillQvFields() override;
  // DeleteDesStep of the ids; the test is handed its new parameter data.
  HRESULT BeforeRemoveItems(const CBstr& ids, const CBstr& text, CFrec& request) override;
  // The test counts that many steps fewer (event 2, "EMP_DES" and the count).
  HRESULT AfterRemoveItems(const CBstr& ids, const CBstr& text, CFrec& request) override;

 protected:
  explicit CDesignStepFactory(const FactoryClass& row) : CQvBaseFactory(row) {}
  HRESULT CreateItemObject(RefPtr<ICachedEntity>& item) override;
  // Every step handed out is attached to the factory's test.
  HRESULT CreateItemCOMWrapper(std::shared_ptr<CQvBaseField> entity, IDispatch** item) override;
  // TESTID and INCLUDE_RELATED_DATA; the test's baseline or version.
  HRESULT AddOwnerContext(CFrec& request, const CBstr& filter) override;

 public:
  // A version's or a baseline's steps come from "GetHistDesStepValue".
  HRESULT FetchList(FetchListParams& params) override;
  // 19: the test's lists of steps go; the others as the base.
  LONG OnNotify(LONG& eventValue, CBstr& text, void* argument) override;

 protected:

 private:
  HRESULT AddNamedItem(const VARIANT& data, IDispatch** item);
  HRESULT PasteSteps(BSTR data, BSTR target, LONG mode, LONG order, CBstr& answer);
  HRESULT ReadItemData(const VARIANT& data, CFrec& request);
  HRESULT TellTest(LONG code, std::u16string_view text);
  // The test's key names a version or a baseline.
  bool ShowsVersion();
  GUID SourceGuid() const { return FieldType() ? FieldType()->typeGuid : GUID{}; }
};

// Makes the class's objects in place of the template's
// (SetFactoryObjectMaker); Unregister gives the row back to the template.
void RegisterDesignStepFactory();
void UnregisterDesignStepFactory();
