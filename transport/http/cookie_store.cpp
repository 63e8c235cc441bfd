/*
 * Keeps cookie lines per host for requests to the server and, in per-process mode, mirrors them
 * into the process's cookie jar. Cookies come from response headers, an outside caller, a file
 * named on the command line or the jar, and all of them pass through FillLocked, which keeps one
 * line per name. GetStoredCookie is the reading side and first refreshes a host that is not yet
 * marked as having cookies. Methods whose names end in Locked expect the caller to hold the stores
 * lock.
 */
#include "transport/http/cookie_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>

#include "platform/system/process.h"
#include "platform/files/temp_files.h"
#include "platform/text/case.h"
#include "platform/text/utf.h"
#include "transport/http/cookie_jar.h"
#include "transport/http/cookie_text.h"
#include "transport/http/http_log.h"
#include "platform/locks/ranked.h"

namespace qv::transport {

namespace {

// One lock for every store of the process, as the process-wide store is
// read and written by the request threads of all server-link objects.
qv::locks::RecursiveMutex& StoresLock() {
  // Held while the jar takes its own lock, so the order is this lock first and the jar's second;
  // jar code must not call back into a store.
  static qv::locks::RecursiveMutex lock{qv::locks::Rank::kLeaf, "cookie stores"};
  return lock;
}

// Appended to a cookie, this gives it a past date, on which the jar erases the entry of that name.
constexpr char16_t kDeletionSuffix[] = u";Expires=Thu, 01-Jan-1970 00:00:00 GMT;";

}  // namespace

// With true the store exchanges cookies with the jar and may read the cookie file; with false it
// keeps to its own lines.
TCookieStore::TCookieStore(bool perProcessMode) : perProcessMode_(perProcessMode) {}

void TCookieStore::SetActiveUrl(std::u16string_view url) {
  std::lock_guard<qv::locks::RecursiveMutex> lock(StoresLock());
  HttpLog(u"[TCookieStore.SetActiveUrl] url = " + std::u16string(url));
  activeUrl_ = std::u16string(url);
  if (perProcessMode_) {
    // Uses find, so naming a URL does not create an entry for its host. Lines already held for
    // that host are copied to the jar, where browser windows can see them.
    const auto it = hosts_.find(CookieHostOf(url));
    SaveCookieStoreToProcess(activeUrl_, it == hosts_.end() ? std::vector<std::u16string>() : it->second.lines);
  }
}

std::u16string TCookieStore::ActiveUrl() const {
  std::lock_guard<qv::locks::RecursiveMutex> lock(StoresLock());
  return activeUrl_;
}

bool TCookieStore::IsCookieApplied() const {
  std::lock_guard<qv::locks::RecursiveMutex> lock(StoresLock());
  return cookieApplied_;
}

void TCookieStore::RefreshCookie() {
  std::lock_guard<qv::locks::RecursiveMutex> lock(StoresLock());
  RefreshLocked(activeUrl_);
}

void TCookieStore::RefreshLocked(std::u16string_view url) { RefreshLocked(url, CookieHostOf(url)); }

void TCookieStore::RefreshLocked(std::u16string_view url, const std::u16string& host) {
  HttpLog(u"[TCookieStore.RefreshCookie] was called.");
  // The applied flag belongs to the whole store, so one external cookie stops the refresh for
  // every host, not just for its own.
  if (cookieApplied_ || !perProcessMode_) {
    if (HttpLogEnabled())
      HttpLog(u"[TCookieStore.RefreshCookie] was ignored. fIsCookieApplied=" + LogBool(cookieApplied_) +
              u" fIsPerProcessMode=" + LogBool(perProcessMode_));
    return;
  }
  HostCookies& cookies = hosts_[host];
  // The file takes precedence over the jar. ReadCookieFile removes it after reading, so its
  // cookies go to the host whose refresh comes first, and later refreshes find only the jar.
  const std::u16string fromFile = ParseCookies();
  if (!fromFile.empty()) {
    cookies.hasCookies = true;
    SetCookieToStoreLocked(fromFile, url);
    return;
  }
  if (!url.empty()) {
    const std::u16string local = GetCookieLocally(url);
    if (!local.empty()) {
      cookies.hasCookies = true;
      SetCookieToStoreLocked(local, url);
      return;
    }
  }
  // Neither source had anything, so the mark follows the lines already held. If there are none it
  // stays false and the next GetStoredCookie tries again.
  cookies.hasCookies = !cookies.lines.empty();
}

void TCookieStore::SetExternalCookie(std::u16string_view cookie, std::u16string_view url) {
  std::lock_guard<qv::locks::RecursiveMutex> lock(StoresLock());
  HttpLog(u"[TCookieStore.SetExternalCookie] cookie = " + MaskCookieValues(cookie));
  // From here on RefreshLocked does nothing, so neither the file nor the jar can replace what the
  // caller supplied.
  cookieApplied_ = true;
  // Marks the host as filled, so GetStoredCookie returns its lines without attempting a refresh.
  hosts_[CookieHostOf(url)].hasCookies = true;
  SetCookieToStoreLocked(cookie, url);
}

void TCookieStore::SetCookieToStore(std::u16string_view cookie, std::u16string_view url) {
  std::lock_guard<qv::locks::RecursiveMutex> lock(StoresLock());
  SetCookieToStoreLocked(cookie, url);
}

void TCookieStore::SetCookieToStoreLocked(std::u16string_view cookie, std::u16string_view url) {
  HttpLog(u"[TCookieStore.SetCookieToStore] cookie = " + MaskCookieValues(cookie));
  FillLocked(SplitCookieParts(cookie), url);
}

void TCookieStore::SetCookieFromHeadersToStore(const std::vector<std::u16string>& headers, std::u16string_view url) {
  HttpLog(u"[TCookieStore.SetCookieFromHeadersToStore] was called.");
  static constexpr std::u16string_view kName = u"set-cookie:";
  std::vector<std::u16string> parts;
  for (const std::u16string& header : headers) {
    std::u16string_view line = header;
    while (!line.empty() && (line.front() == u' ' || line.front() == u'\t')) line.remove_prefix(1);
    // Only a Set-Cookie header sets cookies, not a header whose name merely
    // ends in it.
    if (line.size() < kName.size() || !text::EqualsNoCase(line.substr(0, kName.size()), kName)) continue;
    const std::u16string_view value = line.substr(kName.size());
    HttpLog(u"Header: " + MaskCookieValues(value));
    // The parts of all headers are pooled, attributes included; FillLocked drops the attributes.
    // The pooling needs no lock, as it touches only local data.
    for (std::u16string& part : SplitCookieParts(value)) parts.push_back(std::move(part));
  }
  std::lock_guard<qv::locks::RecursiveMutex> lock(StoresLock());
  FillLocked(parts, url);
}

void TCookieStore::FillStore(const std::vector<std::u16string>& parts, std::u16string_view url) {
  std::lock_guard<qv::locks::RecursiveMutex> lock(StoresLock());
  FillLocked(parts, url);
}

void TCookieStore::FillLocked(const std::vector<std::u16string>& parts, std::u16string_view url) {
  // Returns before the map is indexed, so input without parts creates no host entry.
  if (parts.empty()) return;
  HostCookies& host = hosts_[CookieHostOf(url)];
  for (const std::u16string& part : parts) {
    // Attributes are not stored, so whether a cookie is removed here depends on its value alone.
    if (IsCookieAttribute(part)) continue;
    const std::u16string_view name = CookieName(part);
    for (auto it = host.lines.begin(); it != host.lines.end(); ++it) {
      // Names are compared without case. The old line goes first, so a new value replaces it
      // instead of being sent beside it, and the new line moves to the end.
      if (text::EqualsNoCase(CookieName(*it), name)) {
        host.lines.erase(it);
        break;
      }
    }
    std::u16string pushed = part;
    // A deletion value is not stored again after the erase above. The jar gets the same text with
    // a past date, so the cookie disappears there too.
    if (IsDeletionValue(CookieValue(part))) {
      pushed += kDeletionSuffix;
    } else {
      HttpLog(u"TCookieStore.FillStore Add: " + MaskCookieValues(part));
      host.lines.push_back(part);
    }
    // One cookie per call, because the jar takes only the first part of a text as the cookie.
    if (perProcessMode_) SaveCookieToProcess(url, pushed);
  }
}

std::u16string TCookieStore::GetStoredCookie(std::u16string_view url) {
  std::lock_guard<qv::locks::RecursiveMutex> lock(StoresLock());
  const std::u16string host = CookieHostOf(url);
  const auto it = hosts_.find(host);
  // FillLocked does not set hasCookies, so cookies that came only from headers still lead to one
  // refresh at the next read. In per-process mode that refresh merges file or jar cookies over
  // them by name.
  if (it == hosts_.end() || !it->second.hasCookies) {
    HttpLog(u"[TCookieStore.GetStoredCookie] -> RefreshCookie");
    RefreshLocked(url, host);
  }
  const std::u16string text = HostCookieTextLocked(host);
  // Every request asks: the line is made only for a log that writes.
  if (HttpLogEnabled()) HttpLog(u"[TCookieStore.GetStoredCookie] cookie = " + MaskCookieValues(text));
  return text;
}

std::u16string TCookieStore::CookieText(std::u16string_view url) const {
  std::lock_guard<qv::locks::RecursiveMutex> lock(StoresLock());
  // Unlike GetStoredCookie this never refreshes, so it neither consumes the cookie file nor reads
  // the jar.
  return HostCookieTextLocked(CookieHostOf(url));
}

std::u16string TCookieStore::HostCookieTextLocked(const std::u16string& host) const {
  std::u16string text;
  const auto it = hosts_.find(host);
  if (it == hosts_.end()) return text;
  for (const std::u16string& line : it->second.lines) {
    // Each line ends in a semicolon, the last one too: "a=1;b=2;", whereas the jar joins as "a=1;
    // b=2".
    text += line;
    text += u';';
  }
  return text;
}

std::shared_ptr<TCookieStore> ProcessCookieStore() {
  std::lock_guard<qv::locks::RecursiveMutex> lock(StoresLock());
  // Created once in per-process mode; each caller shares the same lines, active URL and applied
  // flag.
  static const std::shared_ptr<TCookieStore> store = std::make_shared<TCookieStore>(true);
  return store;
}

std::shared_ptr<TCookieStore> NewPrivateCookieStore() {
  std::lock_guard<qv::locks::RecursiveMutex> lock(StoresLock());
  // Its cookies never reach the jar or the process-wide store.
  return std::make_shared<TCookieStore>(false);
}

void SaveCookieToProcess(std::u16string_view url, std::u16string_view cookie) {
  HttpLog(u"SaveCookieToProcess url=" + std::u16string(url) + u" cookie=" + MaskCookieValues(cookie));
  if (url.empty()) {
    HttpLog(u"SaveCookieToProcess ignored. Url is not set");
    return;
  }
  // The whole text is searched, value included, in any letter case. A match is stored as
  // HTTP-only, so InternetGetCookie, and with it GetCookieLocally, does not return it.
  if (text::ToLower(cookie).find(u"access_token") != std::u16string::npos) {
    const DWORD answer = InternetSetCookieEx(url, cookie, kCookieFlagHttpOnly);
    HttpLog(answer == 1 ? u"InternetSetCookieEx successed" : u"InternetSetCookieEx failed");
  } else {
    HttpLog(InternetSetCookie(url, cookie) ? u"InternetSetCookie successed" : u"InternetSetCookie failed");
  }
}

void SaveCookieStoreToProcess(std::u16string_view url, const std::vector<std::u16string>& lines) {
  HttpLog(u"SaveCookieStoreToProcess was called. url=" + std::u16string(url) +
          u" store.count=" + LogNumber(static_cast<std::int64_t>(lines.size())));
  if (url.empty()) {
    HttpLog(u"SaveCookieStoreToProcess ignored. Url is not set");
    return;
  }
  // An empty list pushes nothing; cookies already in the jar stay there.
  for (const std::u16string& line : lines) SaveCookieToProcess(url, line);
}

std::u16string GetCookieLocally(std::u16string_view url) {
  const std::optional<std::u16string> text = InternetGetCookie(url);
  // "No cookie" becomes an empty text, which RefreshLocked takes as nothing to merge.
  if (!text) {
    if (HttpLogEnabled())
      HttpLog(u"GetCookieLocally: cannot get cookie locally for URL: " + std::u16string(url) + u". LastError = 259");
    return {};
  }
  return *text;
}

std::u16string SdrFileName(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    // The first argument that contains "SDR" in any case decides; later ones are not looked at,
    // even if its name is refused. For example "-sdr=abc" gives "abc.SDR"; without an equals sign
    // the whole argument is the name.
    if (text::ToUpper(argument).find("SDR") == std::string::npos) continue;
    const std::size_t equals = argument.find('=');
    const std::string name = equals == std::string::npos ? argument : argument.substr(equals + 1);
    // Only a single path component is accepted, so the file joined to the temporary folder cannot
    // lie outside it.
    if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
        name == "." || name == "..") {
      return {};
    }
    return text::Utf8ToUtf16(name + ".SDR");
  }
  return {};
}

std::optional<std::u16string> ReadCookieFile(const std::string& path) {
  // The file lies in the temporary folder, where every user may put one:
  // only a regular file of this user's own is taken (never through a link),
  // so that nobody else can hand this session their cookies.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  // Covers a missing file and, through O_NOFOLLOW, a symbolic link. O_NONBLOCK keeps the open from
  // hanging on a pipe of that name.
  if (fd < 0) return std::nullopt;
  struct stat st {};
  // The checks use the open descriptor, not the path, so they apply to the very file that is read
  // below even if the name is pointed elsewhere meanwhile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    ::close(fd);
    HttpLog(u"GetCookieFromFile: the file is not this user's own; it is not read");
    return std::nullopt;
  }
  std::string bytes;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    // A read interrupted by a signal is repeated; end of file or another error ends the loop with
    // the bytes gathered so far.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  std::error_code error;
  // The cookies are handed over once: after reading, the file is removed. A failed removal is
  // ignored and the text is still returned.
  std::filesystem::remove(path, error);
  std::string joined;
  std::istringstream in(bytes);
  std::string line;
  while (std::getline(in, line)) {
    // Line ends are dropped and nothing is put in their place, so the lines "a=1;" and "b=2"
    // become "a=1;b=2".
    if (!line.empty() && line.back() == '\r') line.pop_back();
    joined += line;
  }
  return text::Utf8ToUtf16(joined);
}

std::u16string ParseCookies() {
  HttpLog(u"[ParseCookies]");
  const std::u16string name = SdrFileName(sys::CommandLineArguments());
  if (HttpLogEnabled()) HttpLog(u"SDRFileName: " + name);
  if (name.empty()) return {};
  const std::string folder = sys::TempFolder();
  HttpLog(u"TempDirectory: " + text::Utf8ToUtf16(folder));
  const std::filesystem::path path = std::filesystem::path(folder) / text::Utf16ToUtf8(name);
  // A missing file and a refused one both give an empty text, on which RefreshLocked goes on to
  // the jar.
  return ReadCookieFile(path.string()).value_or(std::u16string());
}

}  // namespace qv::transport
