// The factory classes over a project opened through the real transport at
// the loopback gateway: items handed out and subscribed to their project,
// new items, the ancestors of an entity, a factory bound to an entity,
// lists with and without a grouping manager, the names of tree items, and
// the factories the server link makes through the registered creators.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "client/core/factories/factory_registry.h"
#include "client/core/factories/object_type_table.h"
#include "client/core/entities/entity_key.h"
#include "client/core/link/user_session.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/project/project_data.h"
#include "client/framework/automation_wrappers/entity_records_service.h"
#include "client/framework/extensions/extension_interfaces.h"
#include "client/framework/factory_template/factory_item.h"
#include "client/framework/field_object/qv_field.h"
#include "client/framework/subscriptions/subscription_registry.h"
#include "client/framework/factory_template/factory_object.h"
#include "client/framework/factory_template/factory_template_core.h"
#include "client/framework/factory_template/owned_child_factory.h"
#include "client/framework/factory_template/qv_base_factory.h"
#include "client/idl/entity_base.h"
#include "client/idl/entity_subtypes.h"
#include "client/idl/factory_faces.h"
#include "platform/com/dispatch_driver.h"
#include "platform/com/module_lock.h"
#include "platform/text/utf.h"
#include "tests/client/support/zeph_events_sink.h"
#include "tests/client/connection/support/event_sink.h"
#include "tests/client/framework/automation_wrappers/fake_records_service.h"
#include "tests/client/framework/factory_template/factory_class_fixture.h"
#include "tests/client/support/thread_error.h"
#include "tests/gateway/project_store/store_fixture.h"

namespace qv::testing {
namespace {

constexpr DISPID kAddingItem = 9;

class TemplateAtTheGateway : public FactoryClassAtTheGateway {
 protected:
  void SetUp() override {
    // The project's objects tell each other through the registry the
    // module installs.
    maker_->makeRegistry = [] { return std::make_unique<CSubscriptionRegistry>(); };
    ASSERT_NO_FATAL_FAILURE(FactoryClassAtTheGateway::SetUp());
    requests_->ServeAncestors(gateway_, {{u"REQ", u"RQ_FATHER_ID"}});
    sink.AdviseOn(connection_.get());
  }

  static CFactoryTemplateCore& CoreOf(IUnknown* factory) {
    CComPtr<IFactoryTemplate> self;
    EXPECT_EQ(factory->QueryInterface(IFactoryTemplate::kIid, reinterpret_cast<void**>(&self)), S_OK);
    return self->Core();
  }
  static CQvBaseField* EntityOf(IDispatch* item) {
    if (auto* object = dynamic_cast<CFactoryItem*>(item)) return object->InnerEntity();
    if (auto* object = dynamic_cast<CLockingFactoryItem*>(item)) return object->InnerEntity();
    return nullptr;
  }
  static LONG IdOf(IDispatch* item) {
    CComPtr<IBaseField> field;
    if (FAILED(item->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&field)))) return -1;
    VARIANT id;
    VariantInit(&id);
    field->get_ID(&id);
    VariantChangeType(&id, &id, 0, VT_I4);
    return id.lVal;
  }
  static std::vector<LONG> IdsOf(IDispatch* listObject) {
    std::vector<LONG> ids;
    CComPtr<IList> list;
    if (!listObject || FAILED(listObject->QueryInterface(IList::kIid, reinterpret_cast<void**>(&list)))) return ids;
    LONG count = 0;
    list->get_Count(&count);
    for (LONG i = 1; i <= count; ++i) {
      VARIANT item;
      VariantInit(&item);
      list->get_Item(i, &item);
      if (item.vt == VT_DISPATCH) ids.push_back(IdOf(item.pdispVal));
      VariantClear(&item);
    }
    return ids;
  }
  static std::vector<std::u16string> EntryNames(const std::u16string& text) {
    CFrec record{CBstr(text)};
    record.ReadRecord();
    std::vector<std::u16string> names;
    for (int i = 0; i < record.GetCount(); ++i) names.push_back(record.GetNameAt(i).Str());
    return names;
  }

  void TearDown() override {
    FactoryClassAtTheGateway::TearDown();
    generic_.reset();
  }

  // A field of an item through its IBaseField face, as text.
  static HRESULT PutText(IDispatch* item, const char16_t* field, const std::u16string& text) {
    CComPtr<IBaseField> face;
    if (FAILED(item->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&face)))) return E_NOINTERFACE;
    VARIANT value;
    VariantInit(&value);
    CBstr(text).CopyToVariant(&value);
    const HRESULT hr = face->put_Field(CBstr(field), value);
    VariantClear(&value);
    return hr;
  }
  static std::u16string ReadText(IDispatch* item, const char16_t* field) {
    CComPtr<IBaseField> face;
    VARIANT value;
    VariantInit(&value);
    if (FAILED(item->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&face))) ||
        FAILED(face->get_Field(CBstr(field), &value))) {
      return u"(failed)";
    }
    std::u16string text = CBstr::FromVariant(value);
    VariantClear(&value);
    return text;
  }
  static HRESULT PostItem(IDispatch* item) {
    CComPtr<IBaseField> face;
    if (FAILED(item->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&face)))) return E_NOINTERFACE;
    return face->Post();
  }
  // A requirement factory made for an item, as an entity makes the
  // factories of its children.
  CComPtr<IBaseFactory3> ChildrenOf(const CBstr& ownerKey, bool ownerIsNew) {
    CComPtr<IDispatch> made;
    EXPECT_EQ(CreateOwnedChildFactory(u"CReqFactory", 7, ownerKey, ownerIsNew, connectionObject_->Link(), &made), S_OK);
    CComPtr<IBaseFactory3> factory;
    if (made) made->QueryInterface(IBaseFactory3::kIid, reinterpret_cast<void**>(&factory));
    return factory;
  }

  EventSink sink{DIID__DIZephEvents};
  // The answers of a table listed through the generic list call.
  std::unique_ptr<gateway::EntityRequests> generic_;
};

TEST_F(TemplateAtTheGateway, ItemsAreWrappedOverOneEntityThatIsSubscribedToItsProject) {
  CComPtr<IBaseFactory3> bugs = Bound(u"CBugFactory");
  ASSERT_TRUE(bugs);
  CComPtr<IDispatch> first;
  CComPtr<IDispatch> second;
  ASSERT_EQ(bugs->get_Item(Key(3), &first), S_OK);
  ASSERT_EQ(bugs->get_Item(Key(3), &second), S_OK);
  EXPECT_EQ(IdOf(first.get()), 3);
  EXPECT_NE(first.get(), second.get());
  CQvBaseField* entity = EntityOf(first.get());
  ASSERT_NE(entity, nullptr);
  EXPECT_EQ(EntityOf(second.get()), entity);
  const CKeyedText key = entity->SubscriptionKey();
  EXPECT_EQ(key.kind, 2);
  EXPECT_EQ(key.text, entity->GetKeyText());
}

TEST_F(TemplateAtTheGateway, AddItemMakesNewItemsFromANullKeyOnly) {
  CComPtr<IBaseFactory3> bugs = Bound(u"CBugFactory");
  ASSERT_TRUE(bugs);
  VARIANT empty;
  VariantInit(&empty);
  VARIANT number;
  VariantInit(&number);
  number.vt = VT_I4;
  number.lVal = 5;
  VARIANT text;
  VariantInit(&text);
  CBstr(u"5").CopyToVariant(&text);
  VARIANT refToEmpty;
  VariantInit(&refToEmpty);
  refToEmpty.vt = VT_VARIANT | VT_BYREF;
  refToEmpty.pvarVal = &empty;
  VARIANT refToNumber = refToEmpty;
  refToNumber.pvarVal = &number;
  for (const VARIANT& refused : {empty, refToEmpty, refToNumber, number, text}) {
    SCOPED_TRACE(refused.vt);
    IDispatch* item = reinterpret_cast<IDispatch*>(&number);  // what the slot held before
    EXPECT_EQ(bugs->AddItem(refused, &item), E_INVALIDARG);
    EXPECT_EQ(item, nullptr);
  }
  VariantClear(&text);

  // The table's lists go first, so the next list is fetched again.
  CComPtr<IList> list;
  ASSERT_EQ(bugs->NewList(CBstr(u""), &list), S_OK);
  list.Release();
  ASSERT_EQ(bugs->NewList(nullptr, &list), S_OK);
  list.Release();
  EXPECT_EQ(Sent(u"GetBugValue").size(), 1u);
  VARIANT null;
  VariantInit(&null);
  null.vt = VT_NULL;
  CComPtr<IDispatch> added;
  ASSERT_EQ(bugs->AddItem(null, &added), S_OK);
  ASSERT_TRUE(added);
  CComPtr<IBaseField> field;
  ASSERT_EQ(added->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&field)), S_OK);
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  ASSERT_EQ(field->get_Virtual(&isVirtual), S_OK);
  EXPECT_EQ(isVirtual, VARIANT_TRUE);
  EXPECT_EQ(sink.Ids(), std::vector<DISPID>{kAddingItem});
  ASSERT_EQ(bugs->NewList(nullptr, &list), S_OK);
  EXPECT_EQ(Sent(u"GetBugValue").size(), 2u);
  EXPECT_TRUE(Sent(u"PostBug").empty());

  // A sink refusing the new item: 1800, and no item.
  sink.Veto(kAddingItem);
  IDispatch* refused = nullptr;
  const HRESULT hr = bugs->AddItem(null, &refused);
  EXPECT_EQ(HRESULT_CODE(hr), 1800);
  EXPECT_EQ(TakeThreadErrorDescription(), u"This method is disabled by event handler.");
  EXPECT_EQ(refused, nullptr);
}

// A class whose items belong to an owner makes none while its factory has
// no owner id: the owner's key is what the new item is posted under. A
// refusal tells no sink.
TEST_F(TemplateAtTheGateway, AnOwnedClassAddsItemsOnlyUnderAnOwnerWithAnId) {
  const LONG kUnbound = -2;  // the factory as the server link binds it
  struct Case {
    const char16_t* factoryClass;
    LONG ownerId;  // kUnbound: no owner given
    bool made;
  } const cases[] = {
      {u"CTestFolderFactory", kUnbound, false},  // a folder (tree) class
      {u"CTestFolderFactory", 4, true},
      {u"CBPMLinkFactory", kUnbound, false},  // an owned class
      {u"CBPMLinkFactory", -1, false},
      {u"CBPMLinkFactory", 9, true},
      {u"CRunIterationFactory", 0, true},  // a dependent class; 0 is an id
      {u"CBugFactory", kUnbound, true},    // no owner at all
  };
  VARIANT null;
  VariantInit(&null);
  null.vt = VT_NULL;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << qv::text::Utf16ToUtf8(c.factoryClass) << " owner " << c.ownerId);
    CComPtr<IBaseFactory3> factory = Bound(c.factoryClass);
    ASSERT_TRUE(factory);
    CFactoryTemplateCore& core = CoreOf(factory.get());
    if (c.ownerId != kUnbound) {
      ASSERT_EQ(core.InitializeFactory(8, Key(c.ownerId), false, connectionObject_->Link()), S_OK);
    }
    const size_t heard = sink.Ids().size();
    IDispatch* item = reinterpret_cast<IDispatch*>(&null);  // what the slot held before
    const HRESULT hr = factory->AddItem(null, &item);
    if (c.made) {
      EXPECT_EQ(hr, S_OK);
      ASSERT_NE(item, nullptr);
      item->Release();
      ASSERT_EQ(sink.Ids().size(), heard + 1);
      EXPECT_EQ(sink.Ids().back(), kAddingItem);
    } else {
      EXPECT_EQ(hr, E_INVALIDARG);
      EXPECT_EQ(TakeThreadErrorDescription(), u"Unexpected empty parameter.");
      EXPECT_EQ(item, nullptr);
      EXPECT_EQ(sink.Ids().size(), heard);
    }
  }
}

// A sink of the connection's events that runs a step of the test when the
// one event it waits for arrives, on the thread that fires it.
class StepOnEvent final : public ZephEventsSink {
 public:
  StepOnEvent(DISPID id, std::function<void()> step) : id_(id), step_(std::move(step)) {}

  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    if (id == id_) step_();
    return S_OK;
  }

  void Advise(IUnknown* object) {
    CComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(object->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)), S_OK);
    ASSERT_EQ(container->FindConnectionPoint(DIID__DIZephEvents, &point_), S_OK);
    ASSERT_EQ(point_->Advise(static_cast<IDispatch*>(this), &cookie_), S_OK);
  }
  ~StepOnEvent() {
    if (point_) point_->Unadvise(cookie_);
  }

 private:
  const DISPID id_;
  const std::function<void()> step_;
  CComPtr<IConnectionPoint> point_;
  DWORD cookie_ = 0;
};

TEST_F(TemplateAtTheGateway, ASinkLookingUpAnItemWhileANewOneIsAddedGetsItAsItIs) {
  CComPtr<IBaseFactory3> bugs = Bound(u"CBugFactory");
  ASSERT_TRUE(bugs);
  // The sink asks for defect 3, not yet made, while it is told of the new
  // item: it is a stored defect, not a new one.
  int lookUps = 0;
  StepOnEvent lookUp(kAddingItem, [&] {
    ++lookUps;
    CComPtr<IDispatch> existing;
    ASSERT_EQ(bugs->get_Item(Key(3), &existing), S_OK);
    CQvBaseField* entity = EntityOf(existing.get());
    ASSERT_NE(entity, nullptr);
    EXPECT_FALSE(entity->IsNewEntity());
  });
  lookUp.Advise(connection_.get());

  VARIANT null;
  VariantInit(&null);
  null.vt = VT_NULL;
  CComPtr<IDispatch> added;
  ASSERT_EQ(bugs->AddItem(null, &added), S_OK);
  EXPECT_EQ(lookUps, 1);
  CQvBaseField* made = EntityOf(added.get());
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->IsNewEntity());
}

TEST_F(TemplateAtTheGateway, AncestorsComeFromTheirOwnRequestAsAPlainList) {
  CComPtr<IBaseFactory3> requirements = Bound(u"CReqFactory");
  ASSERT_TRUE(requirements);
  CComPtr<_ISupportGetAncestors> ancestors;
  ASSERT_EQ(requirements->QueryInterface(_ISupportGetAncestors::kIid, reinterpret_cast<void**>(&ancestors)), S_OK);
  EXPECT_EQ(ancestors->GetAncestors(CBstr(u"3"), nullptr), E_POINTER);

  CComPtr<IDispatch> chain;
  ASSERT_EQ(ancestors->GetAncestors(CBstr(u"3"), &chain), S_OK);
  EXPECT_EQ(IdsOf(chain.get()), (std::vector<LONG>{1, 2}));
  std::vector<std::u16string> sent = Sent(u"GetAncestors");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(EntryNames(sent[0]), (std::vector<std::u16string>{u"IDS", u"FIELDS", u"ID", u"TABLE_NAME"}));
  EXPECT_EQ(EntryOf(sent[0], u"ID"), u"3");
  EXPECT_EQ(EntryOf(sent[0], u"TABLE_NAME"), u"REQ");
  // The ancestors' fields reached the data cache with the answer.
  CComPtr<IBaseField> root;
  CComPtr<IList> list;
  ASSERT_EQ(chain->QueryInterface(IList::kIid, reinterpret_cast<void**>(&list)), S_OK);
  VARIANT first;
  VariantInit(&first);
  ASSERT_EQ(list->get_Item(1, &first), S_OK);
  ASSERT_EQ(first.pdispVal->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&root)), S_OK);
  VariantClear(&first);
  VARIANT status;
  VariantInit(&status);
  ASSERT_EQ(root->get_Field(CBstr(u"RQ_REQ_STATUS"), &status), S_OK);
  EXPECT_EQ(CBstr::FromVariant(status), u"Not Covered");
  VariantClear(&status);
  EXPECT_TRUE(Sent(u"GetReqValue").empty());

  // A root has none; every call asks the server again.
  CComPtr<IDispatch> none;
  ASSERT_EQ(ancestors->GetAncestors(CBstr(u"1"), &none), S_OK);
  EXPECT_TRUE(IdsOf(none.get()).empty());
  EXPECT_EQ(Sent(u"GetAncestors").size(), 2u);
}

TEST_F(TemplateAtTheGateway, AFactoryBoundToAnEntityIsOwnedByIt) {
  CComPtr<IBaseFactory3> requirements = Bound(u"CReqFactory");
  ASSERT_TRUE(requirements);
  CComPtr<IDispatch> parent;
  ASSERT_EQ(requirements->get_Item(Key(2), &parent), S_OK);
  CFactoryTemplateCore& core = CoreOf(requirements.get());

  CComPtr<IDispatch> children;
  ASSERT_EQ(core.CreateFactoryForParent(parent.get(), &children), S_OK);
  CFactoryTemplateCore& child = CoreOf(children.get());
  EXPECT_EQ(child.Row().name, u"CReqFactory");
  EXPECT_EQ(child.GetOwnerTypeCode(), 7);
  CBstr owner;
  child.GetOwnerKeyText(owner);
  EXPECT_EQ(owner, EntityOf(parent.get())->GetKeyText());

  // A class without a parent binding, and what is no entity.
  CComPtr<IBaseFactory3> iterations = Bound(u"CRunIterationFactory");
  IDispatch* made = reinterpret_cast<IDispatch*>(&owner);
  EXPECT_EQ(CoreOf(iterations.get()).CreateFactoryForParent(parent.get(), &made), E_NOTIMPL);
  EXPECT_EQ(made, nullptr);
  EXPECT_EQ(core.CreateFactoryForParent(nullptr, &made), E_NOTIMPL);
  EXPECT_EQ(core.CreateFactoryForParent(requirements.get(), &made), E_NOTIMPL);
  EXPECT_EQ(core.CreateFactoryForParent(parent.get(), nullptr), E_POINTER);
}

// The factory made for a parent is owned by the parent: it takes whether
// the parent is posted yet, not whether its maker's owner is.
TEST_F(TemplateAtTheGateway, AFactoryBoundToAnEntityTakesWhetherTheEntityIsPosted) {
  struct Case {
    const char* what;
    bool makerOwnerVirtual;
    bool parentPosted;
  } const cases[] = {
      {"a posted parent of a factory under a new owner", true, true},
      {"a new parent of a factory under a posted owner", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CComPtr<IBaseFactory3> requirements = Bound(u"CReqFactory");
    ASSERT_TRUE(requirements);
    CFactoryTemplateCore& core = CoreOf(requirements.get());
    ASSERT_EQ(core.InitializeFactory(7, Key(1), c.makerOwnerVirtual, connectionObject_->Link()), S_OK);
    CComPtr<IDispatch> parent;
    if (c.parentPosted) {
      ASSERT_EQ(requirements->get_Item(Key(2), &parent), S_OK);
    } else {
      VARIANT null;
      VariantInit(&null);
      null.vt = VT_NULL;
      ASSERT_EQ(requirements->AddItem(null, &parent), S_OK);
    }
    CComPtr<IDispatch> children;
    ASSERT_EQ(core.CreateFactoryForParent(parent.get(), &children), S_OK);
    EXPECT_EQ(CoreOf(children.get()).OwnerIsVirtual(), !c.parentPosted);
  }
}

// A factory class with members of its own that hears its project's
// notifications. Its destructor tells it one, as a notification from
// another thread may come while the factory goes.
int g_heardWhileGoing = 0;
int g_heard = 0;

class HearingFactory : public CQvBaseFactory<IBaseFactory> {
 public:
  explicit HearingFactory(const FactoryClass& row) : CQvBaseFactory<IBaseFactory>(row) {}
  ~HearingFactory() {
    going_ = true;
    Tell();
  }
  void Tell() {
    const RefPtr<CProjectData> project = Project();
    CBstr owner;
    GetOwnerKeyText(owner);
    CBstr text;
    if (project) project->NotifyAll(CKeyedText{GetOwnerTypeCode(), owner}, 13, text, nullptr);
  }
  LONG OnNotify(LONG& eventValue, CBstr& text, void* argument) override {
    ++(going_ ? g_heardWhileGoing : g_heard);
    return CQvBaseFactory<IBaseFactory>::OnNotify(eventValue, text, argument);
  }

 private:
  bool going_ = false;
};

TEST_F(TemplateAtTheGateway, AFactoryHearsNothingOnceItStartsToGo) {
  g_heard = g_heardWhileGoing = 0;
  CFactoryObject<IBaseFactory, HearingFactory>* made = nullptr;
  ASSERT_EQ(NewFactoryObject(*FindFactoryClass(u"CBugFactory"), made), S_OK);
  CComPtr<IUnknown> object;
  object.Attach(static_cast<IBaseFactory3*>(made));
  ASSERT_EQ(made->InitializeFactory(2, Key(-1), false, connectionObject_->Link()), S_OK);
  made->Tell();
  EXPECT_EQ(g_heard, 1) << "the factory hears its owner's notifications";
  object.Release();
  EXPECT_EQ(g_heardWhileGoing, 0);
}

// A forced list tells the items it fetched to read their values again
// (a change not posted yet goes); what is registered below them (the
// children of a requirement, with a change of their own) keeps what it
// holds.
TEST_F(TemplateAtTheGateway, AForcedListRefreshesItsItemsAndLeavesTheirChildren) {
  CComPtr<IBaseFactory3> requirements = Bound(u"CReqFactory");
  ASSERT_TRUE(requirements);
  CComPtr<IDispatch> root;
  ASSERT_EQ(requirements->get_Item(Key(1), &root), S_OK);
  ASSERT_EQ(ReadText(root.get(), u"RQ_REQ_STATUS"), u"Not Covered");
  CComPtr<IBaseFactory3> children = ChildrenOf(EntityOf(root.get())->GetKeyText(), false);
  ASSERT_TRUE(children);
  CComPtr<IDispatch> child;
  ASSERT_EQ(children->get_Item(Key(2), &child), S_OK);
  ASSERT_EQ(PutText(child.get(), u"RQ_REQ_STATUS", u"Passed"), S_OK)
      << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
  ASSERT_EQ(PutText(root.get(), u"RQ_REQ_STATUS", u"Reviewed"), S_OK);
  requests_->Update([](gateway::ProjectStore& store) { store.Update(u"REQ", 1, u"RQ_REQ_STATUS", u"Failed"); });

  CComPtr<IList> list;
  ASSERT_EQ(requirements->NewList(CBstr(u"[force_refresh]1"), &list), S_OK);
  EXPECT_EQ(IdsOf(list.get()), std::vector<LONG>{1});
  EXPECT_EQ(ReadText(root.get(), u"RQ_REQ_STATUS"), u"Failed");
  EXPECT_FALSE(EntityOf(root.get())->IsFieldModified(u"RQ_REQ_STATUS"));
  EXPECT_EQ(ReadText(child.get(), u"RQ_REQ_STATUS"), u"Passed");
  EXPECT_TRUE(EntityOf(child.get())->IsFieldModified(u"RQ_REQ_STATUS"));
}

// A factory made for a requirement not posted yet follows it once a CREATE
// has given it its id: the factory takes the requirement's real key, makes
// and posts items again, and keeps its lists under that key, where a
// factory made for the posted requirement finds them.
TEST_F(TemplateAtTheGateway, AFactoryOfANewItemMakesAndPostsItemsOnceItIsPosted) {
  requests_->ServePosts(gateway_, {{u"PostReq", u"REQ", u"", {}}});
  CComPtr<IBaseFactory3> requirements = Bound(u"CReqFactory");
  ASSERT_TRUE(requirements);
  VARIANT null;
  VariantInit(&null);
  null.vt = VT_NULL;
  CComPtr<IDispatch> fresh;
  ASSERT_EQ(requirements->AddItem(null, &fresh), S_OK);
  ASSERT_EQ(PutText(fresh.get(), u"RQ_REQ_STATUS", u"Draft"), S_OK);
  const CBstr temporary = EntityOf(fresh.get())->GetKeyText();
  CComPtr<IBaseFactory3> freshChildren = ChildrenOf(temporary, true);
  ASSERT_TRUE(freshChildren);

  ASSERT_EQ(PostItem(fresh.get()), S_OK) << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
  const LONG freshId = IdOf(fresh.get());
  ASSERT_EQ(freshId, 5);
  const CBstr posted = EntityOf(fresh.get())->GetKeyText();
  ASSERT_NE(posted.Str(), temporary.Str());
  CBstr owner;
  CoreOf(freshChildren.get()).GetOwnerKeyText(owner);
  EXPECT_EQ(owner.Str(), posted.Str());

  CComPtr<IDispatch> leaf;
  ASSERT_EQ(freshChildren->AddItem(null, &leaf), S_OK) << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
  ASSERT_EQ(PutText(leaf.get(), u"RQ_FATHER_ID", CBstr(freshId).Str()), S_OK);
  ASSERT_EQ(PostItem(leaf.get()), S_OK) << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
  EXPECT_EQ(IdOf(leaf.get()), 6);
  EXPECT_EQ(requests_->Stored(u"REQ", 6, u"RQ_FATHER_ID"), CBstr(freshId).Str());

  CComPtr<IList> list;
  ASSERT_EQ(freshChildren->NewList(nullptr, &list), S_OK);
  const std::size_t asked = Sent(u"GetReqValue").size();
  CComPtr<IBaseFactory3> again = ChildrenOf(posted, false);
  ASSERT_TRUE(again);
  CComPtr<IList> found;
  ASSERT_EQ(again->NewList(nullptr, &found), S_OK);
  EXPECT_EQ(found.get(), list.get());
  EXPECT_EQ(Sent(u"GetReqValue").size(), asked);
}

TEST_F(TemplateAtTheGateway, ListsWithoutAGroupingManagerAreThePublicLists) {
  CComPtr<IBaseFactory3> bugs = Bound(u"CBugFactory");
  ASSERT_TRUE(bugs);
  CComPtr<IBaseFactoryInternal2> internal;
  ASSERT_EQ(bugs->QueryInterface(IBaseFactoryInternal2::kIid, reinterpret_cast<void**>(&internal)), S_OK);
  CComPtr<IDispatch> grouped;
  // Neither a null grouping nor an object that is no grouping manager groups.
  ASSERT_EQ(internal->NewListInternal(nullptr, bugs.get(), &grouped), S_OK);
  EXPECT_EQ(IdsOf(grouped.get()), (std::vector<LONG>{1, 2, 3, 4, 5, 6}));
  CComPtr<IList> plain;
  ASSERT_EQ(bugs->NewList(nullptr, &plain), S_OK);
  EXPECT_EQ(IdsOf(plain.get()), (std::vector<LONG>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(Sent(u"GetBugValue").size(), 1u);
  EXPECT_EQ(internal->NewListInternal(nullptr, nullptr, nullptr), E_POINTER);
}

TEST_F(TemplateAtTheGateway, NamedItemsStandForTheTextOfTheirNameColumn) {
  // A table of dashboard folders, listed through the generic list call.
  const Properties column{{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}};
  customization_->rows.push_back(Field(u"DF_ID", u"DASHBOARD_FOLDERS", column));
  customization_->rows.push_back(Field(u"DF_NAME", u"DASHBOARD_FOLDERS", column));
  RefPtr<CProjectData> data;
  ASSERT_EQ(FindProjectDataOfSession(connectionObject_->Link(), data), S_OK);
  data->ClearSystemFields();
  requests_->Update([](gateway::ProjectStore& store) {
    store.AddTable({u"DASHBOARD_FOLDERS", u"DF_ID", {{u"DF_NAME", gateway::ColumnType::kText}}, u"", u""});
    store.Insert(u"DASHBOARD_FOLDERS", 1, {{u"DF_NAME", u"Team"}});
  });
  generic_ = std::make_unique<gateway::EntityRequests>(
      gateway_, store_, std::vector<gateway::FetchFunction>{{u"GetSimpleKeyEntity", u"DASHBOARD_FOLDERS"}},
      gateway::RowLock{u"alice", u"alice-pc"});

  CComPtr<IBaseFactory3> folders = Bound(u"CDashboardFolderFactory");
  ASSERT_TRUE(folders);
  CComPtr<IList> list;
  ASSERT_EQ(folders->NewList(nullptr, &list), S_OK);
  ASSERT_EQ(IdsOf(list.get()), std::vector<LONG>{1});
  VARIANT first;
  VariantInit(&first);
  ASSERT_EQ(list->get_Item(1, &first), S_OK);
  CComPtr<IStringRepresentation> named;
  ASSERT_EQ(first.pdispVal->QueryInterface(IStringRepresentation::kIid, reinterpret_cast<void**>(&named)), S_OK);
  VariantClear(&first);
  CBstr text;
  ASSERT_EQ(named->ToString(text.BstrOut()), S_OK);
  text.CommitBstrOut();
  EXPECT_EQ(text, u"Team");
  const std::vector<std::u16string> sent = Sent(u"GetSimpleKeyEntity");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(EntryOf(sent[0], u"TABLE_NAME"), u"DASHBOARD_FOLDERS");

  // Items of a class without a name column have no text of their own.
  CComPtr<IBaseFactory3> bugs = Bound(u"CBugFactory");
  CComPtr<IDispatch> bug;
  ASSERT_EQ(bugs->get_Item(Key(1), &bug), S_OK);
  CComPtr<IStringRepresentation> none;
  EXPECT_EQ(bug->QueryInterface(IStringRepresentation::kIid, reinterpret_cast<void**>(&none)), E_NOINTERFACE);
}

TEST_F(TemplateAtTheGateway, LateBoundClientsReachTheMembersThroughTheFactorysDispatch) {
  CComPtr<IBaseFactory3> bugs = Bound(u"CBugFactory");
  ASSERT_TRUE(bugs);
  CComPtr<IDispatch> dispatch;
  ASSERT_EQ(bugs->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
  VARIANT result;
  VariantInit(&result);

  // The default member is Item.
  VARIANT key = Key(4);
  ASSERT_EQ(qv::com::GetProperty(dispatch.get(), u"Item", &result, {&key, 1}), S_OK);
  ASSERT_EQ(result.vt, VT_DISPATCH);
  EXPECT_EQ(IdOf(result.pdispVal), 4);
  VariantClear(&result);

  VARIANT filter;
  VariantInit(&filter);
  CBstr(gateway::testing::FilterOf(u"BG_STATUS", u"Fixed")).CopyToVariant(&filter);
  ASSERT_EQ(qv::com::CallMethod(dispatch.get(), u"NewList", {&filter, 1}, &result), S_OK);
  VariantClear(&filter);
  ASSERT_EQ(result.vt, VT_DISPATCH);
  EXPECT_EQ(IdsOf(result.pdispVal), (std::vector<LONG>{2, 6}));
  VariantClear(&result);

  // The table's fields, its filters, and the fetch level of a field.
  InstallFieldObjectCreator();
  ASSERT_EQ(qv::com::GetProperty(dispatch.get(), u"Fields", &result), S_OK);
  CComPtr<IList> fields;
  ASSERT_EQ(result.pdispVal->QueryInterface(IList::kIid, reinterpret_cast<void**>(&fields)), S_OK);
  VariantClear(&result);
  LONG count = 0;
  fields->get_Count(&count);
  EXPECT_EQ(count, 6);  // the BUG table's field rows of the fixture
  ASSERT_EQ(qv::com::GetProperty(dispatch.get(), u"Filter", &result), S_OK);
  EXPECT_EQ(result.vt, VT_DISPATCH);
  VariantClear(&result);
  VARIANT column;
  VariantInit(&column);
  CBstr(u"BG_STATUS").CopyToVariant(&column);
  ASSERT_EQ(qv::com::GetProperty(dispatch.get(), u"FetchLevel", &result, {&column, 1}), S_OK);
  EXPECT_EQ(result.vt, VT_I2);
  EXPECT_EQ(result.iVal, 0);
  VariantClear(&column);
  VariantClear(&result);

  // Members of the later faces answer from them.
  qv::com::DispatchError error;
  EXPECT_EQ(qv::com::GetProperty(dispatch.get(), u"Subtypes", &result, {}, &error), E_FAIL);
}

TEST_F(TemplateAtTheGateway, AListKeepsItsFactoryAliveForItsCallersButNotForTheCache) {
  const std::u16string open = gateway::testing::FilterOf(u"BG_STATUS", u"Open");
  const LONG before = qv::com::ModuleLockCount();
  CComPtr<IBaseFactory3> bugs = Bound(u"CBugFactory");
  ASSERT_TRUE(bugs);
  CComPtr<IList> list;
  ASSERT_EQ(bugs->NewList(CBstr(open), &list), S_OK);
  const IList* const made = list.get();

  // A script that drops the factory goes on reading its list.
  bugs.Release();
  LONG count = 0;
  ASSERT_EQ(list->get_Count(&count), S_OK);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(IdsOf(list.get()), (std::vector<LONG>{1, 3, 5}));

  // Held only by the project's list cache, the list lets the factory go:
  // exactly one object less, and the list (with the items it keeps) stays.
  const LONG whileHeld = qv::com::ModuleLockCount();
  list.Release();
  EXPECT_EQ(qv::com::ModuleLockCount(), whileHeld - 1);

  // Another factory of the table hands the cached list out as its own,
  // with no request, and its items are made by that factory.
  const std::size_t fetches = Sent(u"GetBugValue").size();
  CComPtr<IBaseFactory3> again = Bound(u"CBugFactory");
  ASSERT_TRUE(again);
  ASSERT_EQ(again->NewList(CBstr(open), &list), S_OK);
  EXPECT_EQ(list.get(), made);
  EXPECT_EQ(Sent(u"GetBugValue").size(), fetches);
  EXPECT_EQ(IdsOf(list.get()), (std::vector<LONG>{1, 3, 5}));

  // With the cache dropped nothing is left over.
  ASSERT_EQ(CoreOf(again.get()).RemoveCachedList(u"[empty]"), S_OK);
  list.Release();
  again.Release();
  EXPECT_EQ(qv::com::ModuleLockCount(), before);
}

// The defect's type with its key column, which a new entity's record
// leaves to the server; in place while it lives.
class BugTypeInPlace final : public IObjectTypeTable {
 public:
  BugTypeInPlace() : previous_(SetObjectTypeTable(this)) {
    bug_.typeNumber = 2;
    bug_.tableName = u"BUG";
    bug_.keyColumn = u"BG_BUG_ID";
  }
  ~BugTypeInPlace() override { SetObjectTypeTable(previous_); }
  const EntityTypeInfo* FindByNumber(LONG typeNumber) const override { return typeNumber == 2 ? &bug_ : nullptr; }
  const EntityTypeInfo* FindByTable(const CBstr& tableName) const override {
    return tableName == u"BUG" ? &bug_ : nullptr;
  }
  const EntityTypeInfo* FindByGuid(REFGUID) const override { return nullptr; }

 private:
  IObjectTypeTable* const previous_;
  EntityTypeInfo bug_;
};

TEST_F(TemplateAtTheGateway, AListOfAddedItemsPostsThemAndTheyGetTheirIds) {
  const BugTypeInPlace bugType;
  CComPtr<IBaseFactory3> bugs = Bound(u"CBugFactory");
  ASSERT_TRUE(bugs);
  CComPtr<IList> list;
  ASSERT_EQ(bugs->NewList(CBstr(u"[empty]"), &list), S_OK);
  VARIANT null;
  VariantInit(&null);
  null.vt = VT_NULL;
  const char16_t* const summaries[] = {u"First made", u"Second made"};
  std::vector<CComPtr<IDispatch>> added;
  for (const char16_t* summary : summaries) {
    CComPtr<IDispatch> item;
    ASSERT_EQ(bugs->AddItem(null, &item), S_OK);
    CComPtr<IBaseField> field;
    ASSERT_EQ(item->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&field)), S_OK);
    VARIANT value;
    VariantInit(&value);
    CBstr(summary).CopyToVariant(&value);
    ASSERT_EQ(field->put_Field(CBstr(u"BG_SUMMARY"), value), S_OK) << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
    VariantClear(&value);
    VARIANT object;
    VariantInit(&object);
    object.vt = VT_DISPATCH;
    object.pdispVal = item.get();  // borrowed: Add keeps its own
    ASSERT_EQ(list->Add(object), S_OK);
    added.push_back(item);
  }
  CComPtr<IFactoryList> posting;
  ASSERT_EQ(list->QueryInterface(IFactoryList::kIid, reinterpret_cast<void**>(&posting)), S_OK);
  ASSERT_EQ(posting->Post(), S_OK) << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());

  // One request for both; each item has the id the server gave its row.
  EXPECT_EQ(Sent(u"PostBug").size(), 1u);
  EXPECT_EQ(IdOf(added[0].get()), 7);
  EXPECT_EQ(IdOf(added[1].get()), 8);
  EXPECT_EQ(IdsOf(list.get()), (std::vector<LONG>{7, 8}));
  for (LONG id : {7, 8}) {
    std::u16string stored;
    requests_->Update([&](gateway::ProjectStore& store) {
      gateway::ListRequest row;
      row.table = u"BUG";
      row.ids = CBstr(id).Str();
      row.fields = u"BG_SUMMARY";
      const gateway::ListAnswer found = store.List(row);
      if (!found.rows.empty() && !found.rows[0].fields.empty()) stored = found.rows[0].fields[0].second;
    });
    EXPECT_EQ(stored, summaries[id - 7]);
  }
}

TEST_F(TemplateAtTheGateway, LateBoundClientsReadAListThroughItsDispatch) {
  CComPtr<IBaseFactory3> bugs = Bound(u"CBugFactory");
  ASSERT_TRUE(bugs);
  CComPtr<IList> list;
  ASSERT_EQ(bugs->NewList(CBstr(gateway::testing::FilterOf(u"BG_STATUS", u"Open")), &list), S_OK);
  CComPtr<IDispatch> dispatch;
  ASSERT_EQ(list->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
  VARIANT result;
  VariantInit(&result);
  ASSERT_EQ(qv::com::GetProperty(dispatch.get(), u"Count", &result), S_OK);
  EXPECT_EQ(result.vt, VT_I4);
  EXPECT_EQ(result.lVal, 3);
  VariantClear(&result);
  VARIANT index;
  VariantInit(&index);
  index.vt = VT_I4;
  index.lVal = 2;
  ASSERT_EQ(qv::com::GetProperty(dispatch.get(), u"Item", &result, {&index, 1}), S_OK);
  ASSERT_EQ(result.vt, VT_DISPATCH);
  EXPECT_EQ(IdOf(result.pdispVal), 3);
  VariantClear(&result);

  // The list's face answers first; IList2's own names carry its place.
  struct Name {
    const char16_t* name;
    DISPID face;
  };
  for (const Name& wanted : {Name{u"Item", 0}, Name{u"IndexOfItem", 0}, Name{u"Post", 0}, Name{u"Clear", 2},
                             Name{u"CopyFrom", 2}}) {
    SCOPED_TRACE(qv::text::Utf16ToUtf8(wanted.name));
    LPOLESTR names[] = {const_cast<LPOLESTR>(wanted.name)};
    DISPID id = -1;
    ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
    EXPECT_EQ(static_cast<DISPID>(static_cast<ULONG>(id) >> 16), wanted.face);
  }
  ASSERT_EQ(qv::com::CallMethod(dispatch.get(), u"Clear", {}, &result), S_OK);
  VariantClear(&result);
  LONG count = -1;
  ASSERT_EQ(list->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);
}

TEST_F(TemplateAtTheGateway, TheServerLinkMakesTheRegisteredClasses) {
  RegisterFactoryClasses();
  CComPtr<IDispatch> bugs;
  const HRESULT hr = connectionObject_->Link().GetBugFactory(&bugs);
  UnregisterFactoryClasses();
  ASSERT_EQ(hr, S_OK);
  EXPECT_EQ(CoreOf(bugs.get()).Row().name, u"CBugFactory");
  CComPtr<IBaseFactory> face;
  ASSERT_EQ(bugs->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&face)), S_OK);
  CComPtr<IList> open;
  ASSERT_EQ(face->NewList(CBstr(gateway::testing::FilterOf(u"BG_STATUS", u"Open")), &open), S_OK);
  EXPECT_EQ(IdsOf(open.get()), (std::vector<LONG>{1, 3, 5}));
}

// Whether a thread other than the caller's could take the factory's lock
// now (asked on a thread the call waits for).
struct FactoryLockOf : CBaseFactory {
  static bool FreeForOthers(CBaseFactory& factory) {
    qv::locks::CriticalSection& lock = factory.*(&FactoryLockOf::lock_);
    bool free = false;
    std::thread other([&] {
      free = lock.TryEnter();
      if (free) lock.Leave();
    });
    other.join();
    return free;
  }
};

// A subtype that notes, when its id is read, whether its factory's lock
// was free for other threads: a subtype holds its own lock while it asks
// its factory for the table's fields, so the factory must not hold its
// lock while it asks a subtype.
class SubtypeProbe final : public IDispatchImpl<IEntitySubtype> {
 public:
  explicit SubtypeProbe(CBaseFactory* factory) : factory_(factory) {}
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IDispatch && riid != IEntitySubtype::kIid) return E_NOINTERFACE;
    *ppv = static_cast<IEntitySubtype*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++count_; }
  ULONG Release() override {
    const ULONG left = --count_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT get_ID(BSTR* pVal) override {
    ++reads;
    if (factory_ && !FactoryLockOf::FreeForOthers(*factory_)) ++readUnderTheFactorysLock;
    *pVal = SysAllocString(u"S1");
    return S_OK;
  }
  HRESULT get_Name(BSTR* pVal) override { return get_ID(pVal); }
  HRESULT get_Fields(IList**) override { return E_NOTIMPL; }
  HRESULT GetField(BSTR, IDispatch**) override { return E_NOTIMPL; }
  HRESULT IsFieldRelevantToSubtype(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT GetAttributeValue(BSTR, VARIANT*) override { return E_NOTIMPL; }
  HRESULT GetAttributeValueByName(BSTR, VARIANT*) override { return E_NOTIMPL; }

  int reads = 0;
  int readUnderTheFactorysLock = 0;

 private:
  CBaseFactory* const factory_;
  ULONG count_ = 0;
};

TEST_F(TemplateAtTheGateway, AFactorysHistoryIsThatOfItsWholeTable) {
  CComPtr<IBaseFactory3> bugs = Bound(u"CBugFactory");
  ASSERT_TRUE(bugs);
  IDispatch* history = reinterpret_cast<IDispatch*>(1);
  // Until the records subsystem is there, there is none.
  EXPECT_EQ(bugs->get_History(&history), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(history, nullptr);

  auto records = std::make_shared<FakeRecordsService>();
  records->handedOut = bugs.get();
  SetEntityRecordsService(records);
  const HRESULT hr = bugs->get_History(&history);
  SetEntityRecordsService(nullptr);
  ASSERT_EQ(hr, S_OK);
  EXPECT_EQ(history, static_cast<IDispatch*>(bugs.get()));
  history->Release();
  EXPECT_EQ(records->Texts(), std::vector<std::u16string>{u"NewHistory BUG []"});
  EXPECT_TRUE(records->calls[0].withSession);  // the factory's own link
  EXPECT_EQ(bugs->get_History(nullptr), E_POINTER);
}

TEST_F(TemplateAtTheGateway, ATestFactoryOpensAnItemAtAStoredVersion) {
  CComPtr<IBaseFactory3> tests = Bound(u"CTestFactory");
  ASSERT_TRUE(tests);
  CComPtr<IVersionedEntitiesFactory> versions;
  ASSERT_EQ(tests->QueryInterface(IVersionedEntitiesFactory::kIid, reinterpret_cast<void**>(&versions)), S_OK);
  const auto held = connectionObject_->Link().Context()->userSession.Get();
  ASSERT_TRUE(held);
  const CQvUserSession& session = *held;
  const std::u16string expected =
      CVersionedID(session.DomainName(), session.ProjectName(), 5, u"TEST", 2).ToString().Str();

  VARIANT number;
  VariantInit(&number);
  number.vt = VT_I4;
  number.lVal = 5;
  VARIANT text;
  VariantInit(&text);
  CBstr(u"5").CopyToVariant(&text);
  VARIANT shortNumber;
  VariantInit(&shortNumber);
  shortNumber.vt = VT_I2;
  shortNumber.iVal = 5;
  // The key is read as the number it holds, whatever its type.
  for (const VARIANT& key : {number, text, shortNumber}) {
    SCOPED_TRACE(::testing::Message() << "type " << key.vt);
    CComPtr<IDispatch> item;
    ASSERT_EQ(versions->ViewVersion(key, 2, &item), S_OK);
    CComPtr<_IBaseFieldInternal2> internal;
    ASSERT_EQ(item->QueryInterface(_IBaseFieldInternal2::kIid, reinterpret_cast<void**>(&internal)), S_OK);
    BSTR keyText = nullptr;
    ASSERT_EQ(internal->get_KeyString(&keyText), S_OK);
    EXPECT_EQ(std::u16string(keyText), expected);
    SysFreeString(keyText);
  }

  IDispatch* none = reinterpret_cast<IDispatch*>(1);
  VARIANT word;
  VariantInit(&word);
  CBstr(u"five").CopyToVariant(&word);
  EXPECT_EQ(versions->ViewVersion(word, 2, &none), E_INVALIDARG);
  EXPECT_EQ(none, nullptr);
  VariantClear(&word);
  VariantClear(&text);
  EXPECT_EQ(versions->ViewVersion(number, 2, nullptr), E_POINTER);

  // The other versioned classes do not open stored versions.
  CComPtr<IBaseFactory3> requirements = Bound(u"CReqFactory");
  CComPtr<IVersionedEntitiesFactory> reqVersions;
  ASSERT_EQ(requirements->QueryInterface(IVersionedEntitiesFactory::kIid, reinterpret_cast<void**>(&reqVersions)),
            S_OK);
  none = reinterpret_cast<IDispatch*>(1);
  EXPECT_EQ(reqVersions->ViewVersion(number, 2, &none), E_NOTIMPL);
  EXPECT_EQ(none, nullptr);
}

TEST_F(TemplateAtTheGateway, AFactoryAsksItsLoadedSubtypesWithItsLockLetGo) {
  static const EntityTypeInfo kType{2, CBstr(u"bug"), CBstr(u"BUG")};
  CComPtr<IBaseFactory3> bugs = Bound(u"CBugFactory");
  ASSERT_TRUE(bugs);
  CFactoryTemplateCore& core = CoreOf(bugs.get());
  core.SetFieldType(&kType);
  CComPtr<SubtypeProbe> probe(new SubtypeProbe(&core));
  customization_->SetEntity(u"subtype:S1", probe.get());
  customization_->subtypes[u"BUG"] = {{u"S1", CComPtr<IDispatch>(probe.get())}};
  auto* subtypes = dynamic_cast<ISupportEntitySubtypes*>(bugs.get());
  ASSERT_NE(subtypes, nullptr);
  CComPtr<IList> list;
  ASSERT_EQ(subtypes->get_Subtypes(&list), S_OK);

  CComPtr<IDispatch> found;
  ASSERT_EQ(subtypes->GetSubtype(CBstr(u"s1"), &found), S_OK);
  EXPECT_EQ(found.get(), static_cast<IDispatch*>(probe.get()));
  EXPECT_GE(probe->reads, 1);
  EXPECT_EQ(probe->readUnderTheFactorysLock, 0);
}

TEST_F(TemplateAtTheGateway, AGenericFactoryTakesItsTableFromTheTypeAndItsOwnerFromTheExtensionService) {
  // The entity type a generic factory is made for (it outlives the factory).
  static const EntityTypeInfo kType{98, CBstr(u"run-iteration"), CBstr(u"RUN_ITERATIONS")};
  RegisterFactoryClasses();
  CComPtr<IUnknown> made;
  const HRESULT hr = CreateFactoryObject(u"QvBaseDependentFactoryStub", &kType, &made);
  UnregisterFactoryClasses();
  ASSERT_EQ(hr, S_OK);
  CComPtr<IFactoryOwnerBinding> binding;
  ASSERT_EQ(made->QueryInterface(IFactoryOwnerBinding::kIid, reinterpret_cast<void**>(&binding)), S_OK);
  VARIANT link;
  VariantInit(&link);
  EXPECT_EQ(binding->InitializeFactory(8, Key(12), VARIANT_FALSE, link), E_INVALIDARG);
  link.byref = &connectionObject_->Link();
  ASSERT_EQ(binding->InitializeFactory(8, Key(12), VARIANT_FALSE, link), S_OK);
  CFactoryTemplateCore& core = CoreOf(made.get());
  EXPECT_EQ(core.TableName(), u"RUN_ITERATIONS");
  EXPECT_EQ(core.TypeCode(), 98);
  EXPECT_EQ(core.GetOwnerTypeCode(), 8);

  // Its subtypes are those of its table, loaded once.
  CComPtr<IDispatch> subtype;
  subtype.Attach(customization_->Entity(u"subtype of a run iteration"));
  subtype->AddRef();
  customization_->subtypes[u"RUN_ITERATIONS"] = {{u"S1", subtype}};
  CComPtr<IBaseFactory3> face;
  ASSERT_EQ(made->QueryInterface(IBaseFactory3::kIid, reinterpret_cast<void**>(&face)), S_OK);
  // The subtypes face is reached through the factory's IDispatch (this
  // class does not hand it out through QueryInterface).
  auto* both = dynamic_cast<ISupportEntitySubtypes*>(face.get());
  ASSERT_NE(both, nullptr);
  const auto asked = [this] {
    return std::count(customization_->calls.begin(), customization_->calls.end(), std::string("Subtypes"));
  };
  const auto before = asked();
  for (int round = 0; round < 2; ++round) {
    CComPtr<IList> list;
    ASSERT_EQ(both->get_Subtypes(&list), S_OK);
    LONG count = 0;
    list->get_Count(&count);
    EXPECT_EQ(count, 1);
  }
  EXPECT_EQ(asked() - before, 1);
}

}  // namespace
}  // namespace qv::testing
