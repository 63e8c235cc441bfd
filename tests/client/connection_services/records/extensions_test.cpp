/*
 * Tests BuildExtensionList, which turns the server's record text into a list of extension objects.
 * The builder creates objects only through IExtensionObjects, so FakeObjects can stand behind it
 * and answer with plain value lists that the tests open again with ItemOf and FirstItems.
 * ExtensionList supplies the shared input of three extensions. The tests cover module order,
 * dependencies, a module that fails, and empty input.
 */
#include "client/core/connection/services/connection_services_extensions.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "client/core/records/frec.h"
#include "client/core/values/variant_list.h"
#include "platform/automation/bstr.h"
#include "platform/com/com_ptr.h"

namespace {

// Modules and extensions are value lists here, so the test can look into
// them: a module is a list holding its number; an extension a list holding
// its name, its module list and, once set, its dependency list.
class FakeObjects : public IExtensionObjects {
 public:
  HRESULT Module(LONG id, IDispatch** module) override {
    // The failure is returned before anything is created, so the caller gets no object to release.
    // On success Detach passes the list's reference to the caller.
    if (id == failingModule) return E_FAIL;
    CComPtr<IList> list;
    CVariantList::CreateList(&list);
    VARIANT number;
    VariantInit(&number);
    number.vt = VT_I4;
    number.lVal = id;
    list->Add(number);
    *module = list.Detach();
    return S_OK;
  }
  HRESULT CreateExtension(const CExtensionRecord& record, IList* modules, IDispatch** extension) override {
    // Keeps a copy of each record for the tests. An empty records list later proves that this
    // method was never reached.
    records.push_back(record);
    CComPtr<IList> list;
    CVariantList::CreateList(&list);
    VARIANT item;
    VariantInit(&item);
    item.vt = VT_BSTR;
    // The VARIANT borrows the record's string, and further down the caller's module list, so it
    // must not be cleared here: that would free or release something this method doesn't own.
    item.bstrVal = record.name;
    list->Add(item);
    item.vt = VT_DISPATCH;
    item.pdispVal = modules;
    list->Add(item);
    *extension = list.Detach();
    return S_OK;
  }
  HRESULT SetDependencies(IDispatch* extension, IList* dependencies) override {
    // The cast holds because extensions in these tests come from CreateExtension above, which
    // returns an IList.
    IList* list = static_cast<IList*>(extension);
    LONG count = 0;
    list->get_Count(&count);
    // A new extension has two items, its name and its modules. A count above 2 means that a
    // dependency list was already added as the third.
    if (count > 2) return S_FALSE;  // keeps the first one
    VARIANT item;
    VariantInit(&item);
    item.vt = VT_DISPATCH;
    item.pdispVal = dependencies;
    return list->Add(item);
  }

  // The default matches none of the module ids in the test data, so no module fails unless a test
  // sets this.
  LONG failingModule = -100;
  std::vector<CExtensionRecord> records;
};

// Indexes start at 1. The returned VARIANT may hold a string or a reference, and the caller has to
// clear it.
VARIANT ItemOf(IDispatch* list, LONG index) {
  VARIANT item;
  VariantInit(&item);
  static_cast<IList*>(list)->get_Item(index, &item);
  return item;
}

// The names (or numbers) held by the items of a list of lists.
std::vector<std::u16string> FirstItems(IDispatch* list) {
  std::vector<std::u16string> names;
  LONG count = 0;
  static_cast<IList*>(list)->get_Count(&count);
  for (LONG i = 1; i <= count; ++i) {
    VARIANT entry = ItemOf(list, i);
    VARIANT first = ItemOf(entry.pdispVal, 1);
    // CBstr turns the VARIANT into text, so one helper serves both kinds of list: an extension
    // gives its name, and a module holding the number 3 gives "3".
    names.push_back(CBstr(first).Str());
    VariantClear(&first);
    VariantClear(&entry);
  }
  return names;
}

CBstr Depends(std::vector<const char16_t*> names) {
  CFrec record;
  for (const char16_t* name : names) {
    record.Add(u"EXTENSION_NAME", name);
    record.EndRecord();
  }
  return record.GetText();
}

// Each extension covers a different shape. The first fills in all the fields, the second has an
// empty module list and three dependencies, and the third has no module item at all and an empty
// dependency text.
CBstr ExtensionList() {
  CFrec list;
  list.Add(u"EXTENSION_NAME", u"base");
  list.Add(u"EXTENSION_DISPLAY_NAME", u"Base");
  list.Add(u"EXTENSION_VERSION", u"1");
  list.Add(u"EXTENSION_FULL_VERSION", u"1.0.2");
  list.Add(u"EXTENSION_UI_DATA_PROVIDER_ID", u"ui-id");
  list.Add(u"EXTENSION_ZEPH_DATA_PROVIDER_ID", u"om-id");
  list.Add(u"EXTENSION_ZEPH_NET_DATA_PROVIDER_NAME", u"om-net");
  list.Add(u"EXTENSION_UI_NET_DATA_PROVIDER_NAME", u"ui-net");
  list.Add(u"EXTENSION_REPOSITORY_ROOT", u"ext/base");
  list.Add(u"EXTENSION_MODULE_IDS", u"3,1");
  list.EndRecord();
  list.Add(u"EXTENSION_NAME", u"addon");
  list.Add(u"EXTENSION_MODULE_IDS", u"");
  // "missing" names no extension in the list, and "later" is only defined by the next record.
  // Linking addon to it works only if dependencies are resolved after all three extensions have
  // been made.
  list.Add(u"EXTENSION_DEPENDS_ON", Depends({u"base", u"missing", u"later"}));
  list.EndRecord();
  list.Add(u"EXTENSION_NAME", u"later");
  list.Add(u"EXTENSION_DEPENDS_ON", Depends({}));
  list.EndRecord();
  return list.GetText();
}

TEST(Extensions, EachRecordBecomesAnExtensionWithItsModulesAndKnownDependencies) {
  FakeObjects objects;
  CComPtr<IList> extensions;
  ASSERT_EQ(BuildExtensionList(ExtensionList(), objects, &extensions), S_OK);
  EXPECT_EQ(FirstItems(extensions.get()), (std::vector<std::u16string>{u"base", u"addon", u"later"}));

  ASSERT_EQ(objects.records.size(), 3u);
  const CExtensionRecord& base = objects.records[0];
  // The order has to match expected below, since the two arrays are compared by index. The
  // provider fields are easy to mix up: each has its own text in the input, so a swap is noticed.
  const std::u16string texts[] = {base.name.Str(),
                                  base.displayName.Str(),
                                  base.version.Str(),
                                  base.fullVersion.Str(),
                                  base.uiDataProviderId.Str(),
                                  base.objectModelDataProviderId.Str(),
                                  base.objectModelNetDataProviderName.Str(),
                                  base.uiNetDataProviderName.Str(),
                                  base.repositoryRoot.Str()};
  const std::u16string expected[] = {u"base", u"Base", u"1", u"1.0.2", u"ui-id", u"om-id", u"om-net", u"ui-net",
                                     u"ext/base"};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(texts[i], expected[i]) << i;

  struct Expect {
    LONG index;
    std::vector<std::u16string> modules;
    std::vector<std::u16string> dependencies;
  };
  // Modules keep the order of the text "3,1". Of addon's three dependencies the unknown one is
  // dropped without an error, which leaves base and later.
  const Expect expects[] = {{1, {u"3", u"1"}, {}}, {2, {}, {u"base", u"later"}}, {3, {}, {}}};
  for (const Expect& e : expects) {
    VARIANT extension = ItemOf(extensions.get(), e.index);
    VARIANT modules = ItemOf(extension.pdispVal, 2);
    VARIANT dependencies = ItemOf(extension.pdispVal, 3);
    // An extension without dependencies still gets a list, an empty one. This has to be an ASSERT
    // because FirstItems follows the pointer.
    ASSERT_EQ(dependencies.vt, VT_DISPATCH) << e.index;
    EXPECT_EQ(FirstItems(modules.pdispVal), e.modules) << e.index;
    EXPECT_EQ(FirstItems(dependencies.pdispVal), e.dependencies) << e.index;
    VariantClear(&dependencies);
    VariantClear(&modules);
    VariantClear(&extension);
  }
}

TEST(Extensions, AFailingModuleStopsTheBuild) {
  FakeObjects objects;
  // Module 1 is the second id of the first record, so module 3 is made before the failure. The
  // error comes back unchanged, and no extension is created, not even from the records that don't
  // use module 1.
  objects.failingModule = 1;
  // Starts as a non-null value that is never followed, so the check for null proves that the
  // function resets its output on failure.
  IList* extensions = reinterpret_cast<IList*>(0x1);
  EXPECT_EQ(BuildExtensionList(ExtensionList(), objects, &extensions), E_FAIL);
  EXPECT_EQ(extensions, nullptr);
  EXPECT_TRUE(objects.records.empty());
  EXPECT_EQ(BuildExtensionList(ExtensionList(), objects, nullptr), E_POINTER);
}

TEST(Extensions, AnEmptyListGivesAnEmptyList) {
  FakeObjects objects;
  CComPtr<IList> extensions;
  ASSERT_EQ(BuildExtensionList(CBstr(), objects, &extensions), S_OK);
  // Starts at -1 so that the 0 has to come from get_Count.
  LONG count = -1;
  extensions->get_Count(&count);
  EXPECT_EQ(count, 0);
}

}  // namespace
