/*
 * Gathers the picture folders of the components a test places and gives them, as one filter, to a
 * storage object that loads them into the project's cache. The storage kept in the test's slot is
 * the state the three operations share: while one is there, the download counts as running. Its
 * end is noticed by asking: DownloadPicturesProgress lets the storage go once it reports having
 * finished, and DownloadPictures asks in the same way before it refuses a new start. The rows are
 * walked before the slot is taken, so a failure in the walk leaves nothing to let go.
 */
#include "client/entities/business_components/bp_tests/picture_download.h"

#include <vector>

#include "client/core/entities/cache_paths.h"
#include "client/core/errors/global_errors.h"
#include "client/core/link/user_session.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/project/project_data.h"
#include "client/entities/business_components/bp_tests/flow_walk.h"
#include "client/entities/business_components/bp_tests/flow_walk_support.h"
#include "client/entities/business_components/bp_tests/per_test_slots.h"
#include "client/entities/business_components/flows/flow_rules.h"
#include "client/idl/components.h"
#include "client/idl/flows.h"
#include "client/idl/repository.h"
#include "platform/text/case.h"

namespace bp_tests {
namespace {

constexpr LONG kPictureStorage = 1;

// The view holds nothing but the slot it reads, so one static object serves every test; the
// downloads themselves live in the test entities.
const PerTestSlots<IExtendedStorage>& Downloads() {
  static const PerTestSlots<IExtendedStorage> slots(TestPartSlot::kPictureDownload);
  return slots;
}

HRESULT LocalFolder(const CRemApiLinkXPtr& link, CBstr& folder) {
  const auto session = UserSessionOf(link);
  // The project's folder name comes from the session, so without one no path can be built and
  // folder stays as the caller passed it.
  if (!session) return qv::core::RaiseComError(u"Project is not connected.", u"", qv::core::ProductHResult(1021));
  // The folder below which the components' own storages keep their files
  // in the cache, so that what is loaded is where they look for it.
  folder = GetCacheFolderForLink(link) + u'\\' + session->ProjectFolder() + u"\\components";
  return S_OK;
}

// The component's picture folder below the local folder; empty for a row
// without a stored component or a folder elsewhere.
HRESULT PictureFolder(IDispatch* row, const CBstr& local, CBstr& folder) {
  folder = CBstr();
  CComPtr<IBPComponent> flowRow;
  CComPtr<IDispatch> placed;
  HRESULT hr = FaceOf(row, flowRow);
  // A row that places nothing is no error: S_OK with an empty folder tells CollectPictureFilter to
  // pass over it. Only a failed call ends the walk.
  if (FAILED(hr) || FAILED(hr = flowRow->get_Component(&placed)) || !placed) return FAILED(hr) ? hr : S_OK;
  LONG id = 0;
  CComPtr<IComponent> component;
  if (FAILED(hr = ObjectId(placed.get(), id)) || id <= 0) return FAILED(hr) ? hr : S_OK;
  CComPtr<IDispatch> made;
  CComPtr<IExtendedStorage> storage;
  if (FAILED(hr = FaceOf(placed.get(), component)) ||
      FAILED(hr = component->get_ExtendedStorage(kPictureStorage, &made)) || FAILED(hr = FaceOf(made.get(), storage))) {
    return hr;
  }
  BSTR path = nullptr;
  if (FAILED(hr = storage->get_ClientPath(&path))) return hr;
  const CBstr client(path, false);
  // With the local folder "C:\c\p\components", the path "C:\c\p\components\17\pics" gives
  // "17\pics". "C:\c\p\components2\x" begins with the same text but has no separator after it, so
  // it gives nothing, and neither does the local folder itself.
  const std::u16string_view view = client.View();
  const std::u16string_view root = local.View();
  // Only a folder below the local one names what the download brings.
  if (view.size() > root.size() + 1 && qv::text::EqualsNoCase(view.substr(0, root.size()), root) &&
      (view[root.size()] == u'\\' || view[root.size()] == u'/')) {
    folder = CBstr(view.substr(root.size() + 1));
  }
  return S_OK;
}

// The picture folders of the factory's rows, a group's rows at its place,
// joined by ",".
HRESULT CollectPictureFilter(IBaseFactory* rows, const CBstr& local, std::u16string& filter) {
  CComPtr<IList> listed;
  HRESULT hr = rows->NewList(CBstr(), &listed);
  std::vector<CComPtr<IDispatch>> items;
  if (FAILED(hr) || FAILED(hr = ListItems(listed.get(), items))) return hr;
  for (const CComPtr<IDispatch>& row : items) {
    CComPtr<IBaseField> fields;
    VARIANT subtype;
    VariantInit(&subtype);
    if (FAILED(hr = FaceOf(row.get(), fields)) || FAILED(hr = fields->get_Field(CBstr(u"BC_SUBTYPE_ID"), &subtype))) {
      return hr;
    }
    // A group row is told by its subtype alone and adds no folder of its own; its members are
    // reached through its own row factory.
    const bool group = qv::text::EqualsNoCase(CBstr::FromVariant(subtype), kGroupSubtype);
    VariantClear(&subtype);
    if (group) {
      CComPtr<IBPComponent2> groupRow;
      CComPtr<IDispatch> made;
      CComPtr<IBaseFactory> members;
      // The recursion appends to the same filter, which keeps the flow's order at any depth. A
      // failure inside a group ends the whole walk.
      if (FAILED(hr = FaceOf(row.get(), groupRow)) || FAILED(hr = groupRow->get_BPComponentFactory(&made)) ||
          FAILED(hr = FaceOf(made.get(), members)) || FAILED(hr = CollectPictureFilter(members.get(), local, filter))) {
        return hr;
      }
      continue;
    }
    CBstr folder;
    if (FAILED(hr = PictureFolder(row.get(), local, folder))) return hr;
    if (folder.IsEmpty()) continue;
    // The comma goes in only before a second or later folder, so rows passed over leave no empty
    // entries. A component placed twice has its folder in the filter twice.
    if (!filter.empty()) filter += u',';
    filter += folder.View();
  }
  return S_OK;
}

HRESULT InProcess() {
  return qv::core::RaiseComError(u"Download is in process", u"CQvBaseBusinessProcess::DownloadPictures", E_FAIL);
}

}  // namespace

HRESULT DownloadPictures(CQvBaseBusinessProcess& test, const CRemApiLinkXPtr& link, bool& busy) {
  busy = false;
  const std::shared_ptr<CQvBaseBusinessProcess> shared = SharedTest(test);
  if (!shared) return E_UNEXPECTED;
  // A kept storage may have finished since it was last asked. The progress call drops it in that
  // case, so the second look at the slot tells a running download from an ended one; if asking
  // fails, the storage stays and the start is refused.
  if (Downloads().Get(shared)) {
    LONG total = 0;
    LONG current = 0;
    DownloadPicturesProgress(test, total, current);
    if (Downloads().Get(shared)) {
      busy = true;
      return InProcess();
    }
  }
  CBstr local;
  HRESULT hr = LocalFolder(link, local);
  const RefPtr<CProjectData>& project = test.Project();
  if (FAILED(hr)) return hr;
  if (!project) return E_UNEXPECTED;
  // The filter first: a download held without a transfer behind it would
  // refuse every later one.
  CComPtr<IBaseFactory> rows;
  std::u16string filter;
  if (FAILED(hr = OpenTestRows(test, link, false, &rows)) ||
      FAILED(hr = CollectPictureFilter(rows.get(), local, filter))) {
    return hr;
  }
  if (filter.empty()) return S_OK;
  CComPtr<IDispatch> made;
  CComPtr<IExtendedStorage> storage;
  // The storage gets the same local folder that PictureFolder cut from the paths, so the relative
  // names in the filter fit its root.
  if (FAILED(hr = CreateExtendedStorage(project->ComponentRepository, local, link, &made, false, nullptr)) ||
      FAILED(hr = FaceOf(made.get(), storage))) {
    return hr;
  }
  // Two callers at once: only one download is kept and started.
  if (!Downloads().KeepIfNone(shared, storage)) {
    busy = true;
    return InProcess();
  }
  BSTR root = nullptr;
  const CBstr filterText(filter);
  storage->Load(filterText, VARIANT_FALSE, &root);
  SysFreeString(root);
  return S_OK;
}

HRESULT DownloadPicturesProgress(CQvBaseBusinessProcess& test, LONG& total, LONG& current) {
  total = 0;
  current = 0;
  const std::shared_ptr<CQvBaseBusinessProcess> shared = SharedTest(test);
  const CComPtr<IExtendedStorage> storage = shared ? Downloads().Get(shared) : CComPtr<IExtendedStorage>();
  if (!storage) return S_OK;
  VARIANT files;
  VariantInit(&files);
  HRESULT hr = storage->Progress(&total, &current, &files);
  // Cleared before the result is looked at, so what the call put into files is released on failure
  // too.
  VariantClear(&files);
  if (FAILED(hr)) return hr;
  // The counts are the connection's last percentage, which may read full
  // before the transfer began: only the storage knows it ended.
  LONG finished = 0;
  if (FAILED(hr = storage->get_ActionFinished(&finished))) return hr;
  if (finished != 0) {
    current = total;
    // Lets go only of the storage that was asked: another caller may have dropped it and started a
    // new download meanwhile, which has to stay.
    Downloads().DropIf(shared, storage);
  } else if (current >= total && total > 0) {
    // A full count without the storage's word is held one short: 100 of 100 is shown as 99, so a
    // caller waiting for current to reach total does not stop early.
    current = total - 1;
  }
  return S_OK;
}

HRESULT CancelDownloadPictures(CQvBaseBusinessProcess& test) {
  const std::shared_ptr<CQvBaseBusinessProcess> shared = SharedTest(test);
  const CComPtr<IExtendedStorage> storage = shared ? Downloads().Get(shared) : CComPtr<IExtendedStorage>();
  if (!storage) return S_OK;
  const HRESULT hr = storage->Cancel();
  // A storage that could not be stopped stays in the slot, so its progress can still be asked and
  // the cancel tried again.
  if (FAILED(hr)) return hr;
  Downloads().DropIf(shared, storage);
  return S_OK;
}

}  // namespace bp_tests
