#include "platform/local_server/rendezvous.h"

#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/automation/hresult.h"
#include "platform/automation/winerror.h"
#include "platform/text/utf.h"

namespace qv::local_server {

std::string RendezvousFolderPath() {
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') return std::string(runtime) + "/quorvane-com";
  return "/tmp/quorvane-com-" + std::to_string(geteuid());
}

HRESULT OpenRendezvousFolder(const std::string& path) {
  // Made with the final mode at once; the checks below refuse a folder that
  // someone else placed there first (in /tmp, under another name's owner).
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
  if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0) return E_ACCESSDENIED;
  return S_OK;
}

std::string ClassSocketPath(const std::string& folder, REFCLSID clsid) {
  return folder + "/" + text::Utf16ToUtf8(qv::GuidToU16String(clsid));
}

}  // namespace qv::local_server
