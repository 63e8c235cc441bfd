// The result entity: its columns, checks, paths and errors.
#include "client/entities/test_lab/results/result_entity.h"

#include <string>

#include "client/core/entities/cache_paths.h"
#include "client/core/files/exact_filter_item.h"
#include "client/core/errors/global_errors.h"
#include "client/core/link/server_link.h"
#include "client/core/link/user_session.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/text/value_text.h"
#include "client/core/project/project_data.h"
#include "client/core/text/string_table.h"
#include "client/idl/runs.h"
#include "platform/files/files.h"
#include "platform/files/path_conversion.h"
#include "platform/text/utf.h"

namespace {

constexpr LONG kNotPosted = 6020;
constexpr UINT kNotPostedMessage = 644;
constexpr LONG kNotFound = 1070;
constexpr UINT kSourceMissingMessage = 645;
constexpr UINT kTargetIsFileMessage = 648;
constexpr LONG kUploadRefused = 5210;

// The disk checks take UTF-8 paths in the platform's own form, so a path is converted here before
// FileExists or DirectoryExists sees it.
std::string NativeOf(const CBstr& path) { return qv::text::Utf16ToUtf8(qv::sys::ToNativePath(path.View())); }

}  // namespace

CResultBase::CResultBase(std::shared_ptr<CItemBinding> binding) : CQvBaseDependentField(std::move(binding), true) {}

bool CResultBase::GetOwnerTypeValue(CBstr& table) {
  table = CBstr(u"RUN");
  return true;
}

// Replaces whatever list the caller passes in; nothing is appended to it.
HRESULT CResultBase::GetCreationColumns(std::vector<CBstr>& columns) {
  columns = {CBstr(u"RES_NAME"), CBstr(u"RES_TYPE")};
  return S_OK;
}

HRESULT CResultBase::FailWith(LONG code, UINT messageId) const {
  return Fail(code, qv::core::LoadStringResource(messageId));
}

HRESULT CResultBase::CheckNotBlocked() {
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  get_Virtual(&isVirtual);
  return isVirtual == VARIANT_FALSE ? S_OK : FailWith(kNotPosted, kNotPostedMessage);
}

// Only a null path stands for the local folder. An empty string that is not null stays empty and
// is refused with 1070, just as a path that does not exist is. A folder passes without a look at
// its name, since it is uploaded under the catch-all filter.
HRESULT CResultBase::CheckUploadSource(BSTR path, const CRemApiLinkXPtr& link) {
  CBstr source;
  if (path) {
    source = CBstr(path);
  } else {
    const HRESULT hr = ResultLocalFolder(link, source);
    if (FAILED(hr)) return hr;
  }
  const std::string native = NativeOf(source);
  if (source.IsEmpty() || !(qv::sys::FileExists(native) || qv::sys::DirectoryExists(native))) {
    return FailWith(kNotFound, kSourceMissingMessage);
  }
  // A single file sent compressed goes up by its name as a transfer
  // filter: a name read as a pattern or as several items would store, and
  // later remove, other files than this one. (Uncompressed, the name is
  // sent as it is.)
  if (qv::sys::DirectoryExists(native) || Compression() != VARIANT_TRUE) return S_OK;
  CBstr folder;
  CBstr name;
  // Folders have returned above, so the path is split as a file and its last part lands in name.
  const HRESULT hr = SplitUploadPath(source, false, folder, name);
  if (FAILED(hr)) return hr;
  if (!NAuxiliary::ExactFilterItem(name.View())) {
    return Fail(kUploadRefused,
                u"The result upload failed. The file name '%s' holds characters the transfer reads as a pattern "
                u"or a separator.",
                name.View());
  }
  return S_OK;
}

// Null and empty are treated alike and pass, because DownloadResultFiles later puts the local
// folder in their place.
HRESULT CResultBase::CheckDownloadTarget(BSTR path) {
  const CBstr target(path ? path : u"");
  if (target.IsEmpty()) return S_OK;
  return qv::sys::FileExists(NativeOf(target)) ? FailWith(kNotFound, kTargetIsFileMessage) : S_OK;
}

// On any failure id stays -1. A missing, zero or negative ID gives 1011, so no path is built from
// it.
HRESULT CResultBase::IdOf(LONG& id) {
  id = -1;
  VARIANT value;
  VariantInit(&value);
  const HRESULT hr = get_ID(&value);
  // The text is taken and the variant cleared before hr is looked at, so a failed read releases
  // the variant too.
  const CBstr text(CBstr::FromVariant(value));
  VariantClear(&value);
  if (FAILED(hr)) return hr;
  const long long number = StrToLong(text.View());
  if (text.IsEmpty() || number <= 0) return FailWith(1011, 352);
  id = static_cast<LONG>(number);
  return S_OK;
}

// Gathers result ID, run, test ID, run ID and repository in turn, and sets path only after all of
// them are valid. MakeStorage depends on this: a failure leaves path empty and stops the file
// operation before storage is made.
HRESULT CResultBase::ResultServerPath(const CRemApiLinkXPtr& link, CBstr& path) {
  path = CBstr();
  LONG resultId = -1;
  HRESULT hr = IdOf(resultId);
  if (FAILED(hr)) return hr;
  CComPtr<IDispatch> parent;
  if (FAILED(hr = GetParentObject(&parent, nullptr, link))) return hr;
  CComPtr<IRun> run;
  if (!parent || FAILED(parent->QueryInterface(IRun::kIid, reinterpret_cast<void**>(&run)))) {
    // A result without its run has no place on the server: nothing is
    // named, so nothing is deleted or written there.
    return FailWith(1011, 352);
  }
  LONG testId = -1;
  if (FAILED(hr = run->get_TestId(&testId))) return hr;
  VARIANT runId;
  VariantInit(&runId);
  hr = run->get_ID(&runId);
  const CBstr runText(CBstr::FromVariant(runId));
  VariantClear(&runId);
  if (FAILED(hr)) return hr;
  if (testId <= 0 || StrToLong(runText.View()) <= 0) return FailWith(1011, 352);
  RefPtr<CProjectData> project;
  if (FAILED(FindProjectDataOfSession(link, project)) || !project) return Global::MakeQvError(1021, u"Project is not connected.", IID_NULL, IID_NULL);
  std::u16string text = project->ResultRepository.Str();
  // The project may name its repository with a closing separator.
  while (!text.empty() && text.back() == u'\\') text.pop_back();
  // A repository made up of separators alone is empty by now; going on would give a path that
  // starts at the root, such as \12\34\56.
  if (text.empty()) return FailWith(1011, 352);
  // The run ID goes through a number and back, so only digits reach the path. With repository
  // \\srv\res\, test 12, run 34 and result 56 the path is \\srv\res\12\34\56.
  text += u"\\" + CBstr(testId).Str() + u"\\" + CBstr(static_cast<LONG>(StrToLong(runText.View()))).Str() + u"\\" +
          CBstr(resultId).Str();
  path = CBstr(text);
  return S_OK;
}

// Needs only the result's ID and a user session, not the parent run, unlike the server path.
HRESULT CResultBase::ResultLocalFolder(const CRemApiLinkXPtr& link, CBstr& path) {
  path = CBstr();
  LONG resultId = -1;
  const HRESULT hr = IdOf(resultId);
  if (FAILED(hr)) return hr;
  const std::shared_ptr<CQvUserSession> session = UserSessionOf(link);
  if (!session) return Global::MakeQvError(1021, u"Project is not connected.", IID_NULL, IID_NULL);
  path = CBstr(GetCacheFolderForLink(link).Str() + u"\\" + session->ProjectFolder().Str() + u"\\results\\" +
               CBstr(resultId).Str());
  return S_OK;
}

// A null entity also gives null, as dynamic_cast passes null through.
CResultBase* ResultOf(CQvBaseField* entity) { return dynamic_cast<CResultBase*>(entity); }

// Works on the text alone and never looks at the disk, so the caller must say whether the path is
// a folder. Both outputs are cleared first and stay empty on E_INVALIDARG.
HRESULT SplitUploadPath(const CBstr& path, bool isFolder, CBstr& folder, CBstr& name) {
  folder = CBstr();
  name = CBstr();
  if (path.IsEmpty()) return E_INVALIDARG;
  std::u16string text = path.Str();
  if (isFolder) {
    folder = CBstr(text);
    return S_OK;
  }
  while (text.size() > 1 && (text.back() == u'\\' || text.back() == u'/')) text.pop_back();
  // Either separator counts. For C:\out\log.txt the last one is at index 6, giving folder C:\out
  // and name log.txt; a bare log.txt has none and leaves folder empty.
  const std::size_t last = text.find_last_of(u"\\/");
  if (last == std::u16string::npos) {
    name = CBstr(text);
    return S_OK;
  }
  // A separator at index 0 is the root itself and is kept: /log.txt gives folder / and name
  // log.txt, where a length of 0 would lose the root.
  folder = CBstr(text.substr(0, last == 0 ? 1 : last));
  name = CBstr(text.substr(last + 1));
  return S_OK;
}
