// The members of the test's version control that read its versions.
#include <mutex>
#include <string>

#include "client/core/errors/log_queue.h"
#include "client/core/errors/log_record.h"
#include "client/core/records/frec.h"
#include "client/core/values/variant_list.h"
#include "client/entities/libraries/version_control/server_calls.h"
#include "client/entities/libraries/version_control/vcs.h"
#include "client/entities/libraries/version_control/version_item.h"
#include "client/framework/extensions/entity_by_key.h"
#include "platform/com/com_ptr.h"

namespace {

// Reads a test's versions from the server and hands them out as lists, single items or text.
// get_Versions and get_VersionsEx both go through FetchVersions and store the VERSIONS record in
// the state copy; the first reuses a stored record, while the second asks the server afresh.
// get_VersionsEx2 builds full entities instead, by way of the project's data cache. A list under
// construction belongs to a local pointer and is detached to the caller at the end, so an error
// part way leaves the caller with null.
HRESULT AddDispatch(IList* list, IDispatch* object) {
  VARIANT item;
  VariantInit(&item);
  item.vt = VT_DISPATCH;
  item.pdispVal = object;
  return list->Add(item);
}

// The result is kept in hr so that the variant is cleared whether or not the list took the item.
HRESULT AddText(IList* list, const CBstr& text) {
  VARIANT item;
  VariantInit(&item);
  text.CopyToVariant(&item);
  const HRESULT hr = list->Add(item);
  VariantClear(&item);
  return hr;
}

// The name under which a VERSIONS record lists its i-th version.
std::u16string VersionSlot(int i) { return u"ver_" + std::u16string(CBstr(static_cast<LONG>(i)).View()); }

}  // namespace

// The caller picks the server call by member pointer; the request is the same for both. Errors
// thrown by the call end here as result codes, so the callers need no try block of their own.
HRESULT CVCS::FetchVersions(const Bound& bound, HRESULT (IQvServerApi::*member)(BSTR, BSTR*), CBstr& answer) {
  HRESULT hr = CheckIsTest(bound);
  if (FAILED(hr)) return hr;
  CFrec request;
  AddObjectKey(bound, request);
  AddTypeAndTable(bound, request);
  request.Add(u"VERSIONFILTER", u"*");
  try {
    versions::Call(bound.link, member, request, answer);
  } catch (const qv::ComError& error) {
    return versions::DeletedAwareError(error, CLSID_VCS, IID_IVCS);
  } catch (...) {
    return versions::UnknownError(CLSID_VCS, IID_IVCS);
  }
  return S_OK;
}

HRESULT CVCS::get_Versions(IList** pVal) {
  const CLogRecord trace("CVCS::get_Versions", true, true, true, this, g_pLogMQ);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  CComPtr<IList> list;
  HRESULT hr = CVariantList::CreateList(&list);
  if (FAILED(hr)) return hr;
  const Bound bound = Binding();
  // Works on a copy, so the lock is free during the server call and while the list is built.
  CBstr cache = Snapshot().versionsCache;
  // Empty means not yet fetched. A test whose answer has no VERSIONS is therefore asked about
  // again on the next call.
  if (cache.IsEmpty()) {
    CBstr answer;
    if (FAILED(hr = FetchVersions(bound, &IQvServerApi::GetVersions, answer))) return hr;
    CFrec read(answer);
    read.ReadRecord();
    cache = read.Get(u"VERSIONS");
    // The guard lives to the end of this block and covers just the store.
    const std::lock_guard guard(lock_);
    state_.versionsCache = cache;
  }
  CFrec versions(cache);
  versions.ReadRecord();
  for (int i = 0; i < versions.GetCount(); ++i) {
    // Names are built from the index: a record of three entries is read as ver_0, ver_1 and ver_2.
    // Reading by name keeps the server's numbering as the order of the list.
    if (FAILED(hr = AddText(list.get(), versions.Get(VersionSlot(i))))) return hr;
  }
  *pVal = list.Detach();
  return S_OK;
}

HRESULT CVCS::get_VersionsEx(IList** pVal) {
  const CLogRecord trace("CVCS::get_VersionsEx", true, true, true, this, g_pLogMQ);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  CComPtr<IList> list;
  HRESULT hr = CVariantList::CreateList(&list);
  if (FAILED(hr)) return hr;
  const Bound bound = Binding();
  CBstr answer;
  if (FAILED(hr = FetchVersions(bound, &IQvServerApi::GetVersionsEx, answer))) return hr;
  CFrec read(answer);
  read.ReadRecord();
  const CBstr cache = read.Get(u"VERSIONS");
  {
    const std::lock_guard guard(lock_);
    state_.versionsCache = cache;
  }
  CFrec versions(cache);
  versions.ReadRecord();
  for (int i = 0; i < versions.GetCount(); ++i) {
    // Two lookups: the slot gives the version's name, and that name is itself a field of the same
    // answer, holding the version's record. If ver_0 is 3, the record is read from the field 3.
    CFrec record(read.Get(versions.Get(VersionSlot(i))));
    record.ReadRecord();
    CComObject<CVersionItem>* item = nullptr;
    if (FAILED(hr = CComObject<CVersionItem>::CreateInstance(&item)) || !item) return FAILED(hr) ? hr : E_OUTOFMEMORY;
    // Keeps the new item alive while it is filled and lets go of it at the end of the turn.
    CComPtr<IVersionItem2> held(static_cast<IVersionItem2*>(item));
    // An item whose baselines cannot be listed still describes its version.
    item->Initialize(record, bound.link);
    AddDispatch(list.get(), held.get());
  }
  *pVal = list.Detach();
  return S_OK;
}

// Does not touch the stored VERSIONS record. The answer is a series of records, one for each
// version, read until ReadRecord no longer returns 1; a record without ID or with empty FIELDS is
// passed over.
HRESULT CVCS::get_VersionsEx2(IList** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  CComPtr<IList> list;
  HRESULT hr = CVariantList::CreateList(&list);
  if (FAILED(hr)) return hr;
  const Bound bound = Binding();
  CFrec request;
  request.Add(u"TABLE_NAME", bound.key->GetType());
  AddObjectKey(bound, request);
  request.Add(u"VERSION_NUMBER", CBstr());
  CBstr answer;
  try {
    versions::CallNamed(bound.link, u"GetVersionsEx2", request, answer);
  } catch (const qv::ComError& error) {
    return versions::KeptError(error, CLSID_VCS, IID_IVCS);
  }
  CFrec read(answer);
  CRemApiLinkXPtr link = bound.link;
  while (read.ReadRecord() == 1) {
    if (!read.Exists(u"ID")) continue;
    const CBstr fields = read.Get(u"FIELDS");
    if (fields.IsEmpty()) continue;
    CFrec values(fields);
    values.ReadRecord();
    // The version number is part of the key, so versions 1 and 2 of the test 7 get separate cache
    // entries and do not overwrite each other.
    const CVersionedID versioned(bound.key->GetDomain(), bound.key->GetProject(), read.GetLong(u"ID"),
                                 bound.key->GetType(), values.GetLong(u"TS_VC_VERSION_NUMBER"));
    // Stored before the entity is asked for, so that its fields are already in the cache under
    // this key when it is made.
    bound.project->PutDataCacheEntry(bound.key->GetType(), versioned.ToString(), fields);
    CComPtr<IDispatch> entity;
    // One entity that cannot be made fails the whole call; the caller does not get a shortened
    // list.
    if (FAILED(hr = GetEntityByExtensibleKey(versioned, link, &entity))) return hr;
    if (FAILED(hr = AddDispatch(list.get(), entity.get()))) return hr;
  }
  *pVal = list.Detach();
  return S_OK;
}

HRESULT CVCS::get_CurrentVersion(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  const Bound bound = Binding();
  HRESULT hr = CheckIsTest(bound);
  if (FAILED(hr)) return hr;
  CFrec request;
  AddObjectKey(bound, request);
  AddTypeAndTable(bound, request);
  CBstr answer;
  try {
    versions::Call(bound.link, &IQvServerApi::GetCurrentVersion, request, answer);
  } catch (const qv::ComError& error) {
    return versions::DeletedAwareError(error, CLSID_VCS, IID_IVCS);
  }
  CFrec read(answer);
  read.ReadRecord();
  const CBstr current = read.Get(u"CURVERSION");
  *pVal = (current.IsEmpty() ? CBstr(u"1") : current).AllocSysString();
  return S_OK;
}

// Serves both get_VersionInfo and get_CheckoutInfo; isVersion tells LoadInfo which of the two is
// wanted, and a check-out has no version to name.
HRESULT CVCS::MakeItem(const Bound& bound, bool isVersion, const CBstr& version, IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  HRESULT hr = CheckIsTest(bound);
  if (FAILED(hr)) return hr;
  CComObject<CVersionItem>* item = nullptr;
  if (FAILED(hr = CComObject<CVersionItem>::CreateInstance(&item)) || !item) return FAILED(hr) ? hr : E_OUTOFMEMORY;
  CComPtr<IVersionItem2> held(static_cast<IVersionItem2*>(item));
  CFrec request;
  AddObjectKey(bound, request);
  // A scratch record: AddTypeAndTable writes the type into it and OBJTYPE is read back as a number
  // below. The request itself carries the key alone.
  CFrec typed;
  AddTypeAndTable(bound, typed);
  // A load that fails is the caller's to know; no half-filled item is
  // handed out as if it described the version.
  if (FAILED(hr = item->LoadInfo(isVersion, typed.GetLong(u"OBJTYPE"), version, bound.link, request))) return hr;
  // The query gives the caller a reference of its own before held drops the local one.
  return held->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(pVal));
}

HRESULT CVCS::get_VersionInfo(BSTR Version, IDispatch** pVal) {
  // A null version is passed on as an empty text.
  return MakeItem(Binding(), true, CBstr(Version ? qv::BstrView(Version) : std::u16string_view()), pVal);
}

HRESULT CVCS::get_CheckoutInfo(IDispatch** pVal) { return MakeItem(Binding(), false, CBstr(), pVal); }

// Hands the server's answer over as it came, without reading it; the caller owns the string.
HRESULT CVCS::VersionsRelationsToBaselines(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  const Bound bound = Binding();
  CFrec request;
  request.Add(u"TABLE_NAME", bound.key->GetType());
  AddObjectKey(bound, request);
  CBstr answer;
  try {
    versions::CallNamed(bound.link, u"VersionsRelationsToBaselines", request, answer);
  } catch (const qv::ComError& error) {
    return versions::KeptError(error, CLSID_VCS, IID_IVCS);
  }
  *pVal = answer.AllocSysString();
  return S_OK;
}
