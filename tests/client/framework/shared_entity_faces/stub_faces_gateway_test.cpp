// The mail, attachment, history, version and asset faces of the automation
// objects of extension-defined types, over an item of the gateway's
// project: each member reaches the entity or the service installed for it
// with the automation object and the link; the version members need an
// extension of the wrapper that gives the type's version text.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "client/framework/automation_wrappers/attach_entity.h"
#include "client/framework/automation_wrappers/simple_key_field.h"
#include "client/framework/extensions/extensions_aggregator.h"
#include "client/framework/shared_entity_faces/stub_entity_faces.h"
#include "client/framework/version_control/version_control.h"
#include "client/framework/version_control/version_data_maker.h"
#include "client/core/permissions/group_gates.h"
#include "client/idl/factory_faces.h"
#include "tests/client/framework/automation_wrappers/fake_records_service.h"
#include "tests/client/framework/key_entities/key_entities_fixture.h"
#include "tests/client/framework/shared_entity_faces/fake_extensions.h"

namespace qv::testing {
namespace {

// Wraps one entity of the gateway's project in a test automation class built from the shared
// faces, then calls those faces as a client would. Fake services note which entity, automation
// object and link reach them, and the tests compare these with the fixture's own. The version
// members first ask a wrapper extension for a text, so the tests register its class, install a
// provider that offers it and load the extensions, in that order. Services, the version-data
// creator and the project's version flag are set outside the test's objects and are put back
// afterwards.
constexpr CLSID kStubItemClsid = qv::GuidFrom("00B0FB2A-1A90-4BCB-B0F6-F5547E3B275D");
constexpr CLSID kVersionTextClass = qv::GuidFrom("2735ACCB-2C51-4E6E-B71A-7E02BDDF08C7");

// The extension object is created from its class id, so a test holds no pointer to it and sets its
// answer here. The value outlives a test, so whoever changes it must set it back to S_OK.
HRESULT g_versionTextResult = S_OK;

// A wrapper extension that gives the type's version text.
class VersionTextExtension : public CComObjectRootEx<CComMultiThreadModel>, public IStubColumnPrefix {
 public:
  QV_INTERFACE_MAP_BEGIN(VersionTextExtension)
    QV_INTERFACE(IStubColumnPrefix)
  QV_INTERFACE_MAP_END()
  HRESULT GetColumnPrefix(BSTR* prefix) override {
    *prefix = SysAllocString(u"XT");
    // The text is filled in even when this is a failure, so a caller has to go by the result and
    // not by whether a text came back.
    return g_versionTextResult;
  }
};

// Joins a simple key entity's automation class with the shared mail, version and asset faces. The
// faces are templates over StubItem, and the interface map makes them reachable through
// QueryInterface; a face missing from the map could not be obtained that way.
class StubItem : public CQvSimpleKeyField<StubItem, CQvBaseChildField, IBaseFieldExMail, &kStubItemClsid>,
                       public CBaseFieldExMailMembers<StubItem>,
                       public CStubVersionedEntityFace<StubItem>,
                       public CEntityAssetFaces<StubItem> {
  using Base = CQvSimpleKeyField<StubItem, CQvBaseChildField, IBaseFieldExMail, &kStubItemClsid>;

 public:
  QV_INTERFACE_MAP_BEGIN(StubItem)
    QV_INTERFACE_CHAIN(Base)
    QV_INTERFACE_AS(IVersionedEntity, IDispatchImpl<IVersionedEntity>)
    QV_INTERFACE(_IEntityAssetFactories)
    QV_INTERFACE(_IEntityAssetDownload)
    QV_INTERFACE(_IEntityAssetRelations)
  QV_INTERFACE_MAP_END()

  StubItem() { RegisterDualFace(static_cast<IDispatchImpl<IVersionedEntity>*>(this)); }
  // The shared face supplies the behaviour under the name MailMember; this override only connects
  // the interface's method to it, as get_HasAttachment does with HasAttachmentMember.
  HRESULT Mail(BSTR SendTo, BSTR SendCc, LONG Option, BSTR Subject, BSTR Comment) override {
    return MailMember(SendTo, SendCc, Option, Subject, Comment);
  }
  HRESULT get_HasAttachment(VARIANT_BOOL* pVal) override { return HasAttachmentMember(pVal); }
  ExtensionsAggregator& WrapperExtensions() { return extensions_; }

 private:
  // Gives the extensions the automation object they work for. It is a member of its StubItem, so
  // the reference to the owner stays valid for as long as the aggregator exists.
  class Extensions final : public EntityExtensionsAggregator {
   public:
    explicit Extensions(StubItem& owner) : owner_(owner) {}
    // StubItem reaches IDispatch through several bases, so the cast goes by way of XMultiDualImpl
    // to pick one. The fixture takes object_ by the same path, which gives both the same pointer.
    IUnknown* GetControllingUnknown() override { return static_cast<IDispatch*>(static_cast<XMultiDualImpl*>(&owner_)); }

   private:
    StubItem& owner_;
  };
  // StubItem is still under construction here; that is fine as long as the constructor of
  // Extensions just stores the reference and calls nothing on it.
  Extensions extensions_{*this};
};

// What the services were asked, by whom.
struct Asked {
  // The entity and wrapper pointers below are kept for comparing identity. They hold no reference
  // and must not be used to reach the objects.
  std::u16string member;
  CQvBaseField* entity = nullptr;
  IDispatch* wrapper = nullptr;
  bool linked = false;
};

// Stands in for the asset service. The members that take an entity note the call and answer S_OK
// without touching their out arguments, so a caller gets success but no object.
class FakeAssets final : public IEntityAssetService {
 public:
  HRESULT UserAssetFactory(CQvBaseField& e, IDispatch* w, const CRemApiLinkXPtr& l, IDispatch**) override {
    return Note(u"UserAssetFactory", e, w, l);
  }
  HRESULT RepositoryItemFactory(CQvBaseField& e, IDispatch* w, const CRemApiLinkXPtr& l, IDispatch**) override {
    return Note(u"RepositoryItemFactory", e, w, l);
  }
  HRESULT RelationFactory(CQvBaseField& e, IDispatch* w, const CRemApiLinkXPtr& l, IDispatch**) override {
    return Note(u"RelationFactory", e, w, l);
  }
  HRESULT Download(CQvBaseField& e, IDispatch* w, const CRemApiLinkXPtr& l, const CBstr& path) override {
    // The path has no place in Asked, so it is kept in a list of its own.
    paths.push_back(path.Str());
    return Note(u"Download", e, w, l);
  }
  HRESULT Using(CQvBaseField& e, IDispatch* w, const CRemApiLinkXPtr& l, IList**) override {
    return Note(u"Using", e, w, l);
  }
  HRESULT UsedBy(CQvBaseField& e, IDispatch* w, const CRemApiLinkXPtr& l, IList**) override {
    return Note(u"UsedBy", e, w, l);
  }
  HRESULT ContainsBrokenRelation(CQvBaseField& e, IDispatch* w, const CRemApiLinkXPtr& l, VARIANT_BOOL*) override {
    return Note(u"ContainsBrokenRelation", e, w, l);
  }
  // The two storage path members take no entity and leave no note, so a call to them would not
  // show in asked.
  HRESULT TestStoragePath(const CBstr&, const CBstr&, const CBstr&, const CBstr&, CBstr&) override { return E_NOTIMPL; }
  HRESULT RunStoragePath(const CBstr&, const CBstr&, const CBstr&, const CBstr&, CBstr&) override { return E_NOTIMPL; }
  HRESULT Note(const char16_t* member, CQvBaseField& e, IDispatch* w, const CRemApiLinkXPtr& l) {
    // A link counts as present when its id is not zero; the link itself is not kept.
    asked.push_back({member, &e, w, l.LinkId() != 0});
    return S_OK;
  }
  std::vector<Asked> asked;
  std::vector<std::u16string> paths;
};

class StubFaces : public KeyEntitiesAtTheGateway {
 protected:
  // The base fixture must come first, since the factory, the entity and the link come from it. The
  // wrapper is of use to the tests only after AttachEntityToWrapper has given it the entity and
  // the link. The fatal checks stop the setup at the first part that is missing.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(KeyEntitiesAtTheGateway::SetUp());
    items_ = Factory(kItemType, 1);
    ASSERT_TRUE(items_);
    entity_ = Entity(items_.get(), 2);
    ASSERT_TRUE(entity_);
    ASSERT_EQ(CComObject<StubItem>::CreateInstance(&stub_), S_OK);
    // object_ holds the reference that keeps the wrapper alive; stub_ is a plain pointer to the
    // same object, for members that the interfaces do not offer.
    object_ = CComPtr<IDispatch>(static_cast<IDispatch*>(static_cast<XMultiDualImpl*>(stub_)));
    ASSERT_EQ(AttachEntityToWrapper(object_.get(), Link(), entity_), S_OK);
  }
  void TearDown() override {
    // Removes the fakes so that a later test does not find them installed. The wrapper, entity and
    // factory are let go before the base fixture takes down what they came from.
    SetEntityRecordsService(nullptr);
    SetEntityAssetService(nullptr);
    object_.Release();
    entity_.reset();
    items_.Release();
    KeyEntitiesAtTheGateway::TearDown();
  }
  template <class I>
  CComPtr<I> Face() {
    // The reference from QueryInterface goes straight into the smart pointer. On failure the
    // expectation is reported and the caller receives an empty pointer.
    CComPtr<I> face;
    EXPECT_EQ(object_->QueryInterface(I::kIid, reinterpret_cast<void**>(&face)), S_OK);
    return face;
  }
  // The pointer that the services are expected to receive as the wrapper; the tests compare it by
  // address.
  IDispatch* AutomationFace() { return stub_->AutomationObject(); }

  CComPtr<IBaseFactory> items_;
  std::shared_ptr<CQvBaseField> entity_;
  CComObject<StubItem>* stub_ = nullptr;
  CComPtr<IDispatch> object_;
};

// The three members that need the version text, and whether each ran the
// entity's getter (which answers S_FALSE: the project keeps no versions).
std::vector<std::pair<const char*, std::function<HRESULT(IVersionedEntity*)>>> VersionMembers() {
  // Each entry keeps its out value inside the lambda and returns just the result, so one loop can
  // check the three members in each state of the extension.
  return {{"VersionNumber",
           [](IVersionedEntity* v) {
             LONG n = -1;
             return v->get_VersionNumber(&n);
           }},
          {"VC",
           [](IVersionedEntity* v) {
             CComPtr<IDispatch> o;
             return v->get_VC(&o);
           }},
          {"VersionData", [](IVersionedEntity* v) {
             CComPtr<IDispatch> o;
             return v->get_VersionData(&o);
           }}};
}

TEST_F(StubFaces, VersionMembersNeedTheVersionExtension) {
  CComPtr<IVersionedEntity> versioned = Face<IVersionedEntity>();
  // No extension is loaded yet, so the members stop with E_NOTIMPL before the entity's getter
  // could answer S_FALSE.
  for (const auto& [name, call] : VersionMembers()) EXPECT_EQ(call(versioned.get()), E_NOTIMPL) << name;
  // IsViewOnly asks the entity whatever the extensions.
  VARIANT_BOOL viewOnly = VARIANT_TRUE;
  // The flag starts as VARIANT_TRUE, so the next check proves that it is written even though the
  // result is S_FALSE.
  EXPECT_EQ(versioned->get_IsViewOnly(&viewOnly), S_FALSE);
  EXPECT_EQ(viewOnly, VARIANT_FALSE);

  // The class must be registered before LoadExtensions creates the object, and stays so until the
  // end of the test. The provider offers it as a wrapper extension, the first of the three maps;
  // the entity and factory maps are empty.
  RegisteredExtensionClass<VersionTextExtension> registered(kVersionTextClass);
  InstallExtension(Link(), OfferedClasses{{{kItemType, kVersionTextClass}}, {}, {}});
  stub_->WrapperExtensions().LoadExtensions(Link(), kItemType);
  ASSERT_EQ(registered.created, 1);
  // The extension now gives its text, the call goes on to the entity, and S_FALSE is the entity's
  // own answer for a project without versions.
  for (const auto& [name, call] : VersionMembers()) EXPECT_EQ(call(versioned.get()), S_FALSE) << name;
  // An extension that fails is the member's answer; the entity is not asked.
  g_versionTextResult = E_ACCESSDENIED;
  // The changed result takes effect without loading the extensions again, so the extension is
  // asked on each call and its earlier success is not remembered.
  for (const auto& [name, call] : VersionMembers()) EXPECT_EQ(call(versioned.get()), E_ACCESSDENIED) << name;
  g_versionTextResult = S_OK;
}

// Records the text each version-control object was bound to.
class BoundTexts final : public IVersionControlService {
 public:
  HRESULT CheckIn(const VersionControlBinding& b, const CBstr&) override { return Note(b); }
  HRESULT CheckOut(const VersionControlBinding& b, const CBstr&) override { return Note(b); }
  HRESULT UndoCheckout(const VersionControlBinding& b) override { return Note(b); }
  HRESULT Versions(const VersionControlBinding& b, IList**) override { return Note(b); }
  HRESULT CheckInAndOverrideLastVersion(const VersionControlBinding& b, const CBstr&) override { return Note(b); }
  HRESULT VersionsRelationsToBaselines(const VersionControlBinding& b, CBstr&) override { return Note(b); }
  // Keeps the text from the binding and answers S_OK. The six service members end here, so
  // whichever one is called shows the binding in use.
  HRESULT Note(const VersionControlBinding& b) {
    texts.push_back(b.columnPrefix.Str());
    return S_OK;
  }
  std::vector<std::u16string> texts;
};

// In a project that keeps versions, the version objects of the item are
// bound to the version text its extension gives.
TEST_F(StubFaces, VersionObjectsAreBoundToTheExtensionsVersionText) {
  RefPtr<CProjectData> project;
  ASSERT_EQ(FindProjectDataOfSession(Link(), project), S_OK);
  // The flag belongs to the session's project data, not to this test, and is set back at the end.
  // While it is off, the entity's getters answer S_FALSE and no version object is made.
  project->VCS = true;
  RegisteredExtensionClass<VersionTextExtension> registered(kVersionTextClass);
  InstallExtension(Link(), OfferedClasses{{{kItemType, kVersionTextClass}}, {}, {}});
  stub_->WrapperExtensions().LoadExtensions(Link(), kItemType);
  auto service = std::make_shared<BoundTexts>();
  SetVersionControlService(service);
  std::vector<std::u16string> dataTexts;
  // The creator notes the text and fails on purpose: E_ACCESSDENIED coming back from a member
  // proves that the member got this far, and no data object has to be built. It captures local
  // variables by reference, so it must be removed before they go out of scope.
  SetVersionDataCreator([&](const std::shared_ptr<CQvBaseField>& entity, const CBstr& text, const CRemApiLinkXPtr&,
                            IDispatch**) {
    EXPECT_EQ(entity.get(), entity_.get());
    dataTexts.push_back(text.Str());
    return E_ACCESSDENIED;
  });
  CComPtr<IVersionedEntity> versioned = Face<IVersionedEntity>();
  CComPtr<IDispatch> object;
  ASSERT_EQ(versioned->get_VC(&object), S_OK);
  CComPtr<IVersionControl> vc;
  ASSERT_EQ(object->QueryInterface(IVersionControl::kIid, reinterpret_cast<void**>(&vc)), S_OK);
  // Any member of the version control object would do; this one needs no comment argument. The
  // service sees the binding at this point.
  EXPECT_EQ(vc->UndoCheckout(), S_OK);
  EXPECT_EQ(service->texts, std::vector<std::u16string>{u"XT"});
  CComPtr<IDispatch> data;
  EXPECT_EQ(versioned->get_VersionData(&data), E_ACCESSDENIED);
  LONG number = -1;
  EXPECT_EQ(versioned->get_VersionNumber(&number), E_ACCESSDENIED);
  // There are two texts because get_VersionNumber goes through the same creator as
  // get_VersionData, which is also why it fails with the creator's result.
  EXPECT_EQ(dataTexts, (std::vector<std::u16string>{u"XT", u"XT"}));
  SetVersionDataCreator({});
  SetVersionControlService(nullptr);
  project->VCS = false;
}

TEST_F(StubFaces, AttachmentsHistoryAndAssetsAreTheInstalledServices) {
  CComPtr<IBaseFieldExMail> mail = Face<IBaseFieldExMail>();
  CComPtr<_IEntityAssetFactories> factories = Face<_IEntityAssetFactories>();
  CComPtr<_IEntityAssetDownload> download = Face<_IEntityAssetDownload>();
  CComPtr<_IEntityAssetRelations> relations = Face<_IEntityAssetRelations>();
  BSTR path = SysAllocString(u"/tmp/assets");
  // One row for each face member: the text its service should note, whether the automation object
  // and the entity are passed on, and the call itself. Rows for the records service come before
  // those for the asset service, because the notes are joined in that order below.
  struct Member {
    std::u16string asked;
    bool named;   // the automation object is handed on
    bool entity;  // the entity is handed on (a history is asked by table and key)
    std::function<HRESULT()> call;
  };
  // A history is asked for by the entity's table name and key text, so the expected note is built
  // from the entity instead of being written out.
  const std::u16string history =
      u"NewHistory " + entity_->TypeInfo().tableName.Str() + u" [" + entity_->GetKeyText().Str() + u"]";
  const std::vector<Member> members{
      {u"HasAttachment", true, true, [&] { VARIANT_BOOL b; return mail->get_HasAttachment(&b); }},
      {u"AttachmentFactory 0 []", false, true, [&] { CComPtr<IDispatch> o; return mail->get_Attachments(&o); }},
      {history, false, false, [&] { CComPtr<IDispatch> o; return mail->get_History(&o); }},
      {u"UserAssetFactory", true, true, [&] { CComPtr<IDispatch> o; return factories->GetUserAssetFactory(&o); }},
      {u"RepositoryItemFactory", true, true,
       [&] { CComPtr<IDispatch> o; return factories->GetAssetRepositoryItemFactory(&o); }},
      {u"RelationFactory", true, true, [&] { CComPtr<IDispatch> o; return factories->GetAssetRelationFactory(&o); }},
      {u"Download", true, true, [&] { return download->Download(path); }},
      {u"Using", true, true, [&] { CComPtr<IList> o; return relations->GetUsing(&o); }},
      {u"UsedBy", true, true, [&] { CComPtr<IList> o; return relations->GetUsedBy(&o); }},
      {u"ContainsBrokenRelation", true, true, [&] { VARIANT_BOOL b; return relations->ContainsBrokenRelation(&b); }},
  };
  // Not installed yet: the subsystems are missing.
  for (const Member& m : members) EXPECT_EQ(m.call(), REGDB_E_CLASSNOTREG);

  auto records = std::make_shared<FakeRecordsService>();
  auto assets = std::make_shared<FakeAssets>();
  SetEntityRecordsService(records);
  SetEntityAssetService(assets);
  // The same calls now succeed with nothing changed on the wrapper, so the services are looked up
  // at the time of the call. The path string is captured by the Download row and can be freed only
  // after this second pass.
  for (const Member& m : members) EXPECT_EQ(m.call(), S_OK);
  SysFreeString(path);
  std::vector<Asked> asked;
  // The first three rows are noted by the records service and the other seven by the asset
  // service. Joining the two lists in that order makes index i mean the same row in asked and
  // members.
  for (const FakeRecordsService::Call& call : records->calls) {
    asked.push_back({call.text, call.entity, call.wrapper, call.withSession});
  }
  asked.insert(asked.end(), assets->asked.begin(), assets->asked.end());
  ASSERT_EQ(asked.size(), members.size());
  for (std::size_t i = 0; i < members.size(); ++i) {
    EXPECT_EQ(asked[i].member, members[i].asked) << i;
    EXPECT_EQ(asked[i].entity, members[i].entity ? entity_.get() : nullptr) << i;
    EXPECT_EQ(asked[i].wrapper, members[i].named ? AutomationFace() : nullptr) << i;
    EXPECT_TRUE(asked[i].linked) << i;
  }
  // Download was called twice but noted once: the pass before installation ended without reaching
  // a service.
  EXPECT_EQ(assets->paths, std::vector<std::u16string>{u"/tmp/assets"});
}

TEST_F(StubFaces, NullOutArgumentsAreRefusedBeforeAnyService) {
  auto records = std::make_shared<FakeRecordsService>();
  // The fake is installed so that a missing service cannot be the reason for a refusal, and so
  // that the empty call list at the end means something.
  SetEntityRecordsService(records);
  CComPtr<IBaseFieldExMail> mail = Face<IBaseFieldExMail>();
  CComPtr<IVersionedEntity> versioned = Face<IVersionedEntity>();
  EXPECT_EQ(mail->get_HasAttachment(nullptr), E_POINTER);
  EXPECT_EQ(mail->get_Attachments(nullptr), E_POINTER);
  EXPECT_EQ(mail->get_History(nullptr), E_POINTER);
  EXPECT_EQ(versioned->get_VersionNumber(nullptr), E_POINTER);
  EXPECT_EQ(versioned->get_VC(nullptr), E_POINTER);
  EXPECT_TRUE(records->calls.empty());
}

}  // namespace
}  // namespace qv::testing
