// The extension descriptions of the connection's list, built through the
// maker the connection uses and read as scripts read them.
#include <gtest/gtest.h>

#include "client/framework/extensions/extension_data.h"
#include "client/core/records/frec.h"
#include "client/core/values/variant_list.h"
#include "platform/com/dispatch_driver.h"

namespace {

// Modules are plain value lists; extensions come from the installed maker.
class Objects : public IExtensionObjects {
 public:
  // The id is ignored and each call gives a new empty list, so only the number of modules can be
  // checked, not which ones they are. Detach passes the reference on to the caller.
  HRESULT Module(LONG, IDispatch** module) override {
    CComPtr<IList> list;
    CVariantList::CreateList(&list);
    *module = list.Detach();
    return S_OK;
  }
  HRESULT CreateExtension(const CExtensionRecord& record, IList* modules, IDispatch** extension) override {
    // Goes through the maker installed at that moment, so InstallExtensionDataMaker has to run
    // before BuildExtensionList.
    return ExtensionDataMaker()->CreateExtension(record, modules, extension);
  }
  HRESULT SetDependencies(IDispatch* extension, IList* dependencies) override {
    return ExtensionDataMaker()->SetDependencies(extension, dependencies);
  }
};

// Gives an empty text for a null string or a value of another type, so comparing with a non-empty
// text also checks the type.
std::u16string Text(IDispatch* object, const char16_t* property) {
  VARIANT value;
  VariantInit(&value);
  EXPECT_EQ(qv::com::GetProperty(object, property, &value), S_OK) << std::u16string(property).size();
  const std::u16string text = value.vt == VT_BSTR && value.bstrVal ? std::u16string(value.bstrVal) : u"";
  // The text was copied above because this frees the string it came from.
  VariantClear(&value);
  return text;
}

LONG Count(IDispatch* object, const char16_t* property) {
  VARIANT value;
  VariantInit(&value);
  EXPECT_EQ(qv::com::GetProperty(object, property, &value), S_OK);
  // Stays -1 when the property holds no list, which keeps "no list" apart from an empty list's 0.
  LONG count = -1;
  if (value.vt == VT_DISPATCH && value.pdispVal) {
    CComPtr<IList> list;
    value.pdispVal->QueryInterface(IList::kIid, reinterpret_cast<void**>(&list));
    if (list) list->get_Count(&count);
  }
  VariantClear(&value);
  return count;
}

TEST(ExtensionData, TheRecordsOfTheListAsScriptsReadThem) {
  InstallExtensionDataMaker();
  CFrec baseRecord;
  baseRecord.Add(u"EXTENSION_NAME", u"base");
  baseRecord.Add(u"EXTENSION_DISPLAY_NAME", u"Base");
  baseRecord.Add(u"EXTENSION_VERSION", u"1");
  baseRecord.Add(u"EXTENSION_FULL_VERSION", u"1.0.2");
  baseRecord.Add(u"EXTENSION_UI_DATA_PROVIDER_ID", u"ui");
  baseRecord.Add(u"EXTENSION_ZEPH_DATA_PROVIDER_ID", u"{6DC676E4-2A72-4583-B677-E2FDA720985E}");
  baseRecord.Add(u"EXTENSION_REPOSITORY_ROOT", u"ext\\base");
  baseRecord.Add(u"EXTENSION_MODULE_IDS", u"1,2");
  baseRecord.Add(u"EXTENSION_ZEPH_NET_DATA_PROVIDER_NAME", u"net");
  baseRecord.Add(u"EXTENSION_UI_NET_DATA_PROVIDER_NAME", u"uinet");
  // A dependency is a whole record of its own, written as text and nested as the value of one
  // field of "top".
  CFrec dependency;
  dependency.Add(u"EXTENSION_NAME", u"base");
  CFrec top;
  top.Add(u"EXTENSION_NAME", u"top");
  top.Add(u"EXTENSION_DEPENDS_ON", dependency.WriteText());
  // The list's text is simply the records one after the other; two records must give two
  // extensions in the same order.
  const CBstr text(baseRecord.WriteText().Str() + top.WriteText().Str());
  Objects objects;
  CComPtr<IList> list;
  ASSERT_EQ(BuildExtensionList(text, objects, &list), S_OK);
  LONG count = 0;
  ASSERT_EQ(list->get_Count(&count), S_OK);
  ASSERT_EQ(count, 2);
  VARIANT first, second;
  VariantInit(&first);
  VariantInit(&second);
  // Items are counted from 1, so item 1 is "base" and item 2 is "top".
  list->get_Item(1, &first);
  list->get_Item(2, &second);
  // Borrowed from the variant without a reference of its own; it must not be used after first is
  // cleared.
  IDispatch* base = first.pdispVal;
  EXPECT_EQ(Text(base, u"Name"), u"base");
  EXPECT_EQ(Text(base, u"DisplayName"), u"Base");
  EXPECT_EQ(Text(base, u"Version"), u"1");
  EXPECT_EQ(Text(base, u"FullVersion"), u"1.0.2");
  EXPECT_EQ(Text(base, u"UIDataProviderId"), u"ui");
  EXPECT_EQ(Text(base, u"ZephDataProviderId"), u"{6DC676E4-2A72-4583-B677-E2FDA720985E}");
  EXPECT_EQ(Text(base, u"RepositoryRoot"), u"ext\\base");
  EXPECT_EQ(Text(base, u"ZephNetDataProviderName"), u"net");
  EXPECT_EQ(Text(base, u"UINetDataProviderName"), u"uinet");
  // The ids "1,2" lead to one module each, hence 2.
  EXPECT_EQ(Count(base, u"Modules"), 2);
  // The record has no EXTENSION_DEPENDS_ON, yet the property must hold an empty list: a missing
  // one would count as -1.
  EXPECT_EQ(Count(base, u"DependsOn"), 0);
  EXPECT_EQ(Count(second.pdispVal, u"DependsOn"), 1);
  VariantClear(&first);
  VariantClear(&second);
  // The installed maker is shared by the whole process, so it is taken out again and does not
  // reach into other tests.
  SetExtensionDataMaker(nullptr);
}

TEST(ExtensionData, NullOutPointers) {
  CExtensionRecord record;
  CComPtr<IDispatch> object;
  // A null module list is accepted when the object is created.
  ASSERT_EQ(CExtensionData::Create(record, nullptr, &object), S_OK);
  CComPtr<IExtensionData3> data;
  ASSERT_EQ(object->QueryInterface(IExtensionData3::kIid, reinterpret_cast<void**>(&data)), S_OK);
  EXPECT_EQ(data->get_Name(nullptr), E_POINTER);
  EXPECT_EQ(data->get_Modules(nullptr), E_POINTER);
  EXPECT_EQ(data->get_DependsOn(nullptr), E_POINTER);
  CComPtr<IList> none;
  // No dependencies were ever set on this object, so the call succeeds with a null list. That
  // differs from the built list above, where "base" has an empty one.
  EXPECT_EQ(data->get_DependsOn(&none), S_OK);
  EXPECT_EQ(none.get(), nullptr);
}

}  // namespace
