// The version control of lists of a factory's entities through the
// factory's IVersionedEntitiesFactory face, over a project opened through
// the real transport at the loopback gateway, whose project store keeps
// each test's version number and who checked it out: the requests, the
// version a single older entity is checked out at, the answers kept in the
// data cache under both keys, and what is refused unsent.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/core/entities/entity_key.h"
#include "client/core/link/user_session.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/values/variant_list.h"
#include "client/framework/factory_template/factory_template_core.h"
#include "client/framework/versioned_factories/versioned_entities_factory.h"
#include "client/idl/entity_shared_faces.h"
#include "client/idl/versions.h"
#include "tests/client/framework/factory_template/factory_class_fixture.h"
#include "tests/client/support/fake_entity.h"
#include "tests/client/support/record_entries.h"
#include "tests/client/support/scripted_object.h"
#include "tests/client/support/thread_error.h"
#include "tests/client/support/version_data_stub.h"

namespace qv::testing {
namespace {

// An entity of an id with its versioned face.
class VersionedEntityStub final : public UnusedEntityMembers<CountedObject<IBaseField, IVersionedEntity>> {
 public:
  // The flag and the number are handed on through get_VersionData, the one versioned member that
  // answers here. The factory therefore has to learn from there whether an entity is an older
  // version.
  VersionedEntityStub(LONG id, bool current, LONG number) : id_(id), current_(current), number_(number) {}
  HRESULT QueryInterface(REFIID riid, void** object) override {
    // IDispatch is answered with the IBaseField side, the same side the tests convert from when
    // they hold a stub as an IDispatch. Every other interface is left to the base class.
    if (riid != IID_IDispatch) return CountedObject<IBaseField, IVersionedEntity>::QueryInterface(riid, object);
    *object = static_cast<IBaseField*>(this);
    AddRef();
    return S_OK;
  }
  // The stub offers no type information and knows no member by name, so it can be used through its
  // interfaces only.
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }
  HRESULT get_VersionNumber(LONG*) override { return E_NOTIMPL; }
  HRESULT get_IsViewOnly(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT get_VC(IDispatch**) override { return E_NOTIMPL; }
  HRESULT get_VersionData(IDispatch** data) override {
    *data = new VersionDataStub(current_, number_);
    (*data)->AddRef();
    return S_OK;
  }
  // Id 0 stands for an entity that has none yet: its ID is empty.
  HRESULT get_ID(VARIANT* id) override {
    // Succeeds without writing, so the caller must have initialised the variant, which then stays
    // empty.
    if (id_ == 0) return S_OK;
    id->vt = VT_I4;
    id->lVal = id_;
    return S_OK;
  }

 private:
  const LONG id_;
  const bool current_;
  const LONG number_;
};

class VersionedEntities : public FactoryClassAtTheGateway {
 protected:
  // Adds field rows for the two version columns that SetUp gives the TEST table in the store, so
  // that both descriptions of the table agree.
  std::vector<std::vector<CBstr>> FieldRows() const override {
    std::vector<std::vector<CBstr>> rows = BugFieldRows();
    for (const char16_t* column : {u"VC_VERSION_NUMBER", u"VC_CHECKOUT_USER_NAME"}) {
      rows.push_back(Field(column, u"TEST", {{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}}));
    }
    return rows;
  }

  void SetUp() override {
    // A fatal failure in the base only returns from the base. Without this check the lines below
    // would go on with a gateway that was not set up.
    ASSERT_NO_FATAL_FAILURE(FactoryClassAtTheGateway::SetUp());
    requests_->Update([](gateway::ProjectStore& store) {
      using gateway::ColumnType;
      store.AddTable({u"TEST",
                      u"TS_TEST_ID",
                      {{u"TS_NAME", ColumnType::kText},
                       {u"VC_VERSION_NUMBER", ColumnType::kNumber},
                       {u"VC_CHECKOUT_USER_NAME", ColumnType::kText}},
                      u"",
                      u""});
      // Three tests at version 1 with an empty user name, that is, checked out by nobody. The
      // numbers expected in the tests below count from here.
      for (const long id : {1, 2, 3}) {
        store.Insert(u"TEST", id, {{u"TS_NAME", u"Test"}, {u"VC_VERSION_NUMBER", u"1"}, {u"VC_CHECKOUT_USER_NAME", u""}});
      }
    });
    tests_ = std::make_unique<gateway::EntityRequests>(gateway_, store_,
                                                       std::vector<gateway::FetchFunction>{{u"GetTestValue", u"TEST"}},
                                                       gateway::RowLock{u"alice", u"alice-pc"});
    // Tells the served requests which columns of the table hold the version number and the name of
    // whoever checked it out; a check-out and a check-in change these.
    tests_->ServeVersionControl(gateway_, {{u"TEST", u"VC_VERSION_NUMBER", u"VC_CHECKOUT_USER_NAME"}});
    factory_ = Bound(u"CTestFactory");
    // Ends the setup when the factory cannot be made, as the next line dereferences it.
    ASSERT_TRUE(factory_);
    ASSERT_EQ(factory_->QueryInterface(IVersionedEntitiesFactory::kIid, reinterpret_cast<void**>(&versioned_)), S_OK);
  }
  void TearDown() override {
    // Both faces of the factory are let go before the base takes down the project they are bound
    // to. This also runs after a setup that failed half-way, when the pointers may still be null.
    versioned_.Release();
    factory_.Release();
    FactoryClassAtTheGateway::TearDown();
    // Last, because the object was built on the base's gateway and store: it stays alive while the
    // base tears down.
    tests_.reset();
  }

  // The key without a version, for any table. It is built from the session's domain and project,
  // so it needs the session that SetUp opened and does not check for one.
  CBstr KeyOf(const char16_t* table, LONG id) const {
    const CQvUserSession& session = *connectionObject_->Link().Context()->userSession.Get();
    return CExtensibleID(session.DomainName(), session.ProjectName(), id, CBstr(table)).ToString();
  }
  // The same parts and the version number besides, so each version of a test has an entry of its
  // own in the cache.
  CBstr VersionedKeyOf(LONG id, LONG version) const {
    const CQvUserSession& session = *connectionObject_->Link().Context()->userSession.Get();
    return CVersionedID(session.DomainName(), session.ProjectName(), id, CBstr(u"TEST"), version).ToString();
  }
  // The record the data cache holds under a key, taken out of it.
  std::u16string Cached(const CBstr& key) {
    // The record is given back as version/user: "1/alice" is version 1 checked out by alice, "2/"
    // is version 2 checked out by nobody, and "none" means that there is no project or no entry
    // under the key.
    RefPtr<CProjectData> project;
    EXPECT_EQ(FindProjectDataOfSession(connectionObject_->Link(), project), S_OK);
    CBstr record;
    if (!project || project->TakeDataCacheEntry(CBstr(u"TEST"), key, record) != 0) return u"none";
    CFrec read(record);
    read.ReadRecord();
    return read.Get(u"VC_VERSION_NUMBER").Str() + u"/" + read.Get(u"VC_CHECKOUT_USER_NAME").Str();
  }
  // The factory's list of the tests of the ids.
  CComPtr<IList> TestsOf(const char16_t* ids) {
    CComPtr<IList> list;
    EXPECT_EQ(factory_->NewList(CBstr(ids), &list), S_OK);
    return list;
  }
  static CComPtr<IList> ListOf(const std::vector<IDispatch*>& items) {
    CComPtr<IList> list;
    EXPECT_EQ(CVariantList::CreateList(&list), S_OK);
    for (IDispatch* item : items) {
      // The variant borrows the item and is not cleared, since no reference was taken for it.
      VARIANT held;
      VariantInit(&held);
      held.vt = VT_DISPATCH;
      held.pdispVal = item;
      list->Add(held);
    }
    return list;
  }

  std::unique_ptr<gateway::EntityRequests> tests_;
  CComPtr<IBaseFactory3> factory_;
  CComPtr<IVersionedEntitiesFactory> versioned_;
};

TEST_F(VersionedEntities, ACheckOutOfSeveralEntitiesIsAtTheCurrentVersionAndItsAnswerIsKeptUnderBothKeys) {
  const CComPtr<IList> tests = TestsOf(u"1,2");
  ASSERT_EQ(versioned_->CheckOutEntities(tests.get(), CBstr(u"for the release")), S_OK);
  ASSERT_EQ(Sent(u"CheckOut").size(), 1u);
  // For two entities the version is -1, the value that asks for the current one.
  EXPECT_EQ(EntriesOf(Sent(u"CheckOut")[0]), (Entries{{u"TABLE_NAME", u"TEST"},
                                                        {u"OBJKEY", u"1,2"},
                                                        {u"COMMENTS", u"for the release"},
                                                        {u"VERSION", u"-1"}}));
  // A check-out leaves the number at 1 and only fills in the user, so the entry is found under the
  // key of version 1 and also under the key without a version.
  for (const LONG id : {1, 2}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(Cached(VersionedKeyOf(id, 1)), u"1/alice");
    EXPECT_EQ(Cached(KeyOf(u"TEST", id)), u"1/alice");
  }
  // Starts at a value no count can have, so a call that succeeds without writing it does not pass.
  LONG count = -1;
  ASSERT_EQ(versioned_->get_CheckedOutEntitiesCount(&count), S_OK);
  EXPECT_EQ(count, 2);
  // A factory of no owner counts the whole table.
  EXPECT_EQ(EntriesOf(Sent(u"GetCheckedOutCount")[0]), (Entries{{u"TABLE_NAME", u"TEST"}}));

  // The check-in moves the version on; the undo of another check-out
  // leaves it.
  ASSERT_EQ(versioned_->CheckInEntities(tests.get(), CBstr(u"done")), S_OK);
  EXPECT_EQ(EntriesOf(Sent(u"CheckIn")[0]),
            (Entries{{u"TABLE_NAME", u"TEST"}, {u"OBJKEY", u"1,2"}, {u"COMMENTS", u"done"}}));
  // The check-in moved the tests from version 1 to 2 and cleared the user. The new record is
  // therefore looked for under the key of version 2, here for test 1, and under the plain key for
  // test 2.
  EXPECT_EQ(Cached(VersionedKeyOf(1, 2)), u"2/");
  EXPECT_EQ(Cached(KeyOf(u"TEST", 2)), u"2/");
  // Test 3 has not been touched yet and is still at version 1.
  const CComPtr<IList> third = TestsOf(u"3");
  ASSERT_EQ(versioned_->CheckOutEntities(third.get(), CBstr(u"")), S_OK);
  ASSERT_EQ(versioned_->UndoCheckOutEntities(third.get()), S_OK);
  EXPECT_EQ(EntriesOf(Sent(u"UndoCheckout")[0]), (Entries{{u"TABLE_NAME", u"TEST"}, {u"OBJKEY", u"3"}}));
  // The check-out had stored its answer under this same key, so the empty user shows that the
  // answer to the undo replaced it.
  EXPECT_EQ(Cached(VersionedKeyOf(3, 1)), u"1/");
  ASSERT_EQ(versioned_->get_CheckedOutEntitiesCount(&count), S_OK);
  EXPECT_EQ(count, 0);
}

TEST_F(VersionedEntities, OnlyASingleEntityOfAnOlderVersionIsCheckedOutAtThatVersion) {
  struct Case {
    const char* what;
    std::vector<std::pair<bool, LONG>> entities;  // current?, version number
    const char16_t* version;
  };
  const Case cases[] = {
      {"one older version", {{false, 3}}, u"3"},
      {"one current version", {{true, 3}}, u"-1"},
      {"two, one of them older", {{false, 3}, {true, 4}}, u"-1"},
      {"two older ones", {{false, 3}, {false, 2}}, u"-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Keeps the stubs alive; the vector beside it holds only bare pointers for ListOf.
    std::vector<CComPtr<IDispatch>> held;
    std::vector<IDispatch*> items;
    LONG id = 1;
    for (const auto& [current, number] : c.entities) {
      // The ids count from 1 and so name tests that the store has. The version number is the
      // stub's own claim: the store has these tests at version 1, and the 3 in the request can
      // come from the stub alone.
      held.emplace_back(static_cast<IBaseField*>(new VersionedEntityStub(id++, current, number)));
      items.push_back(held.back().get());
    }
    const CComPtr<IList> list = ListOf(items);
    ASSERT_EQ(versioned_->CheckOutEntities(list.get(), CBstr(u"")), S_OK);
    // The requests of all cases pile up, so the last one is this case's.
    const Entries sent = EntriesOf(Sent(u"CheckOut").back());
    // Guards the access to the fourth entry, which is the version.
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[3], (std::pair<std::u16string, std::u16string>{u"VERSION", c.version}));
    // Returns the tests, so that the next case does not begin with test 1 still checked out.
    ASSERT_EQ(versioned_->UndoCheckOutEntities(list.get()), S_OK);
  }
  // The entities the factory hands out say nothing of older versions.
  const CComPtr<IList> one = TestsOf(u"2");
  ASSERT_EQ(versioned_->CheckOutEntities(one.get(), CBstr(u"")), S_OK);
  EXPECT_EQ(EntriesOf(Sent(u"CheckOut").back())[3].second, u"-1");
}

TEST_F(VersionedEntities, TheCountOfAFactoryWithAnOwnerNamesTheOwnersId) {
  CComPtr<IFactoryTemplate> self;
  // The factory is already bound without an owner. This face leads to its core, where it is
  // initialised a second time with one.
  ASSERT_EQ(factory_->QueryInterface(IFactoryTemplate::kIid, reinterpret_cast<void**>(&self)), S_OK);
  VARIANT folder;
  VariantInit(&folder);
  // The owner is given as a full key with domain, project and table, but only its id, 5, goes out
  // as PARENT_ID.
  KeyOf(u"ALL_LISTS", 5).CopyToVariant(&folder);
  ASSERT_EQ(self->Core().InitializeFactory(1, folder, false, connectionObject_->Link()), S_OK);
  // The variant is cleared before the count is asked for, so the factory must not depend on the
  // caller's copy of the key.
  VariantClear(&folder);
  LONG count = -1;
  ASSERT_EQ(versioned_->get_CheckedOutEntitiesCount(&count), S_OK);
  EXPECT_EQ(EntriesOf(Sent(u"GetCheckedOutCount").back()), (Entries{{u"TABLE_NAME", u"TEST"}, {u"PARENT_ID", u"5"}}));
  EXPECT_EQ(versioned_->get_CheckedOutEntitiesCount(nullptr), E_POINTER);
}

// The object keys are joined as every id list is: an entity without an
// id leaves no empty place between the others.
TEST_F(VersionedEntities, AnEntityWithoutAnIdLeavesNoGapInTheObjectKeys) {
  CComPtr<IDispatch> first(static_cast<IBaseField*>(new VersionedEntityStub(1, true, 1)));
  CComPtr<IDispatch> none(static_cast<IBaseField*>(new VersionedEntityStub(0, true, 1)));
  CComPtr<IDispatch> third(static_cast<IBaseField*>(new VersionedEntityStub(3, true, 1)));
  // The entity without an id stands once in the middle and once in front, where a plain join would
  // give "1,,3" and ",1,3".
  for (const auto& items : {std::vector<IDispatch*>{first.get(), none.get(), third.get()},
                            std::vector<IDispatch*>{none.get(), first.get(), third.get()}}) {
    const CComPtr<IList> list = ListOf(items);
    // Tests 1 and 3 have to be checked out first, so that there is something to undo.
    ASSERT_EQ(versioned_->CheckOutEntities(list.get(), CBstr(u"")), S_OK);
    ASSERT_EQ(versioned_->UndoCheckOutEntities(list.get()), S_OK);
    EXPECT_EQ(EntriesOf(Sent(u"UndoCheckout").back()), (Entries{{u"TABLE_NAME", u"TEST"}, {u"OBJKEY", u"1,3"}}));
  }
}

TEST_F(VersionedEntities, WhatCannotBeSentIsRefusedAndTheServersRefusalIsTheFactorysError) {
  // An object without the faces of an entity. One such item refuses the whole list, and the empty
  // request lists below show that this happens before anything is sent.
  CComPtr<IDispatch> stranger(new ScriptedObject());
  const CComPtr<IList> withStranger = ListOf({stranger.get()});
  EXPECT_EQ(versioned_->CheckOutEntities(withStranger.get(), CBstr(u"")), E_NOINTERFACE);
  EXPECT_EQ(versioned_->CheckInEntities(withStranger.get(), CBstr(u"")), E_NOINTERFACE);
  EXPECT_EQ(versioned_->UndoCheckOutEntities(nullptr), E_POINTER);
  EXPECT_TRUE(Sent(u"CheckOut").empty());
  EXPECT_TRUE(Sent(u"CheckIn").empty());
  EXPECT_TRUE(Sent(u"UndoCheckout").empty());

  // Checking in what is not checked out: the server refuses, nothing is
  // stored.
  const CComPtr<IList> tests = TestsOf(u"1");
  // Test 1 is at version 1 with no user, so this request does go out and the refusal is the
  // server's. Its code comes back as the result and its text as the thread's error description.
  EXPECT_EQ(versioned_->CheckInEntities(tests.get(), CBstr(u"")), static_cast<HRESULT>(gateway::kBadRequestError));
  EXPECT_NE(TakeThreadErrorDescription().find(u"The request cannot be served."), std::u16string::npos);
  // A check-in that succeeded would have moved test 1 to version 2 and stored its record under
  // this key.
  EXPECT_EQ(Cached(VersionedKeyOf(1, 2)), u"none");
}

}  // namespace
}  // namespace qv::testing
