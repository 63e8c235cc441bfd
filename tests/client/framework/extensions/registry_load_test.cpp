// Loading a project's extension registry from its enabled extensions, with
// provider and handler classes registered in the component runtime.
#include <gtest/gtest.h>

#include "client/framework/types/object_type_manager.h"
#include "platform/errors/errorinfo.h"
#include "tests/client/framework/extensions/extensions_fixture.h"

namespace qv::testing {
namespace {

// Loads lists of enabled extensions and checks what the registry holds afterwards: extensions by
// name, noted problems, the load result and handlers by code. A typical test scripts a provider,
// holds it in a local ProviderClass, loads provider ids together with an allow-list and then reads
// the registry and the link. Two outcomes are told apart. An extension that cannot be used is
// skipped and the load still returns S_OK, while a failing name or a handler that cannot be made
// ends the load with an error and no active extensions.
constexpr GUID kProviderA = qv::GuidFrom("6DC676E4-2A72-4583-B677-E2FDA720985E");
constexpr GUID kProviderB = qv::GuidFrom("E7FB4611-0597-4DF1-B457-87E4A0955177");
constexpr GUID kUnregistered = qv::GuidFrom("88CBBF60-6010-4C07-90D2-45BD962C6FD8");
constexpr GUID kHandler = qv::GuidFrom("6C91CA63-8E40-406B-BF01-CEAF2D420FFB");
constexpr GUID kWrapperX = qv::GuidFrom("776CF2B1-5468-43FD-9B89-4C0D65F17CAD");
constexpr GUID kWrapperY = qv::GuidFrom("8B14E6A4-82C5-4BC6-AA26-A516ACB5A5D9");
constexpr GUID kTypeOne = qv::GuidFrom("5A490BE9-4C6E-4A72-B9C5-0D8B5B35E061");
constexpr GUID kTypeThree = qv::GuidFrom("2408D676-DE7C-42AE-8DFE-DEAA4B37CF4A");

// Sets the name alone; tests then change single members, so whatever a test does not mention keeps
// the default of ProviderScript.
ProviderScript Named(std::u16string name) {
  ProviderScript script;
  script.name = std::move(name);
  return script;
}

using qv::extensions::ExtensionTarget;
using qv::extensions::GetExtensionClsids;

class RegistryLoad : public ExtensionsTest {};

TEST_F(RegistryLoad, NoEnabledExtensionsGiveALoadedEmptyRegistry) {
  ASSERT_EQ(Load({}, {kProviderA}), S_OK);
  // A load that succeeds makes the registry active even when it is empty; null is the answer after
  // a load that failed, as the tests further down show.
  EXPECT_EQ(link.GetActiveExtensions(), &Registry());
  EXPECT_TRUE(Registry().ExtensionsByName().empty());
  EXPECT_TRUE(Registry().loadProblems.empty());
  for (ExtensionTarget target :
       {ExtensionTarget::kEntityWrapper, ExtensionTarget::kEntity, ExtensionTarget::kFactory}) {
    EXPECT_TRUE(GetExtensionClsids(Registry(), target, 7).empty());
  }
}

// Extensions that cannot be used are left out, and the ones after them are
// still loaded; all but the one without a provider are noted in the
// registry.
TEST_F(RegistryLoad, UnusableExtensionsAreSkippedAndNoted) {
  ProviderClass a(kProviderA, Named(u"a"));
  ProviderClass b(kProviderB, Named(u"b"));
  struct Case {
    const char* what;
    std::u16string providerId;
    std::vector<GUID> allowed;
    // Whether skipping the first extension adds an entry to loadProblems; an empty provider id is
    // passed over silently.
    bool noted;
  };
  // Each row has one reason to fail: the third id is registered but not allowed, the fourth is
  // allowed but not registered.
  const Case cases[] = {
      {"no provider", u"", {kProviderA}, false},
      {"no class identifier", u"not a class", {kProviderA}, true},
      {"not on the allow-list", ClassText(kProviderB), {kProviderA}, true},
      {"not registered", ClassText(kUnregistered), {kProviderA, kUnregistered}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The bad id comes first, so finding "a" afterwards shows that the load went on. The rows
    // share one registry, so the counts also need every load to start empty: kept problems would
    // add up to 2 in the third row.
    ASSERT_EQ(Load({c.providerId, ClassText(kProviderA)}, c.allowed), S_OK);
    EXPECT_NE(link.GetActiveExtensions(), nullptr);
    ASSERT_EQ(Registry().ExtensionsByName().size(), 1u);
    EXPECT_NE(Registry().FindExtension(CBstr(u"a")), nullptr);
    EXPECT_EQ(Registry().loadProblems.size(), c.noted ? 1u : 0u);
  }
  // A class off the list is never made, so its code never runs.
  EXPECT_EQ(b.Created(), 0);
}

TEST_F(RegistryLoad, WithoutAnAllowListNoProviderIsMade) {
  ProviderClass a(kProviderA, Named(u"a"));
  // The class is both registered and enabled, so the empty allow-list is the only thing that keeps
  // it out: an empty list allows nothing, not everything.
  ASSERT_EQ(Load({ClassText(kProviderA)}, {}), S_OK);
  EXPECT_TRUE(Registry().ExtensionsByName().empty());
  EXPECT_EQ(a.Created(), 0);
}

TEST_F(RegistryLoad, ALaterExtensionOfTheSameNameReplacesTheEarlier) {
  ProviderClass a(kProviderA, Named(u"same"));
  ProviderClass b(kProviderB, Named(u"same"));
  // Built here and not through Load, because the test needs the list afterwards to compare its
  // second item.
  const CComPtr<IList> list = EnabledList({ClassText(kProviderA), ClassText(kProviderB)});
  ASSERT_EQ(qv::extensions::LoadExtensions(link, Registry(), list.get(), {kProviderA, kProviderB}), S_OK);
  ASSERT_EQ(Registry().ExtensionsByName().size(), 1u);
  VARIANT second;
  VariantInit(&second);
  // Items count from 1, so index 2 is the entry of kProviderB.
  ASSERT_EQ(list->get_Item(2, &second), S_OK);
  // The registry keeps the list item itself as the extension's data, so equal pointers show which
  // of the two entries survived.
  EXPECT_EQ(Registry().FindExtension(CBstr(u"same"))->data.get(), second.pdispVal);
  // get_Item put a reference into the variant, which is released only after the comparison.
  VariantClear(&second);
}

TEST_F(RegistryLoad, AProviderWithoutANameStopsTheLoad) {
  ProviderScript nameless = Named(u"x");
  // The scripted failure comes back unchanged from Load and is also kept in loadResult, where it
  // can be read later.
  nameless.nameResult = E_OUTOFMEMORY;
  ProviderClass a(kProviderA, nameless);
  EXPECT_EQ(Load({ClassText(kProviderA)}, {kProviderA}), E_OUTOFMEMORY);
  EXPECT_EQ(link.GetActiveExtensions(), nullptr);
  EXPECT_EQ(Registry().loadResult, E_OUTOFMEMORY);
  EXPECT_EQ(Registry().loadProblems.size(), 1u);
}

TEST_F(RegistryLoad, AHandlerThatCannotBeMadeStopsTheLoadWithError1002) {
  ProviderScript script = Named(u"a");
  script.hasHandler = true;
  script.handlerClsid = kHandler;  // not registered
  script.handlerCodes = {1};
  ProviderClass a(kProviderA, script);
  // Error numbers travel as failure codes above 0x80040000: 1002 is 0x3EA, which gives 0x800403EA.
  const HRESULT expected = static_cast<HRESULT>(0x80040000u + 1002);
  EXPECT_EQ(Load({ClassText(kProviderA)}, {kProviderA}), expected);
  EXPECT_EQ(link.GetActiveExtensions(), nullptr);
  EXPECT_EQ(Registry().loadResult, expected);
  CComPtr<IErrorInfo> info;
  // Takes the thread's error object and clears it, so it can be read once, and before another call
  // on this thread sets a new one.
  ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
  BSTR description = nullptr;
  info->GetDescription(&description);
  EXPECT_EQ(std::u16string(description), u"Failed to create new SystemFieldsExtension object.");
  SysFreeString(description);
}

TEST_F(RegistryLoad, AHandlerIsInitialisedAndRegisteredForItsCodes) {
  // Borrowed: the lambda gives up its own reference, so the pointer is good only while the
  // registry holds the handler.
  FakeHandler* made = nullptr;
  RegisteredClass handlerClass(kHandler, [&made](IUnknown*, REFIID riid, void** object) {
    made = new FakeHandler();
    const HRESULT hr = made->QueryInterface(riid, object);
    // QueryInterface has added the caller's reference. Dropping the creation reference leaves the
    // caller as sole owner, or deletes the object if the interface was refused.
    made->Release();
    return hr;
  });
  ProviderScript script = Named(u"a");
  script.hasHandler = true;
  script.handlerClsid = kHandler;
  script.handlerCodes = {1, 5};
  ProviderClass a(kProviderA, script);
  ASSERT_EQ(Load({ClassText(kProviderA)}, {kProviderA}), S_OK);
  ASSERT_NE(made, nullptr);
  CComPtr<IUnknown> services;
  ASSERT_EQ(link.GetExtensionServiceProvider(&services), S_OK);
  // The handler must get the very provider the link gives out, not a second one made for the load.
  EXPECT_EQ(made->initializedWith, services.get());
  // One handler under two codes still counts once in the list of all handlers.
  ASSERT_EQ(Registry().AllSystemFieldsHandlers().size(), 1u);
  for (LONG code : {1, 5}) {
    ASSERT_EQ(Registry().SystemFieldsHandlersOf(code).size(), 1u);
    EXPECT_EQ(Registry().SystemFieldsHandlersOf(code)[0].get(), static_cast<ISystemFieldsExtension*>(made));
  }
  // 2 lies between 1 and 5, so this shows that the codes are single values and not a range.
  EXPECT_TRUE(Registry().SystemFieldsHandlersOf(2).empty());
}

// Codes that are not a list leave the handler without types, and the
// load says why.
TEST_F(RegistryLoad, HandlerCodesThatAreNoListAreNoted) {
  RegisteredClass handlerClass(kHandler, [](IUnknown*, REFIID riid, void** object) {
    auto* made = new FakeHandler();
    const HRESULT hr = made->QueryInterface(riid, object);
    made->Release();
    return hr;
  });
  ProviderScript script = Named(u"a");
  script.hasHandler = true;
  script.handlerClsid = kHandler;
  script.handlerCodesAsText = true;
  ProviderClass a(kProviderA, script);
  // Unlike a handler that cannot be made, unreadable codes do not fail the load.
  ASSERT_EQ(Load({ClassText(kProviderA)}, {kProviderA}), S_OK);
  EXPECT_EQ(Registry().loadProblems.size(), 1u);
  EXPECT_TRUE(Registry().SystemFieldsHandlersOf(1).empty());
}

// The declarations stop at the first type that cannot be described; the
// extension itself stays loaded.
TEST_F(RegistryLoad, DeclaredEntityTypesUpToTheFirstFailure) {
  ProviderScript script = Named(u"typed");
  // The second row fails and the third is good again, so the missing 92003 shows that reading
  // stops there instead of skipping one row.
  script.types = {
      {92001, u"X_EXT_ONE", kTypeOne, kDependentFactoryKind, S_OK, true, u"X_SUBTYPE"},
      {92002, u"X_EXT_TWO", {}, 0, E_FAIL, false, u""},
      {92003, u"X_EXT_THREE", kTypeThree, 0, S_OK, false, u""},
  };
  ProviderClass a(kProviderA, script);
  ASSERT_EQ(Load({ClassText(kProviderA)}, {kProviderA}), S_OK);
  EXPECT_NE(Registry().FindExtension(CBstr(u"typed")), nullptr);
  EXPECT_EQ(Registry().loadProblems.size(), 1u);
  // Declared types go to the shared type manager, not into the registry, so they are looked up
  // there.
  const CObjectTypeManager& types = CObjectTypeManager::Instance();
  const EntityTypeInfo* one = types.GetTypeByClsid(kTypeOne);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->typeNumber, 92001);
  EXPECT_EQ(one->tableName.Str(), u"X_EXT_ONE");
  EXPECT_EQ(one->factoryKind, kDependentFactoryKind);
  EXPECT_TRUE(one->checkOwnerPermission);
  EXPECT_EQ(one->subtypeColumn.Str(), u"X_SUBTYPE");
  EXPECT_TRUE(one->subtypeChangeable);
  EXPECT_EQ(types.GetTypeById(92002), nullptr);
  EXPECT_EQ(types.GetTypeById(92003), nullptr);
  EXPECT_EQ(a.last->ownerChecks, 1);  // asked for the dependent type only
}

TEST_F(RegistryLoad, ClassQuestionsFollowTheOrderOfNames) {
  // Names run against the load order: provider A loads first but is called "b-ext". For type 7 the
  // answer must therefore be Y from "a-ext", then X.
  ProviderScript later = Named(u"b-ext");
  later.wrapperClasses = {{7, kWrapperX}};
  ProviderScript earlier = Named(u"a-ext");
  earlier.wrapperClasses = {{7, kWrapperY}, {10, kWrapperY}};
  ProviderClass a(kProviderA, later);
  ProviderClass b(kProviderB, earlier);
  ASSERT_EQ(Load({ClassText(kProviderA), ClassText(kProviderB)}, {kProviderA, kProviderB}), S_OK);
  EXPECT_EQ(GetExtensionClsids(Registry(), ExtensionTarget::kEntityWrapper, 7),
            (std::vector<GUID>{kWrapperY, kWrapperX}));
  // Only "a-ext" lists 10; an extension with no class for a type adds nothing to the answer.
  EXPECT_EQ(GetExtensionClsids(Registry(), ExtensionTarget::kEntityWrapper, 10), std::vector<GUID>{kWrapperY});
  EXPECT_TRUE(GetExtensionClsids(Registry(), ExtensionTarget::kEntityWrapper, 11).empty());
  // Wrapper classes answer the wrapper question only, although the type number is the same.
  EXPECT_TRUE(GetExtensionClsids(Registry(), ExtensionTarget::kFactory, 7).empty());
}

TEST_F(RegistryLoad, ALoadStartsFromAnEmptyRegistry) {
  ProviderClass a(kProviderA, Named(u"a"));
  ASSERT_EQ(Load({ClassText(kProviderA)}, {kProviderA}), S_OK);
  // The second load finds nothing usable, so "a" would still be listed if the first load's entries
  // were kept.
  ASSERT_EQ(Load({u"not a class"}, {kProviderA}), S_OK);
  EXPECT_TRUE(Registry().ExtensionsByName().empty());
  EXPECT_EQ(Registry().loadProblems.size(), 1u);
}

}  // namespace
}  // namespace qv::testing

namespace qv::testing {
namespace {

// The loader the connect road runs asks the connection that owns the
// session; a link without one leaves the registry not loaded and says why.
TEST_F(RegistryLoad, ALoadWithoutTheOwningConnectionIsReported) {
  // Takes no list and no allow-list, unlike LoadExtensions above, so it depends on the connection
  // for them.
  EXPECT_EQ(link.LoadExtensionRegistry(), E_UNEXPECTED);
  EXPECT_EQ(link.GetActiveExtensions(), nullptr);
  EXPECT_EQ(Registry().loadResult, E_UNEXPECTED);
  EXPECT_EQ(Registry().loadProblems.size(), 1u);
}

}  // namespace
}  // namespace qv::testing
