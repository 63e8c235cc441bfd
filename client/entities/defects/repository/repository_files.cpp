/*
 * Makes and removes the temporary file that a transfer passes its data through, and gives a client
 * folder's text the two forms a transfer needs: a checked native path for system calls and a
 * drive-led one for the file helpers.
 */
#include "client/entities/defects/repository/repository_files.h"

#include <unistd.h>

#include "client/core/files/exception.h"
#include "client/core/module/temp_paths.h"
#include "platform/errors/com_error.h"
#include "platform/files/containment.h"
#include "platform/files/path_conversion.h"
#include "platform/text/utf.h"

namespace repository {

CTempTransferFile::CTempTransferFile() {
  CBstr path;
  qv::ThrowIfFailed(MakeTempFileName(path));
  path_ = path.Str();
}

CTempTransferFile::~CTempTransferFile() { ::unlink(NativePath().c_str()); }

std::string CTempTransferFile::NativePath() const { return qv::text::Utf16ToUtf8(path_); }

std::string NativeClientFolder(const std::u16string& clientPath, std::string_view source) {
  if (qv::sys::CheckLocalFolder(clientPath) != qv::sys::PathRefusal::kNone) {
    NAuxiliary::ThrowServerException(source, E_INVALIDARG, u"The client folder '%s' is not valid", {clientPath});
  }
  return qv::text::Utf16ToUtf8(qv::sys::ToNativePath(clientPath));
}

std::u16string ClientFolderText(const std::u16string& clientPath) {
  // `\cache\x` becomes `C:\cache\x`, while `\\host\share`, an empty text and a path that already
  // names a drive come back unchanged.
  const bool rootedWithoutDrive =
      !clientPath.empty() && clientPath[0] == u'\\' && (clientPath.size() < 2 || clientPath[1] != u'\\');
  return rootedWithoutDrive ? u"C:" + clientPath : clientPath;
}

}  // namespace repository
