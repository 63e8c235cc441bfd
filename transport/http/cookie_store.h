#pragma once
// The cookies of the server's gateway session: collected from answers,
// sent back with every request, accepted from the caller, and, for the
// process-wide store, shared with the process's browser-side cookie jar and
// read once from a cookie file that a launching program may leave.
//
// Cookies are kept per server host: a store never sends the cookies that
// one server set to another server.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::transport {

class TCookieStore {
 public:
  explicit TCookieStore(bool perProcessMode);

  bool IsPerProcessMode() const { return perProcessMode_; }

  // The URL whose cookies are pushed to and refreshed from the jar.
  void SetActiveUrl(std::u16string_view url);
  std::u16string ActiveUrl() const;
  // Fills the store for the active URL from the cookie file or the jar;
  // only the process-wide store does, and only until a cookie was applied
  // from outside.
  void RefreshCookie();
  // A cookie text handed in by the caller for its server.
  void SetExternalCookie(std::u16string_view cookie, std::u16string_view url);
  void SetCookieToStore(std::u16string_view cookie, std::u16string_view url);
  // The Set-Cookie lines of an answer from the server of `url`.
  void SetCookieFromHeadersToStore(const std::vector<std::u16string>& headers, std::u16string_view url);
  // Parts "name=value" in order; attributes are skipped, a later part
  // replaces a stored cookie of the same name (letter case ignored), and an
  // empty value deletes it.
  void FillStore(const std::vector<std::u16string>& parts, std::u16string_view url);
  // The Cookie text for a request to `url` ("A=xyz;B=uvw;").
  std::u16string GetStoredCookie(std::u16string_view url);
  // Each stored cookie of the URL's host followed by ";".
  std::u16string CookieText(std::u16string_view url) const;

  bool IsCookieApplied() const;

 private:
  struct HostCookies {
    std::vector<std::u16string> lines;
    bool hasCookies = false;
  };

  void RefreshLocked(std::u16string_view url);
  // With the URL's host already worked out (CookieHostOf): every request
  // asks, and the host need not be parsed out of the URL three times.
  void RefreshLocked(std::u16string_view url, const std::u16string& host);
  std::u16string HostCookieTextLocked(const std::u16string& host) const;
  void FillLocked(const std::vector<std::u16string>& parts, std::u16string_view url);
  void SetCookieToStoreLocked(std::u16string_view cookie, std::u16string_view url);

  const bool perProcessMode_;
  bool cookieApplied_ = false;
  std::u16string activeUrl_;
  std::map<std::u16string, HostCookies> hosts_;
};

// The store every server-link object of the process starts with.
std::shared_ptr<TCookieStore> ProcessCookieStore();
// A new store of its own for one server-link object.
std::shared_ptr<TCookieStore> NewPrivateCookieStore();

// Pushes one cookie (or its deletion text) to the jar for the URL; cookies
// whose text names "access_token" go in as HTTP-only.
void SaveCookieToProcess(std::u16string_view url, std::u16string_view cookie);
void SaveCookieStoreToProcess(std::u16string_view url, const std::vector<std::u16string>& lines);
// The jar's cookie text for the URL, empty when it has none.
std::u16string GetCookieLocally(std::u16string_view url);

// The cookie file of the command line: the first argument (program
// included) whose upper-case text contains "SDR" names it, by its text
// after the first "=" (the whole argument without one) followed by ".SDR".
// Only a plain file name is taken: a name with a folder in it names none.
std::u16string SdrFileName(const std::vector<std::string>& arguments);
// The text of a cookie file (its lines joined), which is deleted once
// read; nothing when it is missing, is no regular file, is a symbolic link
// or belongs to another user (who could otherwise inject cookies).
std::optional<std::u16string> ReadCookieFile(const std::string& path);
// The text of the cookie file in the temporary folder (ReadCookieFile);
// empty when there is none.
std::u16string ParseCookies();

}  // namespace qv::transport
