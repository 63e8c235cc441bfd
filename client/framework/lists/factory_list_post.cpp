// A list's post: every changed item in one request, sent by the list's
// first item with its table's own post call; the items it only has to
// release are unlocked together first.
#include <vector>

#include "client/core/errors/global_errors.h"
#include "client/core/link/server_call_text.h"
#include "client/core/records/frec.h"
#include "client/framework/lists/factory_list.h"
#include "client/idl/entity_base.h"
#include "platform/automation/bstr.h"
#include "platform/errors/com_error.h"

namespace {

struct PostedItem {
  CComPtr<IDispatch> object;
  CComPtr<_IBaseFieldPost> steps;
  // What the list held for it (key mode: its key).
  VARIANT held;
};

// A BSTR freed when it goes.
struct OwnedText {
  BSTR text = nullptr;
  ~OwnedText() { SysFreeString(text); }
  OwnedText() = default;
  OwnedText(const OwnedText&) = delete;
  OwnedText& operator=(const OwnedText&) = delete;
};

// Appends the records of a text to the request, each ended on its own.
void AppendRecords(CFrec& request, const CBstr& text) {
  CFrec reader(text);
  while (reader.ReadRecord() == 1) {
    for (int i = 0; i < reader.GetCount(); ++i) request.Add(reader.GetNameAt(i), reader.GetValueAt(i));
    request.EndRecord();
  }
}

// The item's record in the list's request: what its BuildPostRecord wrote
// (TYPE and ID first, so that the records of several entities can follow
// each other), with every entry of the entity's own post record that it
// lacks. An entity class puts there what the server needs beside the
// values (its table, its owner, the columns a create names itself) and
// takes those columns out of the changed values when it does: without
// them a new row would reach the server with neither owner nor name.
void AppendItemRecord(CFrec& request, const CBstr& listRecord, const CBstr& ownRecord) {
  CFrec item(listRecord);
  if (item.ReadRecord() != 1) return;
  CFrec own(ownRecord);
  if (own.ReadRecord() == 1) {
    for (int i = 0; i < own.GetCount(); ++i) {
      if (!item.Exists(own.GetNameAt(i))) item.Add(own.GetNameAt(i), own.GetValueAt(i));
    }
  }
  AppendRecords(request, item.WriteText());
}

}  // namespace

HRESULT CFactoryListCore::Post() {
  std::vector<VARIANT> keys = KeySnapshot();
  struct ClearKeys {
    std::vector<VARIANT>& keys;
    ~ClearKeys() {
      for (VARIANT& key : keys) VariantClear(&key);
    }
  } clearKeys{keys};
  const LONG count = static_cast<LONG>(keys.size());
  if (count == 0) return S_FALSE;

  std::vector<PostedItem> posted;
  std::vector<CComPtr<_IBaseFieldPost>> unlocked;
  struct ClearHeld {
    std::vector<PostedItem>& items;
    ~ClearHeld() {
      for (PostedItem& item : items) VariantClear(&item.held);
    }
  } clearHeld{posted};
  CComPtr<_IBaseFieldPost> first;
  CFrec request;
  CFrec unlocks;
  bool anyUnlock = false;

  for (LONG i = 0; i < count; ++i) {
    CComPtr<IDispatch> object;
    HRESULT hr = ObjectAt(static_cast<std::size_t>(i), &object, &keys);
    // The list got shorter meanwhile: what is left is posted.
    if (hr == kInvalidIndex) break;
    if (FAILED(hr)) return hr;
    CComPtr<_IBaseFieldPost> steps;
    if (FAILED(object->QueryInterface(_IBaseFieldPost::kIid, reinterpret_cast<void**>(&steps)))) return S_FALSE;
    if (i == 0) first = steps;
    OwnedText record;
    hr = steps->_BeforePost_(nullptr, &record.text, object.get(), 0);
    if (FAILED(hr)) return hr;
    if (hr == S_FALSE) {
      // Nothing to post, but the item's lock to release.
      if (record.text && SysStringLen(record.text) > 0) {
        AppendRecords(unlocks, CBstr(record.text));
        anyUnlock = true;
        unlocked.push_back(steps);
      }
      continue;
    }
    OwnedText listRecord;
    hr = steps->BuildPostRecord(nullptr, &listRecord.text);
    if (FAILED(hr)) return hr;
    if (hr != S_OK) continue;
    AppendItemRecord(request, CBstr(listRecord.text), CBstr(record.text));
    PostedItem item{object, steps, {}};
    VariantInit(&item.held);
    VariantCopy(&item.held, &keys[static_cast<std::size_t>(i)]);
    posted.push_back(std::move(item));
  }

  if (anyUnlock) {
    try {
      // The guarded access: a link without an open project throws here.
      IQvServerApi* server = link_.operator->();
      const qv::core::InText sent(unlocks.GetText());
      qv::core::OutText received;
      qv::ThrowIfFailed(server->ObjectUnlock(sent, received.Out()));
    } catch (const qv::ComError& error) {
      return Global::MakeQvError(error, IID_NULL, IID_IFactoryList);
    }
    OwnedText unlockText;
    unlockText.text = SysAllocString(kUnlockListEntities);
    for (const CComPtr<_IBaseFieldPost>& steps : unlocked) steps->_AfterPost_(unlockText.text, nullptr, 0);
  }
  if (posted.empty()) return S_FALSE;

  OwnedText sent;
  sent.text = request.GetText().AllocSysString();
  OwnedText answer;
  HRESULT result = first->_DoPost_(sent.text, &answer.text, 0);
  if (FAILED(result)) return result;

  if (const std::shared_ptr<IFactoryListItemSource> owner = Owner()) {
    try {
      owner->Post(CBstr(u"[empty]"));
    } catch (const qv::ComError&) {
      // The lists go on being served from the cache until it drops them.
    }
  }

  // One answer record per posted item, in the order they were sent. Every
  // item's record is applied: one that fails does not keep the others
  // from learning what the server did with theirs (a created row's id
  // above all), and its failure is the post's.
  CFrec records(CBstr(answer.text));
  for (PostedItem& item : posted) {
    OwnedText text;
    if (records.ReadRecord() == 1) text.text = records.WriteText().AllocSysString();
    const HRESULT applied = item.steps->_AfterPost_(text.text, item.object.get(), 0);
    if (FAILED(applied)) result = applied;
    // An item that can no longer tell its id leaves the post partly
    // applied: that is a failure, never "nothing to post".
    if (const HRESULT rekeyed = Rekey(item.held, item.object.get()); FAILED(rekeyed)) result = rekeyed;
  }
  return result;
}
