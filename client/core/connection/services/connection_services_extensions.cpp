/*
 * Turns the text of an extension list into a list of extension objects. ReadExtensionRecords
 * parses the text into plain records; BuildExtensionList then makes one object per record through
 * the caller's IExtensionObjects and links the objects by name in a second pass. Apart from that,
 * the code holds one maker pointer shared by all threads, which is read and swapped atomically.
 */
#include "client/core/connection/services/connection_services_extensions.h"

#include <atomic>
#include <map>

#include "client/core/records/frec.h"
#include "client/core/text/value_text.h"
#include "client/core/values/variant_list.h"
#include "platform/com/com_ptr.h"

namespace {

std::atomic<IExtensionDataMaker*> g_maker{nullptr};

struct ExactLess {
  bool operator()(const CBstr& a, const CBstr& b) const { return a.Str() < b.Str(); }
};

HRESULT AddDispatch(IList* list, IDispatch* object) {
  VARIANT item;
  VariantInit(&item);
  item.vt = VT_DISPATCH;
  item.pdispVal = object;  // Add copies; the list takes its own reference
  // The item is not passed to VariantClear, which would release a reference this function never
  // took.
  return list->Add(item);
}

}  // namespace

// Acquire pairs with the release half of the exchange below: a thread that sees a new maker also
// sees what was written before it was installed.
IExtensionDataMaker* ExtensionDataMaker() { return g_maker.load(std::memory_order_acquire); }

IExtensionDataMaker* SetExtensionDataMaker(IExtensionDataMaker* maker) {
  return g_maker.exchange(maker, std::memory_order_acq_rel);
}

std::vector<CExtensionRecord> ReadExtensionRecords(const CBstr& listText) {
  std::vector<CExtensionRecord> records;
  CFrec list(listText);
  while (list.ReadRecord() == 1) {
    CExtensionRecord record;
    record.name = list.Get(u"EXTENSION_NAME");
    record.displayName = list.Get(u"EXTENSION_DISPLAY_NAME");
    record.version = list.Get(u"EXTENSION_VERSION");
    record.fullVersion = list.Get(u"EXTENSION_FULL_VERSION");
    record.uiDataProviderId = list.Get(u"EXTENSION_UI_DATA_PROVIDER_ID");
    record.objectModelDataProviderId = list.Get(u"EXTENSION_ZEPH_DATA_PROVIDER_ID");
    record.objectModelNetDataProviderName = list.Get(u"EXTENSION_ZEPH_NET_DATA_PROVIDER_NAME");
    record.uiNetDataProviderName = list.Get(u"EXTENSION_UI_NET_DATA_PROVIDER_NAME");
    record.repositoryRoot = list.Get(u"EXTENSION_REPOSITORY_ROOT");
    std::vector<CBstr> pieces;
    list.Get(u"EXTENSION_MODULE_IDS").SplitByChar(u',', pieces);
    // Blank pieces are skipped, so "12,,7" gives 12 and 7, and an empty field gives no modules.
    for (const CBstr& piece : pieces) {
      if (!piece.IsBlank()) record.moduleIds.push_back(StrToLong(piece.View()));
    }
    CFrec depends;
    list.GetRecord(u"EXTENSION_DEPENDS_ON", depends);
    while (depends.ReadRecord() == 1) record.dependsOn.push_back(depends.Get(u"EXTENSION_NAME"));
    records.push_back(std::move(record));
  }
  return records;
}

HRESULT BuildExtensionList(const CBstr& listText, IExtensionObjects& objects, IList** extensions) {
  if (!extensions) return E_POINTER;
  *extensions = nullptr;
  // The caller's pointer is already null here and is set only at the very end, so a failure never
  // hands out a partial list.
  const std::vector<CExtensionRecord> records = ReadExtensionRecords(listText);

  CComPtr<IList> result;
  HRESULT hr = CVariantList::CreateList(&result);
  if (FAILED(hr)) return hr;
  std::map<CBstr, CComPtr<IDispatch>, ExactLess> byName;
  for (const CExtensionRecord& record : records) {
    CComPtr<IList> modules;
    hr = CVariantList::CreateList(&modules);
    // hr is part of the loop condition: the first failure ends the loop, skips the steps after it
    // and reaches the FAILED check below.
    for (std::size_t i = 0; SUCCEEDED(hr) && i < record.moduleIds.size(); ++i) {
      CComPtr<IDispatch> module;
      hr = objects.Module(record.moduleIds[i], &module);
      if (SUCCEEDED(hr)) hr = AddDispatch(modules.get(), module.get());
    }
    CComPtr<IDispatch> extension;
    if (SUCCEEDED(hr)) hr = objects.CreateExtension(record, modules.get(), &extension);
    if (SUCCEEDED(hr)) hr = AddDispatch(result.get(), extension.get());
    if (FAILED(hr)) return hr;
    // For a repeated name, emplace keeps the object made first.
    byName.emplace(record.name, extension);
  }
  // This has to wait until all objects exist, because a record may depend on one listed after it.
  for (const CExtensionRecord& record : records) {
    CComPtr<IList> dependencies;
    hr = CVariantList::CreateList(&dependencies);
    for (std::size_t i = 0; SUCCEEDED(hr) && i < record.dependsOn.size(); ++i) {
      const auto found = byName.find(record.dependsOn[i]);
      if (found != byName.end()) hr = AddDispatch(dependencies.get(), found->second.get());
    }
    // The first pass stored an entry for each record's name, so operator[] finds one here and does
    // not insert a null.
    if (SUCCEEDED(hr)) hr = objects.SetDependencies(byName[record.name].get(), dependencies.get());
    if (FAILED(hr)) return hr;
  }
  *extensions = result.Detach();
  return S_OK;
}
