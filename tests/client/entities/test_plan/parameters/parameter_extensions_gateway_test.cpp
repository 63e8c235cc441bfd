// The wrapper extensions of test parameters at the loopback gateway: made
// aggregated into each item the factory hands out, asked for what the
// item does not have itself in the order they were made, never in place of
// the item's own names, and gone with the item.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "client/entities/test_plan/parameters/parameter_factories.h"
#include "client/framework/extensions/extension_service_provider.h"
#include "client/core/factories/extension_services.h"
#include "client/idl/test_parameters.h"
#include "platform/com/object.h"
#include "tests/client/framework/factory_template/factory_class_fixture.h"
#include "tests/client/framework/shared_entity_faces/fake_extensions.h"

// What the fake extensions add: which of them answered.
struct IExtensionProbe : public IUnknown {
  static constexpr IID kIid = qv::GuidFrom("ACA98F3C-9EFB-47A3-AF41-53E3AED74329");
  virtual HRESULT Which(LONG* which) = 0;
};

namespace qv::testing {
namespace {

constexpr CLSID kFirstExtension = qv::GuidFrom("0CA1472A-F9BA-40CF-AD77-95A1ED0FC241");
constexpr CLSID kSecondExtension = qv::GuidFrom("B1FE5FBF-DE38-4FD7-9392-1853A8DA59F7");
constexpr CLSID kValueExtension = qv::GuidFrom("0121A844-3349-4529-B610-F5A10A158CB7");

constexpr DISPID kSharedId = 1;
constexpr DISPID kIdId = 2;

std::atomic<int> g_live{0};
// Which extension each late-bound call reached, with the id it was given.
struct Reached {
  LONG which;
  DISPID id;
  bool operator==(const Reached&) const = default;
};
std::vector<Reached> g_reached;

// An extension that knows "Shared" and also "ID", a name the item's own
// faces have.
template <LONG kWhich>
class FakeExtension : public CComObjectRootEx<CComMultiThreadModel>, public IExtensionProbe, public IDispatch {
 public:
  QV_INTERFACE_MAP_BEGIN(FakeExtension)
    QV_INTERFACE(IExtensionProbe)
    QV_INTERFACE(IDispatch)
  QV_INTERFACE_MAP_END()

  FakeExtension() { ++g_live; }
  ~FakeExtension() { --g_live; }

  HRESULT Which(LONG* which) override {
    *which = kWhich;
    return S_OK;
  }
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    for (UINT i = 0; i < count; ++i) {
      const std::u16string_view name(names[i]);
      if (name == u"Shared") {
        ids[i] = kSharedId;
      } else if (name == u"ID") {
        ids[i] = kIdId;
      } else {
        return DISP_E_UNKNOWNNAME;
      }
    }
    return S_OK;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override {
    g_reached.push_back({kWhich, id});
    if (result) {
      VariantInit(result);
      result->vt = VT_I4;
      result->lVal = kWhich;
    }
    return S_OK;
  }
};

class ParameterExtensions : public FactoryClassAtTheGateway {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(FactoryClassAtTheGateway::SetUp());
    SetExtensionServiceProviderCreator(&CExtensionServiceProvider::Create);
    RegisterParameterFactories();
    g_reached.clear();
    // Two extensions offer a class for test parameters; the registry
    // keeps them by name, so "alpha" is made first.
    InstallExtension(connectionObject_->Link(),
                     OfferedClasses{.wrappers = {{67, kFirstExtension}, {68, kValueExtension}}, .entities = {},
                                    .factories = {}},
                     u"alpha");
    InstallExtension(connectionObject_->Link(),
                     OfferedClasses{.wrappers = {{67, kSecondExtension}}, .entities = {}, .factories = {}}, u"beta");
  }
  void TearDown() override {
    UnregisterParameterFactories();
    FactoryClassAtTheGateway::TearDown();
    SetExtensionServiceProviderCreator({});
  }

  // An item of the class's factory, as IDispatch.
  CComPtr<IDispatch> ItemOf(const char16_t* factoryClass) {
    CComPtr<IBaseFactory3> factory = Bound(factoryClass);
    CComPtr<IDispatch> item;
    if (!factory) return item;
    EXPECT_EQ(factory->get_Item(Key(5), &item), S_OK);
    return item;
  }

  static DISPID IdOf(IDispatch* object, const char16_t* name) {
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    DISPID id = DISPID_UNKNOWN;
    EXPECT_EQ(object->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
    return id;
  }
  static VARIANT Get(IDispatch* object, DISPID id) {
    DISPPARAMS none{};
    VARIANT result;
    VariantInit(&result);
    EXPECT_EQ(object->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
    return result;
  }

  RegisteredExtensionClass<FakeExtension<1>> first_{kFirstExtension};
  RegisteredExtensionClass<FakeExtension<2>> second_{kSecondExtension};
  RegisteredExtensionClass<FakeExtension<3>> value_{kValueExtension};
};

TEST_F(ParameterExtensions, TheFirstExtensionAnswersWhatBothOfferAndTheItemKeepsItsOwnNames) {
  CComPtr<IDispatch> item = ItemOf(u"CTestParameterFactory");
  ASSERT_TRUE(item);
  EXPECT_EQ(first_.created, 1);
  EXPECT_EQ(second_.created, 1);
  EXPECT_EQ(g_live, 2);

  // QueryInterface: the first extension made answers, for the item.
  CComPtr<IExtensionProbe> probe;
  ASSERT_EQ(item->QueryInterface(IExtensionProbe::kIid, reinterpret_cast<void**>(&probe)), S_OK);
  LONG which = 0;
  ASSERT_EQ(probe->Which(&which), S_OK);
  EXPECT_EQ(which, 1);
  CComPtr<IUnknown> identity;
  CComPtr<IUnknown> itemIdentity;
  ASSERT_EQ(probe->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
  ASSERT_EQ(item->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&itemIdentity)), S_OK);
  EXPECT_EQ(identity.get(), itemIdentity.get());
  // An interface nobody offers.
  CComPtr<IUnknown> none;
  EXPECT_EQ(item->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&none)), E_NOINTERFACE);
  EXPECT_FALSE(none);

  // A name both extensions know reaches the first.
  VARIANT shared = Get(item.get(), IdOf(item.get(), u"Shared"));
  EXPECT_EQ(shared.lVal, 1);
  EXPECT_EQ(g_reached, (std::vector<Reached>{{1, kSharedId}}));
  // A name of the item's own faces is the item's, whoever else knows it.
  VARIANT id = Get(item.get(), IdOf(item.get(), u"ID"));
  EXPECT_EQ(CBstr::FromVariant(id), u"5");
  VariantClear(&id);
  EXPECT_EQ(g_reached.size(), 1u);
}

TEST_F(ParameterExtensions, TheLastReleaseOfTheItemTakesItsExtensionsWithIt) {
  CComPtr<IDispatch> item = ItemOf(u"CTestParameterFactory");
  ASSERT_TRUE(item);
  CComPtr<IExtensionProbe> probe;
  ASSERT_EQ(item->QueryInterface(IExtensionProbe::kIid, reinterpret_cast<void**>(&probe)), S_OK);
  EXPECT_EQ(g_live, 2);
  item = CComPtr<IDispatch>();
  // A reference through an extension's interface is the item's.
  EXPECT_EQ(g_live, 2);
  probe = CComPtr<IExtensionProbe>();
  EXPECT_EQ(g_live, 0);
}

// The items of a list are made by the factory as they are read: each a
// test parameter with its own extensions.
TEST_F(ParameterExtensions, TheItemsOfAListCarryTheirExtensions) {
  // The version number comes with every list of the parameters.
  store_.AddTable({u"TEST_PARAMS",
                   u"TP_ID",
                   {{u"TP_NAME", gateway::ColumnType::kText}, {u"TP_VC_VERSION_NUMBER", gateway::ColumnType::kNumber}},
                   u"",
                   u""});
  store_.Insert(u"TEST_PARAMS", 1, {{u"TP_NAME", u"user"}});
  store_.Insert(u"TEST_PARAMS", 2, {{u"TP_NAME", u"password"}});
  requests_->ServeSimpleKeyTables(gateway_, {{u"TEST_PARAMS", u"", u""}});
  CComPtr<IBaseFactory3> factory = Bound(u"CTestParameterFactory");
  ASSERT_TRUE(factory);
  CComPtr<ITestParameterFactory2> parameters;
  ASSERT_EQ(factory->QueryInterface(ITestParameterFactory2::kIid, reinterpret_cast<void**>(&parameters)), S_OK);
  CComPtr<IList> list;
  BSTR filter = SysAllocString(u"[Filter]");
  const HRESULT listed = parameters->NewList(filter, &list);
  SysFreeString(filter);
  ASSERT_EQ(listed, S_OK);
  LONG count = 0;
  ASSERT_EQ(list->get_Count(&count), S_OK);
  ASSERT_EQ(count, 2);
  for (LONG i = 1; i <= count; ++i) {
    VARIANT item;
    VariantInit(&item);
    ASSERT_EQ(list->get_Item(i, &item), S_OK);
    ASSERT_EQ(item.vt, VT_DISPATCH);
    CComPtr<IExtensionProbe> probe;
    EXPECT_EQ(item.pdispVal->QueryInterface(IExtensionProbe::kIid, reinterpret_cast<void**>(&probe)), S_OK) << i;
    CComPtr<ITestParameter> own;
    EXPECT_EQ(item.pdispVal->QueryInterface(ITestParameter::kIid, reinterpret_cast<void**>(&own)), S_OK) << i;
    VariantClear(&item);
  }
}

// Extensions are made for every item anew, and parameter values take none
// even where an extension offers a class for their type code.
TEST_F(ParameterExtensions, EachItemGetsItsOwnAndParameterValuesNone) {
  CComPtr<IDispatch> one = ItemOf(u"CTestParameterFactory");
  CComPtr<IDispatch> two = ItemOf(u"CTestParameterFactory");
  ASSERT_TRUE(one && two);
  EXPECT_EQ(g_live, 4);
  CComPtr<IDispatch> value = ItemOf(u"CParameterValueFactory");
  ASSERT_TRUE(value);
  EXPECT_EQ(value_.created, 0);
  CComPtr<IExtensionProbe> probe;
  EXPECT_EQ(value->QueryInterface(IExtensionProbe::kIid, reinterpret_cast<void**>(&probe)), E_NOINTERFACE);
}

}  // namespace
}  // namespace qv::testing
