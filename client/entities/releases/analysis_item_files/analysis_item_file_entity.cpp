/*
 * Moves an analysis item's file between the local disk and the server. SetFilePath keeps a local
 * path under its own lock; when the new file is posted, BuildPostRecordLocked has Upload send that
 * file and store the server's name for it before the create record is built. Download goes the
 * other way, from the stored name and id to a fresh local copy. Once the file is posted,
 * RefusePosted answers field writes, new paths and further post records.
 */
#include "client/entities/releases/analysis_item_files/analysis_item_file_entity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <string>

#include "client/core/link/server_call_text.h"
#include "client/core/errors/global_errors.h"
#include "client/core/records/frec.h"
#include "platform/errors/com_error.h"
#include "platform/files/containment.h"
#include "platform/text/utf.h"

namespace {

constexpr LONG kPosted = 11112;
constexpr LONG kGeneral = 1002;
constexpr LONG kFileSystem = 1069;
constexpr LONG kNoFile = 1070;

// The last part of a name the server gave, by either separator.
std::u16string_view LastPart(std::u16string_view name) {
  // "a/b\c.txt" gives "c.txt", "c.txt" has no separator and is kept whole, and "a/" gives an empty
  // name, which the caller must check.
  const std::size_t cut = name.find_last_of(u"/\\");
  return cut == std::u16string_view::npos ? name : name.substr(cut + 1);
}

}  // namespace

bool AnalysisItemFileBase::GetOwnerTypeValue(CBstr& table) {
  table = CBstr(u"ANALYSIS_ITEMS");
  return true;
}

HRESULT AnalysisItemFileBase::GetCreationColumns(std::vector<CBstr>& columns) {
  columns = {CBstr(u"AIFL_FILE_NAME")};
  return S_OK;
}

HRESULT AnalysisItemFileBase::CallFailure(HRESULT result, std::u16string_view text) {
  try {
    // Throwing turns the result into a ComError that carries the raised error's description, if
    // there is one. With an empty description control falls through to the low 16 bits of the
    // result and the caller's text: 0x80004005 gives 0x4005.
    qv::ThrowIfFailed(result);
  } catch (const qv::ComError& error) {
    // The server's own error keeps its code and text.
    if (!error.Description().empty()) return Global::MakeQvError(error, TypeInfo().typeGuid, GUID{});
  }
  return Fail(HRESULT_CODE(result), text);
}

HRESULT AnalysisItemFileBase::RefusePosted() {
  return Fail(kPosted, u"An analysis item file cannot be changed once it is posted.");
}

HRESULT AnalysisItemFileBase::put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                                        PutOrigin origin) {
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  const HRESULT hr = get_Virtual(&isVirtual);
  // If the state can't be read the write is refused, so a posted file is not changed by mistake.
  if (FAILED(hr)) return hr;
  if (isVirtual == VARIANT_FALSE) return RefusePosted();
  // The call names CQvBaseOwnedField, so a put of the direct base CQvBaseDependentField is passed
  // over.
  return CQvBaseOwnedField::put_Field(name, value, wrapper, origin);
}

HRESULT AnalysisItemFileBase::SetFilePath(const CBstr& path) {
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  const HRESULT hr = get_Virtual(&isVirtual);
  if (FAILED(hr)) return hr;
  if (isVirtual == VARIANT_FALSE) return RefusePosted();
  // Taken only after get_Virtual has returned, so the leaf lock is not held across a call into the
  // entity.
  const std::lock_guard guard(pathLock_);
  filePath_ = path;
  return S_OK;
}

HRESULT AnalysisItemFileBase::Upload() {
  CBstr path;
  {
    // The path is copied so that the lock is free during the disk check and the transfer. A path
    // set meanwhile counts for a later upload only.
    const std::lock_guard guard(pathLock_);
    path = filePath_;
  }
  struct stat info {};
  const std::string native = qv::text::Utf16ToUtf8(path.View());
  // An empty path is refused before stat is called. stat follows symbolic links, so a link to a
  // file passes and a link to a folder does not.
  if (path.IsEmpty() || ::stat(native.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) {
    return Fail(kNoFile, u"The file to upload is missing or is a folder: %s", path.View());
  }
  const qv::core::InText function(CBstr(u"UploadAnalysisItemFile"));
  const qv::core::InText request(CFrec().WriteText());
  const qv::core::InText file(path);
  qv::core::OutText answerText;
  const HRESULT sent = link_->GenericStreamUploadCall(function, request, file, answerText.Out());
  // The failure returns before AIFL_FILE_NAME is stored, so the field keeps its old value.
  if (FAILED(sent)) return CallFailure(sent, u"The analysis item file could not be uploaded.");
  // Another success is no upload the create may name.
  if (sent != S_OK) return Fail(kGeneral, u"The server did not take the analysis item file.");
  CBstr text;
  answerText.MoveTo(text);
  CFrec answer(text);
  if (answer.ReadRecord() < 1) return Fail(kGeneral, u"The server did not name the uploaded analysis item file.");
  // Stored in the entity because Download later reads the same column to ask for the file.
  return StoreOwnerColumn(CBstr(u"AIFL_FILE_NAME"), answer.Get(u"AIFL_FILE_NAME"));
}

HRESULT AnalysisItemFileBase::BuildPostRecordLocked(const CBstr& inRecord, CBstr& record) {
  record = CBstr();
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  HRESULT hr = get_Virtual(&isVirtual);
  if (FAILED(hr)) return hr;
  if (isVirtual == VARIANT_FALSE) return RefusePosted();
  try {
    // Must come before the base builds the record: Upload replaces AIFL_FILE_NAME, and a record
    // built earlier would lack the server's name.
    if (FAILED(hr = Upload())) return hr;
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, TypeInfo().typeGuid, GUID{});
  }
  return CQvBaseDependentField::BuildPostRecordLocked(inRecord, record);
}

HRESULT AnalysisItemFileBase::Download(CBstr& path) {
  path = CBstr();
  // Held through the transfer, so two downloads on one entity cannot remove or fill each other's
  // local file midway.
  const qv::sys::CriticalSectionLock guard(EntityLock());
  CBstr serverName;
  HRESULT hr = GetFieldString(CBstr(u"AIFL_FILE_NAME"), serverName);
  if (FAILED(hr)) return hr;
  LONG id = 0;
  if (FAILED(hr = GetFieldLong(CBstr(u"AIFL_ID"), &id))) return hr;
  // The server's name chooses the file, never the folder: only its last
  // part is taken, and only a plain name.
  const std::u16string_view name = LastPart(serverName.View());
  // The name is a view into serverName, which must stay unchanged while the name is in use.
  if (qv::sys::CheckSingleName(name) != qv::sys::PathRefusal::kNone || name == u"..") {
    return Fail(kFileSystem, u"The server named the analysis item file unusably: %s", serverName.View());
  }
  if (!downloads_.Create()) return Fail(kFileSystem, u"No private folder for the analysis item file.");
  std::string local;
  if (qv::sys::JoinBelow(downloads_.Path(), name, local) != qv::sys::PathRefusal::kNone) {
    return Fail(kFileSystem, u"The server named the analysis item file unusably: %s", serverName.View());
  }
  // The folder is this user's alone: what a download before left goes, and
  // the file is made afresh, never through a link.
  ::unlink(local.c_str());
  // O_EXCL makes the open fail if something already has the name, and 0600 lets only the owner
  // read or write.
  const int made = ::open(local.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (made < 0) return Fail(kFileSystem, u"The analysis item file could not be made.");
  ::close(made);
  const CBstr localPath(qv::text::Utf8ToUtf16(local));
  CFrec request;
  request.AddLong(u"AIFL_ID", id);
  // The server gets its own full name back; the shortened one serves the local path only.
  request.Add(u"AIFL_FILE_NAME", serverName);
  const qv::core::InText function(CBstr(u"DownloadAnalysisItemFile"));
  const qv::core::InText sent(request.WriteText());
  const qv::core::InText file(localPath);
  qv::core::OutText answer;
  try {
    hr = link_->GenericStreamDownloadCall(function, sent, file, answer.Out());
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, TypeInfo().typeGuid, GUID{});
  }
  if (FAILED(hr)) return CallFailure(hr, u"The analysis item file could not be downloaded.");
  // Set only now, so a failed download leaves the path empty.
  path = localPath;
  return S_OK;
}
