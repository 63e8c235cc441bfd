// The refresh after a call of the test's version control: the state copy,
// the data cache, the cached attachments, the test instances and the
// test's old files.
#include <mutex>
#include <string>
#include <string_view>

#include "client/core/errors/global_errors.h"
#include "platform/automation/bstr.h"
#include "client/core/records/frec.h"
#include "client/entities/libraries/version_control/old_files_filter.h"
#include "client/entities/libraries/version_control/server_calls.h"
#include "client/entities/libraries/version_control/vcs.h"
#include "client/idl/factory_base.h"
#include "client/idl/repository.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch_driver.h"
#include "platform/text/case.h"

namespace {

// Carries a server answer into what the client holds about a test. ApplyVcsAnswer unpacks nested
// records: the answer holds FIELDS and ATTACH_FIELDS, and FIELDS holds TEST_VCS_INFO, from which
// the state copy is set. The state and the data cache are written before anyone is notified, so a
// listener that reads them on the event finds the new values. File deletion comes last because its
// failure is the one that is reported, and by then the rest is in place.
constexpr LONG kTestType = 10;
constexpr LONG kTestInstanceType = 12;
constexpr LONG kVcsEvent = 19;
// The owner-key kind under which an entity's attachments listen.
constexpr LONG kAttachmentOwnerKind = 0x8000;
constexpr LONG kRefused = 1002;
constexpr UINT kCannotDeleteFiles = 437;
constexpr LONG kDeleteLocalFiles = 1;

bool IsTest(const CExtensibleID& key) { return key.GetType() == CBstr(u"TEST"); }

// Gives the whole text when the separator was not found (npos), so an ID without a tilde is its
// own prefix and table name. The view points into the caller's text and must not outlive it.
std::u16string_view Before(std::u16string_view text, std::size_t at) {
  return at == std::u16string_view::npos ? text : text.substr(0, at);
}

}  // namespace

HRESULT CVCS::ApplyVcsAnswer(const CBstr& answer, bool refreshFiles, bool notifyInstances) {
  const Bound bound = Binding();
  // An object that was not bound by LoadVersionState has no key or project, and nothing below can
  // work without them.
  if (!bound.key || !bound.project) return E_UNEXPECTED;
  CFrec read(answer);
  read.ReadRecord();
  const CBstr fields = read.Get(u"FIELDS");
  const CBstr attachments = read.Get(u"ATTACH_FIELDS");
  // Without refreshFiles the filter stays empty, which DeleteOldTestFiles would also treat as
  // nothing to do.
  const CBstr deleteFilter = refreshFiles ? read.Get(u"DELETE_FILTER") : CBstr();
  const bool test = IsTest(*bound.key);
  CFrec values(fields);
  values.ReadRecord();
  const CBstr vcsInfo = test ? values.Get(u"TEST_VCS_INFO") : CBstr();
  // This runs before the test check, so for a key of another type the state is set from an empty
  // record.
  SetStateFrom(vcsInfo, false);
  CFrec info(vcsInfo);
  info.ReadRecord();
  // SINGLE_VER of Y, in either case, keeps the local files even when refreshFiles is set.
  const bool single = qv::text::EqualsNoCase(info.Get(u"SINGLE_VER").View(), u"Y");
  if (!test) return S_OK;
  bound.project->PutDataCacheEntry(CBstr(u"TEST"), bound.key->ToString(), fields);
  UpdateAttachmentsFromAnswer(bound, attachments);
  if (notifyInstances) NotifyTestInstances(bound);
  // Whatever the storage reported, the caller gets 437. The state, the cache and the notifications
  // are not rolled back.
  if (refreshFiles && !single && FAILED(DeleteOldTestFiles(bound, deleteFilter))) {
    return Global::MakeQvError(kRefused, kCannotDeleteFiles, CLSID_VCS, IID_IVCS);
  }
  return S_OK;
}

// Reaches two audiences under the same test key: first the subscribers of the test itself (type
// 10), then the listeners of type 12. Neither call's outcome is looked at.
void CVCS::NotifyTestInstances(const Bound& bound) {
  const CBstr key = bound.key->ToString();
  LONG event = kVcsEvent;
  CBstr text;
  bound.project->QuerySubscriber(kTestType, key, event, text, nullptr);
  CBstr told;
  bound.project->NotifyKind(CKeyedText{kTestType, key}, kVcsEvent, kTestInstanceType, told, nullptr);
}

// Walks one flat record in which an ID entry applies to the entries after it, so the order of the
// fields matters and id is carried from one turn of the loop to the next.
void CVCS::UpdateAttachmentsFromAnswer(const Bound& bound, const CBstr& attachments) {
  CFrec read(attachments);
  if (read.ReadRecord() != 1 || read.GetCount() == 0) {
    // No attachments came back: the test's cached ones are stale.
    CBstr text(u"CleanData");
    bound.project->NotifyKind(CKeyedText{kAttachmentOwnerKind, bound.key->ToString()}, kVcsEvent, -1, text, nullptr);
    return;
  }
  std::u16string id;
  std::u16string fields;
  std::u16string previousOwnerTable;
  std::u16string ownerKey;
  for (int i = 0; i < read.GetCount(); ++i) {
    const std::u16string name = read.GetNameAt(i).Str();
    if (qv::text::EqualsNoCase(name, u"ID")) {
      id = read.GetValueAt(i).Str();
      continue;
    }
    if (qv::text::EqualsNoCase(name, u"FIELDS")) fields = read.GetValueAt(i).Str();
    const std::u16string_view idView(id);
    const std::u16string prefix(Before(idView, idView.rfind(u'~')));
    const std::u16string ownerTable(Before(idView, idView.find(u'~')));
    const bool changed = !qv::text::EqualsNoCase(ownerTable, previousOwnerTable);
    previousOwnerTable = ownerTable;
    if (qv::text::EqualsNoCase(ownerTable, u"TEST")) {
      // The owner is the part before the attachment's own: TEST~5~7 has the prefix TEST~5 and so
      // the owner key 5.
      const std::size_t last = prefix.rfind(u'~');
      ownerKey = last == std::u16string::npos ? prefix : prefix.substr(last + 1);
    } else if (qv::text::EqualsNoCase(ownerTable, u"DESSTEPS")) {
      // Nine is the length of DESSTEPS and its tilde: DESSTEPS~12~34 has the prefix DESSTEPS~12
      // and gives 12. The size check keeps substr within the text.
      ownerKey = prefix.size() > 9 ? prefix.substr(9) : std::u16string();
    }
    if (changed) {
      CBstr text(fields);
      bound.project->NotifyKind(CKeyedText{kAttachmentOwnerKind, CBstr(ownerKey)}, kVcsEvent, -1, text, nullptr);
    }
    if (!fields.empty()) {
      // The attachment's own id is the ID's last part.
      const std::size_t last = idView.rfind(u'~');
      const std::u16string own(last == std::u16string_view::npos ? idView : idView.substr(last + 1));
      CExtensibleID attachment(bound.key->GetDomain(), bound.key->GetProject(), 0, CBstr(u"CROS_REF"));
      LONG number = 0;
      for (const char16_t c : own) {
        // The bound is tested before the multiplication so that LONG cannot overflow: 214748363
        // followed by a 9 gives 2147483639, which still fits, while one more would be refused at
        // the next digit.
        if (c < u'0' || c > u'9' || number > 214748363) {
          number = -1;
          break;
        }
        number = number * 10 + (c - u'0');
      }
      // An own part that is empty or not a plain number leaves out just the cache entry; the
      // notification above has been sent already.
      if (own.empty() || number < 0) continue;
      attachment.SetId(number);
      bound.project->PutDataCacheEntry(CBstr(u"CROS_REF"), attachment.ToString(), CBstr(fields));
    }
  }
}

// Goes from the key to the test object through the factory, then to its storage, and has the
// storage delete what the filter names. The filter is checked before any object is fetched.
HRESULT CVCS::DeleteOldTestFiles(const Bound& bound, const CBstr& filter) {
  // Nothing named, nothing to delete.
  if (filter.IsEmpty()) return S_OK;
  // The server names files to delete below the test's own folder: a
  // pattern that leaves it (a parent step, an absolute or drive path) is
  // refused rather than handed to the storage.
  if (!IsConfinedFileFilter(filter.View())) return E_INVALIDARG;
  CRemApiLinkXPtr link = bound.link;
  CComPtr<IDispatch> object;
  HRESULT hr = link.GetTestFactory(&object);
  if (FAILED(hr)) return hr;
  CComPtr<IBaseFactory> tests;
  if (!object || FAILED(hr = object->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&tests)))) {
    // A call that succeeds but hands back no object is turned into E_POINTER, so success is not
    // reported for work that was not done.
    return FAILED(hr) ? hr : E_POINTER;
  }
  VARIANT id;
  VariantInit(&id);
  id.vt = VT_I4;
  id.lVal = bound.key->GetId();
  CComPtr<IDispatch> test;
  if (FAILED(hr = tests->get_Item(id, &test)) || !test) return FAILED(hr) ? hr : E_POINTER;
  VARIANT type;
  VariantInit(&type);
  if (FAILED(hr = qv::com::GetProperty(test.get(), u"Type", &type))) return hr;
  // The text is copied out before VariantClear frees the string it came from.
  const std::u16string typeText = CBstr::FromVariant(type);
  VariantClear(&type);
  // A manual test keeps no files of a version.
  if (typeText == u"MANUAL") return S_OK;
  VARIANT storageValue;
  VariantInit(&storageValue);
  if (FAILED(hr = qv::com::GetProperty(test.get(), u"ExtendedStorage", &storageValue))) return hr;
  CComPtr<IExtendedStorage> storage;
  if (storageValue.vt == VT_DISPATCH && storageValue.pdispVal) {
    // The query takes its own reference, so the storage outlives the VariantClear below.
    hr = storageValue.pdispVal->QueryInterface(IExtendedStorage::kIid, reinterpret_cast<void**>(&storage));
  }
  VariantClear(&storageValue);
  // If the property held no object, hr is still a success from reading it; E_NOINTERFACE stands
  // in.
  if (!storage) return FAILED(hr) ? hr : E_NOINTERFACE;
  BSTR sent = qv::AllocBstr(filter.View());
  if (!sent) return E_OUTOFMEMORY;
  hr = storage->Delete(sent, kDeleteLocalFiles);
  SysFreeString(sent);
  return hr;
}
