#pragma once
// CTSTestFactory: the factory template over the test instances ("TESTCYCL",
// 12), with test instances (CTSTest over CQvBaseTSTest) as its items. A
// factory belongs to a test set (the test set's TSTestFactory: its lists
// and additions are that set's), to a test-lab folder (the flat view of
// its test sets' instances) or to nobody (the connection's: any instance
// by its ID). Beside IDs it takes the keys that name an instance by its
// test and instance number ("12~3", [12, 3], [12, 3, 7]), looked up in the
// project's map of those keys, which its list answers fill.
//
// Lock order: the factory's lock, then an entity's; the connection's item
// events are fired with the factory's lock let go.
#include <memory>

#include "client/framework/factory_mail/factory_clipboard.h"
#include "client/framework/factory_template/qv_base_factory.h"

#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Woverloaded-virtual"
#endif
class CTSTestFactory : public CQvBaseFactory<IBaseFactory> {
 public:
  static constexpr LONG kTestSetType = 11;
  static constexpr LONG kFolderType = 18;

  // The test set the factory belongs to; -1 for none.
  LONG TestSetId();
  // The binding of a test set's factory (owner 11): the test set's id is
  // the key's number, or the id of its key text.
  HRESULT InitializeForTestSet(const VARIANT& ownerKey, bool ownerIsVirtual, const CRemApiLinkXPtr& link);
  // The binding of a test-lab folder's flat view (owner 18): every test
  // set below the folder's path.
  HRESULT InitializeForFolder(const VARIANT& folderKey, const CBstr& folderPath, const CRemApiLinkXPtr& link);

  // ---- IBaseFactory ---------------------------------------------------------
  // The keys of an instance by its test and number are looked up first.
  HRESULT get_Item(VARIANT ItemKey, IDispatch** pItem) override;
  // Null: a new instance, posted later. A test id or test object: one new
  // instance of it; an array or list of them: a list of the new ones, made
  // by one PostTSTest.
  HRESULT AddItem(VARIANT ItemData, IDispatch** pItem) override;
  // ---- ISupportCopyPaste*: the target is always the factory's test set ------
  // The copied instances name the test set they come from (SOURCEID).
  HRESULT CopyToClipBoard(BSTR IDSFilter, LONG mode, BSTR Path, BSTR* pVal) override;
  // The pasted instances take the place OrderID among the set's (ORDER).
  HRESULT PasteFromClipBoard(BSTR ClipboardData, BSTR TargetID, LONG mode, LONG OrderID) override;
  HRESULT PasteFromClipBoardEx(BSTR ClipboardData, BSTR TargetID, LONG mode, LONG OrderID, BSTR* pVal) override;

  // ---- CBaseFactory -----------------------------------------------------
  // The owner decides the test set: 11 its id, anything else none.
  HRESULT InitializeFactory(LONG ownerTypeCode, const VARIANT& ownerKey, bool ownerIsVirtual,
                            const CRemApiLinkXPtr& link) override;
  using CQvBaseFactory<IBaseFactory>::InitializeFactory;
  // 9: the test set was posted, its new key text names its id.
  LONG OnNotify(LONG& eventValue, CBstr& text, void* argument) override;
  // A composite key found in the project's map gives the key text it maps
  // to; a text that names an ID ("5~12~40") the ID's key text.
  HRESULT KeyToText(const VARIANT& key, CBstr& text) override;
  // A composite key's instance is made with the ID its key names (-1 for
  // a test and number that are not mapped yet).
  HRESULT EntityIdOfKey(const VARIANT& key, VARIANT* id) override;
  HRESULT CreateItemObject(RefPtr<ICachedEntity>& item) override;
  // The template's set-up, then the instance learns the key it was asked
  // by and its test set.
  HRESULT InitItemSubtype(CQvBaseField& item, const VARIANT& key, const CRemApiLinkXPtr& link) override;
  HRESULT CreateItemCOMWrapper(std::shared_ptr<CQvBaseField> entity, IDispatch** item) override;
  // The planning test's, the configuration's and the test set's fields
  // come with the instances'.
  HRESULT FillQvFields() override;
  // GetTSTestValue of the test set (or the folder's view), the composite
  // keys of the answer entered in the project's map.
  HRESULT FetchList(FetchListParams& params) override;
  // DeleteTSTest of the ids; their composite keys leave the map.
  HRESULT BeforeRemoveItems(const CBstr& ids, const CBstr& text, CFrec& request) override;

 protected:
  explicit CTSTestFactory(const FactoryClass& row) : CQvBaseFactory(row) {}

 private:
  // The list request of a filter (test_instance_list.cpp).
  bool BuildInstanceListRequest(const CBstr& filter, const CBstr& fields, CFrec& request,
                                std::map<LONG, CBstr>& groupingFields);
  // The map entries and cached values of an answer's instance records.
  void RegisterCompositeKeys(const CBstr& answer);
  // An array key as the text key get_Item hands on: the key text it maps
  // to, else the test and instance number as "test~instance".
  HRESULT ArrayKeyAsText(const VARIANT& key, VARIANT& text);
  // AddItem of test ids (test_instance_add.cpp).
  HRESULT AddInstances(const VARIANT& data, IDispatch** item);
  HRESULT CollectTestIds(const VARIANT& data, std::vector<LONG>& ids, bool& single);
  GUID SourceGuid() const { return FieldType() ? FieldType()->typeGuid : GUID{}; }

  // Under the factory's lock.
  LONG testSetId_ = -1;
  CBstr folderPath_;
  bool adding_ = false;
  CFactoryClipboard clipboard_{*this};
};
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

// Makes the class's objects in place of the template's
// (SetFactoryObjectMaker); Unregister gives the row back to the template.
void RegisterTSTestFactory();
void UnregisterTSTestFactory();
