/*
 * Prepares a gateway store with host data before each test and gives tests short ways to reach the
 * factories, build COM arguments and read back what was sent or returned. SetUp fills the store,
 * then registers the factories, then connects the event sink; TearDown unregisters in the opposite
 * order. Tests obtain a factory, pass it arrays built here, and check the outcome through request
 * records, field texts, item names or event counts. The array builders hand ownership to the
 * caller, who must clear the returned VARIANT.
 */
#pragma once
// Hosts and host groups of a project opened through the real transport at
// the loopback gateway: hosts 7 ("lab-07") and 8 ("Lab-08"), group 3
// ("nightly") with no hosts yet, the two factory classes registered as the
// module registers them, and a sink of the connection's events.
#include <string>
#include <vector>

#include "client/entities/test_lab/hosts/host_factories.h"
#include "client/framework/factory_template/factory_template_core.h"
#include "platform/automation/safearray.h"
#include "platform/text/utf.h"
#include "tests/client/connection/support/event_sink.h"
#include "tests/client/framework/factory_template/factory_class_fixture.h"
#include "tests/client/support/thread_error.h"
#include "tests/client/support/variant_args.h"

namespace qv::testing {

class HostsAtTheGateway : public FactoryClassAtTheGateway {
 protected:
  static constexpr DISPID kAddingItem = 9;
  static constexpr DISPID kAddItem = 10;

  void SetUp() override {
    // A fatal failure in the base setup returns here, so nothing below runs on a store or
    // connection that was not prepared.
    ASSERT_NO_FATAL_FAILURE(FactoryClassAtTheGateway::SetUp());
    store_.AddTable(gateway::HostSchema());
    store_.AddTable(gateway::HostGroupSchema());
    store_.AddTable(gateway::HostInGroupSchema());
    store_.Insert(u"HOSTS", 7, {{u"HO_NAME", u"lab-07"}, {u"HO_DESCRIPTION", u"old box"}, {u"HO_REX_SERVER", u"rex7"}});
    // Host 8 has only a name, so tests have one row with description and server filled in and one
    // without.
    store_.Insert(u"HOSTS", 8, {{u"HO_NAME", u"Lab-08"}});
    store_.Insert(u"HOST_GROUP", 3, {{u"GH_NAME", u"nightly"}});
    requests_->ServeHosts(gateway_);
    RegisterFactoryClasses();
    RegisterHostFactories();
    sink.AdviseOn(connection_.get());
  }
  void TearDown() override {
    UnregisterHostFactories();
    UnregisterFactoryClasses();
    FactoryClassAtTheGateway::TearDown();
  }
  // Adds seven rows to the bug fields, four for HOSTS and three for HOST_GROUP, all sharing the
  // same system, active and non-virtual flags.
  std::vector<std::vector<CBstr>> FieldRows() const override {
    std::vector<std::vector<CBstr>> rows = BugFieldRows();
    const Properties system{{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}};
    for (const char16_t* column : {u"HO_ID", u"HO_NAME", u"HO_DESCRIPTION", u"HO_REX_SERVER"}) {
      rows.push_back(Field(column, u"HOSTS", system));
    }
    for (const char16_t* column : {u"GH_ID", u"GH_NAME", u"GH_DESCRIPTION"}) {
      rows.push_back(Field(column, u"HOST_GROUP", system));
    }
    return rows;
  }

  // The temporary from Bound lives until the end of the full expression, by which time As has
  // taken its own reference.
  CComPtr<IBaseFactory> Hosts() { return As<IBaseFactory>(Bound(u"CHostFactory").get()); }
  CComPtr<IHostGroupFactory> Groups() { return As<IHostGroupFactory>(Bound(u"CHostGroupFactory").get()); }
  // The local reference is released on return, so the caller must keep the factory alive while
  // using the core.
  static CFactoryTemplateCore& CoreOf(IUnknown* factory) {
    CComPtr<IFactoryTemplate> self;
    EXPECT_EQ(factory->QueryInterface(IFactoryTemplate::kIid, reinterpret_cast<void**>(&self)), S_OK);
    return self->Core();
  }
  template <class Face>
  static CComPtr<Face> As(IUnknown* object) {
    // Stays empty when the object is null or refuses the interface, so callers test the result
    // instead of an HRESULT.
    CComPtr<Face> face;
    if (object) object->QueryInterface(Face::kIid, reinterpret_cast<void**>(&face));
    return face;
  }
  // The records of a request, each as its names and values.
  static std::vector<std::vector<std::pair<std::u16string, std::u16string>>> Records(const std::u16string& text) {
    // Pairs in a vector, not a map, keep the order of the fields and any repeated name visible to
    // the test.
    std::vector<std::vector<std::pair<std::u16string, std::u16string>>> records;
    CFrec reader{CBstr(text)};
    while (reader.ReadRecord() == 1) {
      records.emplace_back();
      for (int i = 0; i < reader.GetCount(); ++i) {
        records.back().emplace_back(reader.GetNameAt(i).Str(), reader.GetValueAt(i).Str());
      }
    }
    return records;
  }
  // An array of texts, or of VARIANTs each holding a text.
  static VARIANT Texts(const std::vector<const char16_t*>& texts, bool asVariants = false) {
    VARIANT array;
    VariantInit(&array);
    array.vt = VT_ARRAY | (asVariants ? VT_VARIANT : VT_BSTR);
    // The element type must match the one in vt. Two texts give indexes 0 and 1.
    array.parray = SafeArrayCreateVector(asVariants ? VT_VARIANT : VT_BSTR, 0, static_cast<ULONG>(texts.size()));
    for (LONG i = 0; i < static_cast<LONG>(texts.size()); ++i) {
      if (asVariants) {
        VARIANT element = TextArg(texts[i]);
        // The array stores its own copy, so the local element is cleared afterwards. A VARIANT is
        // passed by address, but a BSTR, already a pointer, is passed as it is.
        SafeArrayPutElement(array.parray, &i, &element);
        VariantClear(&element);
      } else {
        BSTR text = SysAllocString(texts[i]);
        SafeArrayPutElement(array.parray, &i, text);
        SysFreeString(text);
      }
    }
    return array;
  }
  // An array of VARIANTs, each an array of texts.
  static VARIANT ArrayOfArrays(const std::vector<std::vector<const char16_t*>>& hosts) {
    VARIANT array;
    VariantInit(&array);
    array.vt = VT_ARRAY | VT_VARIANT;
    array.parray = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(hosts.size()));
    for (LONG i = 0; i < static_cast<LONG>(hosts.size()); ++i) {
      // The inner array holds BSTRs, and putting it copies it whole. {{"a","b"},{"c"}} gives two
      // outer elements, with two texts and one.
      VARIANT element = Texts(hosts[i]);
      SafeArrayPutElement(array.parray, &i, &element);
      VariantClear(&element);
    }
    return array;
  }
  static std::u16string FieldText(IDispatch* item, const char16_t* column) {
    CComPtr<IBaseField> field = As<IBaseField>(item);
    // The bracketed markers let a failed comparison show whether the interface was missing or the
    // read failed.
    if (!field) return u"(no field face)";
    VARIANT value;
    VariantInit(&value);
    BSTR name = SysAllocString(column);
    const HRESULT hr = field->get_Field(name, &value);
    SysFreeString(name);
    // The text is copied out before the VARIANT that holds the value is cleared.
    std::u16string text = FAILED(hr) ? u"(failed)" : CBstr::FromVariant(value);
    VariantClear(&value);
    return text;
  }
  // The names of a list's items (their Name through IHost).
  static std::vector<std::u16string> NamesOf(IUnknown* listObject) {
    std::vector<std::u16string> names;
    CComPtr<IList> list = As<IList>(listObject);
    if (!list) return names;
    LONG count = 0;
    list->get_Count(&count);
    // List positions start at 1, so a count of 2 reads items 1 and 2. If the count cannot be read
    // it stays 0 and the result is empty.
    for (LONG i = 1; i <= count; ++i) {
      VARIANT item;
      VariantInit(&item);
      CComPtr<IHost> host;
      if (SUCCEEDED(list->get_Item(i, &item)) && item.vt == VT_DISPATCH) host = As<IHost>(item.pdispVal);
      BSTR name = nullptr;
      // An item without a readable name still adds an entry, keeping the result as long as the
      // count and positions aligned.
      names.push_back(host && SUCCEEDED(host->get_Name(&name)) && name ? name : u"(none)");
      SysFreeString(name);
      VariantClear(&item);
    }
    return names;
  }
  std::size_t EventCount(DISPID id) const {
    std::size_t count = 0;
    for (const ReceivedEvent& event : sink.Events()) count += event.id == id ? 1 : 0;
    return count;
  }

  // Each test gets a new fixture object and so a new sink, which means event counts never carry
  // over between tests.
  EventSink sink{DIID__DIZephEvents};
};

}  // namespace qv::testing
