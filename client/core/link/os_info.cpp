/*
 * Asks uname for the running system and packs the result into a three-field record, with each
 * value cut to a fixed length.
 */
#include "client/core/link/os_info.h"

#include <sys/utsname.h>

#include <cerrno>

#include "client/core/records/frec.h"
#include "client/core/errors/global_errors.h"
#include "client/core/factories/table_names.h"
#include "platform/system/last_error.h"
#include "platform/text/utf.h"

namespace {

constexpr std::size_t kValueLimit = 70;

// Shorter texts come back whole; one of 75 units loses its last 5.
std::u16string Cut(const std::u16string& text) { return text.substr(0, kValueLimit); }

}  // namespace

bool QueryOsVersion(OsVersionInfo& info) {
  struct utsname system {};
  if (::uname(&system) != 0) {
    // errno is read straight after the failed call, before another library call can change it.
    qv::sys::SetLastErrorFromErrno(errno);
    return false;
  }
  // For example, "Linux" and "6.1.0" give "Linux 6.1.0".
  info.name = qv::text::Utf8ToUtf16(std::string(system.sysname) + " " + system.release);
  info.servicePack.clear();
  info.build = u"Build " + qv::text::Utf8ToUtf16(system.version);
  return true;
}

CBstr OsInfoRecordText(const OsVersionInfo& info) {
  CFrec record;
  record.Add(RUN_OS_NAME, Cut(info.name));
  record.Add(RUN_OS_SP, Cut(info.servicePack));
  record.Add(RUN_OS_BUILD, Cut(info.build));
  return record.WriteText();
}

HRESULT GetOsInfoRecord(CBstr& record) {
  OsVersionInfo info;
  if (!QueryOsVersion(info)) return Global::MakeFormatError(u"GetOsInfoRecord: ", 0);
  record = OsInfoRecordText(info);
  return S_OK;
}
