// The factories of conditions, test parameters and parameter values made
// from their rows at the loopback gateway: the table and type code each is
// bound to, their own faces and item classes, and what none of them does
// (a factory for another owner, children lists).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/core/factories/table_names.h"
#include "client/entities/test_lab/conditions/condition_factory.h"
#include "client/entities/test_plan/parameters/parameter_factories.h"
#include "client/entities/test_plan/parameters/parameter_value.h"
#include "client/entities/test_plan/parameters/test_parameter.h"
#include "client/entities/test_plan/parameters/test_parameter_entity.h"
#include "client/framework/template_support/extensible_entity.h"
#include "client/framework/link_factories/trace_factory.h"
#include "client/idl/factory_lists.h"
#include "client/idl/test_lab.h"
#include "client/idl/test_parameters.h"
#include "platform/text/utf.h"
#include "tests/client/framework/factory_template/factory_class_fixture.h"

namespace qv::testing {
namespace {

class ParameterFactories : public FactoryClassAtTheGateway {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(FactoryClassAtTheGateway::SetUp());
    RegisterParameterFactories();
    RegisterConditionFactory();
    InstallLinkFactoryClasses();
  }
  void TearDown() override {
    UninstallLinkFactoryClasses();
    UnregisterConditionFactory();
    UnregisterParameterFactories();
    FactoryClassAtTheGateway::TearDown();
  }
  static CFactoryTemplateCore* CoreOf(IUnknown* factory) {
    CComPtr<IFactoryTemplate> object;
    if (FAILED(factory->QueryInterface(IFactoryTemplate::kIid, reinterpret_cast<void**>(&object)))) return nullptr;
    return &object->Core();
  }
  static bool Answers(IUnknown* object, REFIID iid) {
    CComPtr<IUnknown> face;
    return object->QueryInterface(iid, reinterpret_cast<void**>(&face)) == S_OK && face;
  }
};

TEST_F(ParameterFactories, EachClassIsBoundToItsTableAndTypeCode) {
  struct Case {
    const char16_t* factoryClass;
    std::u16string table;
    LONG typeCode;
  };
  const Case cases[] = {
      {u"CConditionFactory", u"CONDITION", 3},
      {u"CTestParameterFactory", u"TEST_PARAMS", 67},
      // The parameter values' table is the one module start-up names.
      {u"CParameterValueFactory", std::u16string(PV_DATA_TYPE), 68},
      {u"CBPStepFactory", u"STEP", 9},
      {u"CStepFactory", u"STEP", 9},
  };
  EXPECT_EQ(std::u16string(PV_DATA_TYPE), u"STEP_PARAMS");
  for (const Case& c : cases) {
    const std::string what = qv::text::Utf16ToUtf8(c.factoryClass);
    CComPtr<IBaseFactory3> factory = Bound(c.factoryClass);
    ASSERT_TRUE(factory) << what;
    CFactoryTemplateCore* core = CoreOf(factory.get());
    ASSERT_TRUE(core) << what;
    EXPECT_EQ(core->TableName().View(), c.table) << what;
    EXPECT_EQ(core->TypeCode(), c.typeCode) << what;
  }
}

TEST_F(ParameterFactories, EachClassAnswersItsOwnFacesAndHandsOutItsOwnItems) {
  struct Case {
    const char16_t* factoryClass;
    std::vector<IID> factoryFaces;
    IID itemFace;
    std::vector<IID> notAnswered;
  };
  const Case cases[] = {
      {u"CConditionFactory", {IConditionFactory::kIid}, ICondition::kIid, {}},
      {u"CTestParameterFactory",
       {ITestParameterFactory2::kIid, ITestParameterFactory::kIid},
       ITestParameter::kIid,
       {IConditionFactory::kIid}},
      {u"CParameterValueFactory", {IParameterValueFactory::kIid}, IParameterValue::kIid, {ITestParameterFactory::kIid}},
  };
  for (const Case& c : cases) {
    const std::string what = qv::text::Utf16ToUtf8(c.factoryClass);
    CComPtr<IBaseFactory3> factory = Bound(c.factoryClass);
    ASSERT_TRUE(factory) << what;
    CComPtr<ISupportErrorInfo> errors;
    ASSERT_EQ(factory->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&errors)), S_OK) << what;
    for (const IID& face : c.factoryFaces) {
      EXPECT_TRUE(Answers(factory.get(), face)) << what;
      EXPECT_EQ(errors->InterfaceSupportsErrorInfo(face), S_OK) << what;
    }
    for (const IID& face : c.notAnswered) EXPECT_FALSE(Answers(factory.get(), face)) << what;
    // Late binding names the own face first: its Item is reached by name.
    CComPtr<IDispatch> item;
    ASSERT_EQ(factory->get_Item(Key(5), &item), S_OK) << what;
    ASSERT_TRUE(item) << what;
    EXPECT_TRUE(Answers(item.get(), c.itemFace)) << what;
    EXPECT_TRUE(Answers(item.get(), IBaseField::kIid)) << what;
    CComPtr<IBaseField> field;
    ASSERT_EQ(item->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&field)), S_OK) << what;
    VARIANT id;
    VariantInit(&id);
    ASSERT_EQ(field->get_ID(&id), S_OK) << what;
    EXPECT_EQ(CBstr::FromVariant(id), u"5") << what;
    VariantClear(&id);
  }
}

// The entity behind a test parameter is an object of its own that
// extensions can hold: extensible, without extension objects or a host of
// its own, and kept alive by a reference to it as by the factory's hold.
TEST_F(ParameterFactories, ATestParametersEntityIsAnObjectExtensionsCanHold) {
  CComPtr<IBaseFactory3> factory = Bound(u"CTestParameterFactory");
  ASSERT_TRUE(factory);
  CComPtr<IDispatch> item;
  ASSERT_EQ(factory->get_Item(Key(5), &item), S_OK);
  auto* wrapper = dynamic_cast<CTestParameter*>(item.get());
  ASSERT_TRUE(wrapper);
  auto* entity = dynamic_cast<CTestParameterEntity*>(wrapper->InnerEntity());
  ASSERT_TRUE(entity);
  IExtensibleEntityBase& face = ExtensibleEntityOf(*entity);
  EXPECT_TRUE(face.SupportsExtensions());
  std::vector<CComPtr<IUnknown>> extensions{CComPtr<IUnknown>(factory.get())};
  EXPECT_EQ(face.GetExtensions(extensions), S_OK);
  EXPECT_TRUE(extensions.empty());
  IUnknown* host = factory.get();  // what the slot held before
  EXPECT_EQ(face.GetExtensionHost(&host), E_NOINTERFACE);
  EXPECT_EQ(host, nullptr);

  // Held through its identity, it outlives its item and factory.
  CComPtr<IUnknown> held;
  ASSERT_EQ(entity->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&held)), S_OK);
  EXPECT_EQ(held.get(), static_cast<IUnknown*>(entity));
  item = CComPtr<IDispatch>();
  factory = CComPtr<IBaseFactory3>();
  EXPECT_EQ(entity->TypeInfo().typeNumber, 67);
  // The parameter values' entities are the template's.
  CComPtr<IBaseFactory3> values = Bound(u"CParameterValueFactory");
  ASSERT_TRUE(values);
  CComPtr<IDispatch> value;
  ASSERT_EQ(values->get_Item(Key(5), &value), S_OK);
  auto* valueWrapper = dynamic_cast<CParameterValue*>(value.get());
  ASSERT_TRUE(valueWrapper);
  EXPECT_FALSE(dynamic_cast<CTestParameterEntity*>(valueWrapper->InnerEntity()));
}

// None of the five classes binds a new factory of its own to another
// entity, and none answers for children lists.
TEST_F(ParameterFactories, NoClassMakesAFactoryForAnotherOwnerOrAnswersForChildrenLists) {
  CComPtr<IBaseFactory3> testSets = Bound(u"CTestSetFactory");
  ASSERT_TRUE(testSets);
  CComPtr<IDispatch> testSet;
  ASSERT_EQ(testSets->get_Item(Key(3), &testSet), S_OK);
  const char16_t* classes[] = {u"CConditionFactory", u"CTestParameterFactory", u"CParameterValueFactory",
                               u"CBPStepFactory", u"CBug2OthersLinkFactory"};
  for (const char16_t* name : classes) {
    const std::string what = qv::text::Utf16ToUtf8(name);
    CComPtr<IBaseFactory3> factory = Bound(name);
    ASSERT_TRUE(factory) << what;
    CFactoryTemplateCore* core = CoreOf(factory.get());
    ASSERT_TRUE(core) << what;
    IUnknown* owners[] = {testSet.get(), factory.get()};  // an entity's wrapper; an object that is no entity
    for (IUnknown* owner : owners) {
      IDispatch* made = reinterpret_cast<IDispatch*>(factory.get());  // what the slot held before
      EXPECT_EQ(core->CreateFactoryForParent(owner, &made), E_NOTIMPL) << what;
      EXPECT_EQ(made, nullptr) << what;
    }
    CComPtr<IUnknown> lists;
    EXPECT_EQ(factory->QueryInterface(_ISupportGetChildrenLists::kIid, reinterpret_cast<void**>(&lists)),
              E_NOINTERFACE)
        << what;
    EXPECT_FALSE(lists) << what;
  }
}

}  // namespace
}  // namespace qv::testing
