// The connection's factories as a client gets them: objects of the real
// factory classes, made and bound to the open project by the server link,
// kept per class or new on every request, and nothing left behind once the
// client and the connection let go.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/core/errors/log_queue.h"
#include "client/core/records/frec.h"
#include "client/framework/factory_template/factory_object.h"
#include "client/framework/types/object_type_manager.h"
#include "client/framework/factory_template/factory_template_core.h"
#include "client/idl/factory_base.h"
#include "platform/automation/guid.h"
#include "platform/com/dispatch_driver.h"
#include "platform/com/module_lock.h"
#include "platform/text/utf.h"
#include "tests/client/framework/factory/factory_gateway_fixture.h"

namespace qv::testing {
namespace {

constexpr HRESULT kProjectNotConnected = static_cast<HRESULT>(0x800403FD);  // 1021

// The factory class's own object behind a factory the link handed out.
CFactoryTemplateCore* CoreOf(IUnknown* factory) {
  CComPtr<IFactoryTemplate> self;
  if (!factory || FAILED(factory->QueryInterface(IFactoryTemplate::kIid, reinterpret_cast<void**>(&self)))) {
    return nullptr;
  }
  return &self->Core();
}

class ConnectionFactories : public FactoryAtTheGateway {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(FactoryAtTheGateway::SetUp());
    RegisterFactoryClasses();
    // The fixture's own table factory counts too; only the difference does.
    objects_ = com::ModuleLockCount();
  }
  void TearDown() override {
    UnregisterFactoryClasses();
    g_pLogMQ.store(nullptr);
    FactoryAtTheGateway::TearDown();
  }

  // Factory objects made since SetUp that are still alive.
  LONG Alive() const { return com::ModuleLockCount() - objects_; }

  // How many trace records holding the text were written while `run` ran.
  template <class Run>
  int Traces(std::u16string_view wanted, Run run) {
    CLogMQ queue(CLogMQ::kEverything);
    g_pLogMQ.store(&queue);
    run();
    g_pLogMQ.store(nullptr);
    int found = 0;
    std::u16string text;
    while (queue.TakeBatch(text, 1) == 1) {
      if (text.find(wanted) != std::u16string::npos) ++found;
      text.clear();
    }
    return found;
  }
  // How often the link bound a factory to the project while `run` ran.
  template <class Run>
  int Bindings(Run run) {
    return Traces(u"CRemApiLinkXPtr::SetProjectData pFactory->InitializeFactoryEx(pData) start", run);
  }

  LONG objects_ = 0;
};

TEST_F(ConnectionFactories, AKeptFactoryIsMadeAndBoundOnce) {
  CComPtr<IDispatch> first, second;
  EXPECT_EQ(Bindings([&] {
              ASSERT_EQ(connection_->get_TestSetFactory(&first), S_OK);
              ASSERT_EQ(connection_->get_TestSetFactory(&second), S_OK);
            }),
            1);
  EXPECT_EQ(first.get(), second.get());
  EXPECT_EQ(Alive(), 1);
  CFactoryTemplateCore* core = CoreOf(first.get());
  ASSERT_NE(core, nullptr);
  EXPECT_EQ(core->Row().name, u"CTestSetFactory");
  EXPECT_EQ(core->TableName(), u"CYCLE");
  EXPECT_TRUE(core->Link().Context()) << "bound to the open project";

  // The link keeps it after the client lets go, and lets go of it with
  // the rest of its kept factories (as the project closes).
  first.Release();
  second.Release();
  EXPECT_EQ(Alive(), 1);
  connectionObject_->Link().ReleaseFactoryCache();
  EXPECT_EQ(Alive(), 0);
}

TEST_F(ConnectionFactories, FavoriteFactoriesAreNewOnEveryRequest) {
  CComPtr<IDispatch> first, second, folder;
  EXPECT_EQ(Bindings([&] {
              ASSERT_EQ(connection_->GetCommonFavoriteFactory(&first), S_OK);
              ASSERT_EQ(connection_->GetCommonFavoriteFactory(&second), S_OK);
              ASSERT_EQ(connection_->GetCommonFavoriteFolderFactory(&folder), S_OK);
            }),
            3);
  EXPECT_NE(first.get(), second.get());
  ASSERT_NE(CoreOf(first.get()), nullptr);
  EXPECT_EQ(CoreOf(first.get())->Row().name, u"CFavoriteFactory");
  ASSERT_NE(CoreOf(folder.get()), nullptr);
  EXPECT_EQ(CoreOf(folder.get())->Row().name, u"CFavoriteFolderFactory");
  EXPECT_EQ(Alive(), 3);
  // Nothing of them is kept.
  first.Release();
  second.Release();
  folder.Release();
  EXPECT_EQ(Alive(), 0);
}

TEST_F(ConnectionFactories, ANullOutputCreatesNothing) {
  EXPECT_EQ(Bindings([&] {
              EXPECT_EQ(connection_->get_TestSetFactory(nullptr), E_POINTER);
              EXPECT_EQ(connection_->GetCommonFavoriteFactory(nullptr), E_POINTER);
              EXPECT_EQ(connection_->GetCommonFavoriteFolderFactory(nullptr), E_POINTER);
            }),
            0);
  EXPECT_EQ(Alive(), 0);
  // And the kept factory is made on the first request that can take it.
  CComPtr<IDispatch> sets;
  EXPECT_EQ(Bindings([&] { ASSERT_EQ(connection_->get_TestSetFactory(&sets), S_OK); }), 1);
}

TEST_F(ConnectionFactories, WithoutAnOpenProjectNothingIsHandedOutOrKept) {
  // A link of no session: the routine makes the factory, cannot bind it and
  // lets it go.
  CRemApiLinkXPtr unconnected;
  IDispatch* factory = reinterpret_cast<IDispatch*>(&unconnected);  // what the slot held before
  EXPECT_EQ(unconnected.CreateFactory(u"CTestSetFactory", nullptr, &factory), kProjectNotConnected);
  EXPECT_EQ(factory, nullptr);
  EXPECT_EQ(Alive(), 0);

  // The connection, still logged in, after its project closed (which lets
  // go of objects of its own).
  ASSERT_EQ(connection_->DisconnectProject(), S_OK);
  objects_ = com::ModuleLockCount();
  CComPtr<IDispatch> sets, favorites;
  EXPECT_EQ(connection_->get_TestSetFactory(&sets), kProjectNotConnected);
  EXPECT_EQ(connection_->GetCommonFavoriteFactory(&favorites), kProjectNotConnected);
  EXPECT_FALSE(sets);
  EXPECT_FALSE(favorites);
  EXPECT_EQ(Alive(), 0);
}

// The factory of an entity type an extension defines: a generic factory
// that takes the type's table and type code before it is bound, kept by
// the type's identifier.
TEST_F(ConnectionFactories, AnExtensionTypesFactoryTakesItsTypeBeforeItIsBound) {
  CObjectTypeManager types;
  IObjectTypeTable* const earlier = SetObjectTypeTable(&types);
  ExtensionTypeDeclaration declaration;
  declaration.typeCode = 600;
  declaration.tableName = u"X_NOTES";
  declaration.clsid = qv::GuidFrom("6C1E0B5A-3D14-4B8E-9F20-7A41C2D9E011");
  declaration.keyColumn = u"XN_ID";
  declaration.kind = 0;
  ASSERT_NE(types.AddExtensionType(declaration), nullptr);
  BSTR id = qv::AllocBstr(qv::GuidToU16String(declaration.clsid));

  constexpr std::u16string_view kFieldType = u"spFactory->SetFieldType(pFieldType)";
  CComPtr<IDispatch> notes, again, bugs;
  EXPECT_EQ(Traces(kFieldType, [&] { ASSERT_EQ(connection_->get_ExtensionFactory(id, &notes), S_OK); }), 2);
  EXPECT_EQ(Traces(kFieldType, [&] { ASSERT_EQ(connection_->get_ExtensionFactory(id, &again), S_OK); }), 0);
  EXPECT_EQ(again.get(), notes.get());
  CFactoryTemplateCore* core = CoreOf(notes.get());
  ASSERT_NE(core, nullptr);
  EXPECT_EQ(core->Row().name, u"GenericQvBaseFactoryEXStub");
  EXPECT_EQ(core->TableName(), u"X_NOTES");
  EXPECT_EQ(core->TypeCode(), 600);
  EXPECT_TRUE(core->Link().Context());
  // A factory of a class of its own takes no type.
  EXPECT_EQ(Traces(kFieldType, [&] { ASSERT_EQ(connection_->get_BugFactory(&bugs), S_OK); }), 0);

  SysFreeString(id);
  notes.Release();
  again.Release();
  bugs.Release();
  connectionObject_->Link().ReleaseFactoryCache();
  EXPECT_EQ(Alive(), 0);
  SetObjectTypeTable(earlier);
}

// Every factory getter of the connection, called by name as a script calls
// it, answers an object of the class its name gives ("C" + name), bound to
// its row's table and answering the factories' common face.
TEST_F(ConnectionFactories, EveryGetterAnswersItsOwnClass) {
  static const char16_t* const kGetters[] = {
#define QV_CONNECTION_FACTORY(Name) u"" #Name,
#include "client/core/connection/connection_factories.def"
#undef QV_CONNECTION_FACTORY
  };
  CComPtr<IDispatch> connection;
  ASSERT_EQ(connection_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&connection)), S_OK);
  for (const char16_t* getter : kGetters) {
    const std::u16string name(getter);
    SCOPED_TRACE(text::Utf16ToUtf8(name));
    VARIANT result;
    VariantInit(&result);
    ASSERT_EQ(com::GetProperty(connection.get(), name, &result), S_OK);
    ASSERT_EQ(result.vt, VT_DISPATCH);
    CComPtr<IDispatch> factory;
    factory.Attach(result.pdispVal);
    CComPtr<IBaseFactory3> common;
    EXPECT_EQ(factory->QueryInterface(IBaseFactory3::kIid, reinterpret_cast<void**>(&common)), S_OK);
    CFactoryTemplateCore* core = CoreOf(factory.get());
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(core->Row().name, u"C" + name);
    EXPECT_EQ(core->TableName().View(), core->Row().table);
    EXPECT_TRUE(core->Link().Context());
  }
  connectionObject_->Link().ReleaseFactoryCache();
  EXPECT_EQ(Alive(), 0);
}

}  // namespace
}  // namespace qv::testing
