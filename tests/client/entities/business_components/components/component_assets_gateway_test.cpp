// A component's asset faces: factories, relations, dependencies and
// downloads come from the installed asset service for this component; its
// repository folders are its own.
#include "client/core/values/variant_helpers.h"
#include "client/framework/shared_entity_faces/entity_support_services.h"
#include "tests/client/entities/business_components/components/components_fixture.h"
#include "tests/client/support/scripted_object.h"

namespace qv::testing {
namespace {

// Answers each factory with an object of its own and records the entity
// and automation object it was asked about.
class RecordingAssets final : public IEntityAssetService {
 public:
  // The three factory methods differ only in the label they pass to Give, so the text left in
  // asked shows which of them a component's getter reached.
  HRESULT UserAssetFactory(CQvBaseField& e, IDispatch* w, const CRemApiLinkXPtr&, IDispatch** out) override {
    return Give(u"user assets", e, w, out);
  }
  HRESULT RepositoryItemFactory(CQvBaseField& e, IDispatch* w, const CRemApiLinkXPtr&, IDispatch** out) override {
    return Give(u"repository items", e, w, out);
  }
  HRESULT RelationFactory(CQvBaseField& e, IDispatch* w, const CRemApiLinkXPtr&, IDispatch** out) override {
    return Give(u"relations", e, w, out);
  }
  // The calls answering E_NOTIMPL are not the ones this test drives. The relations face's
  // Download, given a condition and a mask, arrives at DownloadFiles below.
  HRESULT Download(CQvBaseField&, IDispatch*, const CRemApiLinkXPtr&, const CBstr&) override { return E_NOTIMPL; }
  HRESULT Using(CQvBaseField&, IDispatch*, const CRemApiLinkXPtr&, IList**) override { return E_NOTIMPL; }
  HRESULT UsedBy(CQvBaseField&, IDispatch*, const CRemApiLinkXPtr&, IList**) override { return E_NOTIMPL; }
  HRESULT ContainsBrokenRelation(CQvBaseField&, IDispatch*, const CRemApiLinkXPtr&, VARIANT_BOOL* broken) override {
    *broken = VARIANT_TRUE;
    return S_OK;
  }
  // Keeps the refresh flag so the test can see that the caller's VARIANT_TRUE arrived as true, and
  // gives a fixed number to recognise in the answer.
  HRESULT Dependencies(CQvBaseField&, bool refresh, LONG& value) override {
    refreshed = refresh;
    value = 3;
    return S_OK;
  }
  HRESULT DownloadFiles(CQvBaseField&, IDispatch*, const CRemApiLinkXPtr&, const CBstr& condition, LONG mask,
                        CBstr& xml) override {
    // Both arguments go into the text, so condition ALL with mask 5 gives "ALL/5" and a lost or
    // swapped argument would show.
    xml = CBstr(condition.Str() + u"/" + CBstr(mask).Str());
    return E_FAIL;  // a failed load still describes the download
  }
  HRESULT TestStoragePath(const CBstr&, const CBstr&, const CBstr&, const CBstr&, CBstr&) override { return E_NOTIMPL; }
  HRESULT RunStoragePath(const CBstr&, const CBstr&, const CBstr&, const CBstr&, CBstr&) override { return E_NOTIMPL; }

  std::vector<std::u16string> asked;
  // Borrowed, with no reference taken: it may be used only while the test holds the component.
  IDispatch* wrapper = nullptr;
  bool refreshed = false;

 private:
  // Reads the entity's id through its own getter and joins it to the label, so component 7 asked
  // for relations records "relations of 7". The AddRef on the new object is the reference the
  // caller then owns and releases.
  HRESULT Give(const char16_t* what, CQvBaseField& entity, IDispatch* w, IDispatch** out) {
    VARIANT id;
    VariantInit(&id);
    entity.get_ID(&id);
    asked.push_back(std::u16string(what) + u" of " + CBstr(VariantToEntityId(id)).Str());
    VariantClear(&id);
    wrapper = w;
    *out = new ScriptedObject();
    (*out)->AddRef();
    return S_OK;
  }
};

TEST_F(ComponentsAtTheGateway, AComponentsAssetsComeFromTheAssetService) {
  CComPtr<IComponent> component = ItemOf<IComponent>(Components().get(), 7);
  ASSERT_TRUE(component);
  CComPtr<ISupportAssetRelations3> relations;
  CComPtr<ISupportAssets> assets;
  CComPtr<ISupportAssetRepositoryItems> items;
  CComPtr<ISupportAssetsInternal> folders;
  ASSERT_EQ(component->QueryInterface(ISupportAssetRelations3::kIid, reinterpret_cast<void**>(&relations)), S_OK);
  ASSERT_EQ(component->QueryInterface(ISupportAssets::kIid, reinterpret_cast<void**>(&assets)), S_OK);
  ASSERT_EQ(component->QueryInterface(ISupportAssetRepositoryItems::kIid, reinterpret_cast<void**>(&items)), S_OK);
  ASSERT_EQ(component->QueryInterface(ISupportAssetsInternal::kIid, reinterpret_cast<void**>(&folders)), S_OK);

  // No asset service: nothing to answer with.
  CComPtr<IDispatch> made;
  // This has to run before a service is installed below.
  EXPECT_EQ(relations->get_AssetRelationFactory(&made), REGDB_E_CLASSNOTREG);
  EXPECT_FALSE(made);

  auto service = std::make_shared<RecordingAssets>();
  SetEntityAssetService(service);
  // A failed ASSERT returns from the test at once; the destructor still takes the service out, so
  // later tests in the process do not meet it.
  struct Uninstall {
    ~Uninstall() { SetEntityAssetService(nullptr); }
  } uninstall;
  // Pairs a getter with the whole record it should leave: label and component id.
  struct Factory {
    const char16_t* asked;
    std::function<HRESULT(IDispatch**)> get;
  };
  const Factory factories[] = {
      {u"relations of 7", [&](IDispatch** out) { return relations->get_AssetRelationFactory(out); }},
      {u"user assets of 7", [&](IDispatch** out) { return assets->get_UserAssetFactory(out); }},
      {u"repository items of 7", [&](IDispatch** out) { return items->get_AssetRepositoryItemFactory(out); }},
  };
  CComPtr<IDispatch> own;
  ASSERT_EQ(component->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&own)), S_OK);
  for (const Factory& f : factories) {
    // Dropping the last object and clearing the records keeps one case's answer from passing for
    // the next one's.
    made = CComPtr<IDispatch>();
    service->asked.clear();
    service->wrapper = nullptr;
    EXPECT_EQ(f.get(&made), S_OK);
    EXPECT_TRUE(made);
    EXPECT_EQ(service->asked, std::vector<std::u16string>{f.asked});
    // The service is handed the component's automation object.
    CComPtr<IUnknown> given, mine;
    ASSERT_TRUE(service->wrapper);
    // Interface pointers to one COM object may differ, but its IUnknown is the same for every
    // request, so identity is compared through that.
    service->wrapper->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&given));
    own->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&mine));
    EXPECT_EQ(given.get(), mine.get());
  }

  VARIANT_BOOL broken = VARIANT_FALSE;
  EXPECT_EQ(relations->get_ContainsBrokenRelation(&broken), S_OK);
  EXPECT_EQ(broken, VARIANT_TRUE);
  DEPENDENCIES_TYPE dependencies = DEPENDENCIES_TYPE_NONE;
  EXPECT_EQ(relations->HasDependencies(VARIANT_TRUE, &dependencies), S_OK);
  EXPECT_EQ(static_cast<LONG>(dependencies), 3);
  EXPECT_TRUE(service->refreshed);
  BSTR xml = nullptr;
  // The text is handed over although the call fails, so the test must free it on this path too.
  EXPECT_EQ(relations->Download(CBstr(u"ALL"), 5, &xml), E_FAIL);
  EXPECT_EQ(std::u16string(xml ? xml : u""), u"ALL/5");
  SysFreeString(xml);
  // Starts at -1 so that the 0 checked below can only have been written by the call, even though
  // it answers E_NOTIMPL.
  LONG size = -1;
  EXPECT_EQ(relations->GetEntityStorageSize(CBstr(u"ALL"), 5, &size), E_NOTIMPL);
  EXPECT_EQ(size, 0);

  // The repository folders through either face are the component's own.
  BSTR server = nullptr, serverInternal = nullptr;
  // Only agreement is checked, in result code and in text, with a null string counted as empty; no
  // particular path is expected.
  EXPECT_EQ(assets->get_ServerRepositoryPath(&server), folders->get_ServerRepositoryPath(&serverInternal));
  EXPECT_EQ(std::u16string(server ? server : u""), std::u16string(serverInternal ? serverInternal : u""));
  SysFreeString(server);
  SysFreeString(serverInternal);
}

}  // namespace
}  // namespace qv::testing
