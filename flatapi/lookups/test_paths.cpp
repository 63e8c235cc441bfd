/*
 * Keeps track of where tests lie on this machine and how old their GUI files are. Test folders and
 * file ages live in two caches of ApiCaches, both keyed and filled as text, and paths are compared
 * in lower case. The virtual-user functions ask the test object for its type first and change the
 * caller's folder in place. RememberTestPath stores only into a cache that already exists, while
 * RememberGuiFileAges creates its cache itself.
 */
#include "flatapi/lookups/test_paths.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "flatapi/caches/api_caches.h"
#include "flatapi/late_binding/late_call.h"
#include "platform/files/files.h"
#include "platform/files/path_conversion.h"
#include "shared/text/dbcs.h"
#include "shared/text/format.h"
#include "shared/text/translate.h"
#include "shared/text/exception.h"

namespace qv::flatapi {
namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// A backslash is chosen only when the folder holds backslashes and no slash: "C:\T" gives a
// backslash, while "C:\T/7" and an empty text give "/".
char SeparatorOf(std::string_view folder) {
  return folder.find('\\') != std::string_view::npos && folder.find('/') == std::string_view::npos ? '\\' : '/';
}

std::string WithSeparator(std::string folder) {
  if (folder.empty() || !IsSeparator(folder.back())) folder += SeparatorOf(folder);
  return folder;
}

bool IsLoadTest(const Variant& test) {
  return qv::shared::UpperCaseDBCS(GetProperty(test.AsObject(), u"Type").AsText()) == "KOLV-XP-TEST";
}

// For a test with ID 42 this is "vuser42", the name that VUserFolder adds and StripVUserFolder
// removes.
std::string VUserPart(const Variant& test) {
  return "vuser" + std::to_string(GetProperty(test.AsObject(), u"ID").AsInt());
}

std::string Lower(std::string_view text) { return qv::shared::LowerCaseDBCS(text); }

}  // namespace

void RememberTestPath(long test, std::string_view folder) {
  NameValueCache& cache = ApiCaches::Instance().testPaths;
  if (cache.Exists()) cache.Store(std::to_string(test), std::string(folder));
}

std::string CachedTestPath(long test) {
  // A test without an entry and an entry with an empty folder give the same empty answer.
  return ApiCaches::Instance().testPaths.Find(std::to_string(test)).value_or(std::string());
}

long TestIdFromCachedPath(std::string_view folder) {
  // Only case is evened out: "C:\T\7" and "C:\T\7\" count as different folders, so the text must
  // end as it did when it was stored.
  const std::string wanted = Lower(folder);
  const std::optional<std::string> name =
      ApiCaches::Instance().testPaths.FirstNameWhere([&](const std::string& value) { return Lower(value) == wanted; });
  if (!name) return -1;
  try {
    // The cache holds its names as text. RememberTestPath writes them as decimal numbers, and a
    // name that does not convert gives -1.
    return std::stol(*name);
  } catch (const std::exception&) {
    return -1;
  }
}

void VUserFolder(const Variant& test, std::string& folder) {
  if (!IsLoadTest(test)) return;
  const std::string vuser = WithSeparator(folder) + VUserPart(test);
  // The folder is assigned only after this check, so the caller's text is unchanged when the
  // exception is raised.
  if (!qv::sys::DirectoryExists(vuser)) {
    const std::string name = GetProperty(test.AsObject(), u"Name").AsText();
    const std::string format =
        "Error: <%s> test does not have associated Virtual User.\r\n" +
        qv::shared::Translate("To associate Virtual User with current test, use Pellanor\xC2\xAE Lorrimet tool.");
    throw qv::shared::Exception(qv::shared::FormatText(format, {std::string_view(name)}));
  }
  folder = vuser;
}

void StripVUserFolder(const Variant& test, std::string& folder) {
  if (!IsLoadTest(test)) return;
  // For ID 42, "C:\T\vuser42\" first loses its last separator and then the part, leaving "C:\T\"
  // with the separator that stood before the part. A folder without the part loses only its
  // closing separator.
  if (!folder.empty() && IsSeparator(folder.back())) folder.pop_back();
  const std::string part = VUserPart(test);
  const std::size_t at = folder.find(part);
  if (at != std::string::npos) folder.erase(at, part.size());
}

std::string FileAgeText(const std::string& path) {
  std::error_code error;
  // The folder may be given in the server's form (a drive, backslashes).
  const auto written = std::filesystem::last_write_time(qv::sys::ToNativePath(path), error);
  // The error_code form does not raise for a missing or unreadable file; such a file gets the age
  // "-1".
  if (error) return "-1";
  // The file clock's epoch is not fixed by the standard, so the time is converted to the system
  // clock, which counts from 1970.
  const auto system = std::chrono::file_clock::to_sys(written);
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(system.time_since_epoch()).count());
}

void RememberGuiFileAges(std::string_view folder, std::string_view names) {
  if (names.find('*') != std::string_view::npos) return;
  try {
    NameValueCache& cache = ApiCaches::Instance().guiFileAges;
    cache.Create();
    const std::string base = WithSeparator(std::string(folder));
    if (!names.empty()) {
      std::size_t start = 0;
      // The bound includes names.size() so that the last name, which has no comma after it, is
      // still taken; start then becomes size + 1 and ends the loop. "a.gui,,b.gui" gives "a.gui",
      // an empty piece that is skipped, and "b.gui".
      while (start <= names.size()) {
        const std::size_t comma = std::min(names.find(',', start), names.size());
        const std::string name(names.substr(start, comma - start));
        start = comma + 1;
        if (name.empty()) continue;
        const std::string path = base + name;
        if (!qv::sys::FileExists(qv::sys::ToNativePath(path))) continue;
        const std::string age = FileAgeText(path);
        // Find gives no value for a new path, which compares unequal to any age, so new files are
        // stored as well as changed ones.
        if (cache.Find(Lower(path)) != age) cache.Store(Lower(path), age);
      }
      return;
    }
    // Emptying first drops entries of files that have since gone, and also those of other folders.
    // With names given, the other entries stay.
    cache.Clear();
    std::error_code error;
    // A folder that cannot be opened yields no entries instead of raising, so the cache is then
    // left empty.
    for (const auto& entry : std::filesystem::directory_iterator(qv::sys::ToNativePath(folder), error)) {
      if (!entry.is_regular_file(error)) continue;
      const std::string file = entry.path().filename().string();
      if (file.size() < 4 || Lower(file.substr(file.size() - 4)) != ".gui") continue;
      // The key is built on the folder as the caller wrote it, not on the native path being
      // walked, so it matches the keys made from a list of names.
      const std::string path = base + file;
      cache.Store(Lower(path), FileAgeText(path));
    }
  } catch (const std::exception&) {
    // The ages only spare a later load; a failure costs a download.
  }
}

}  // namespace qv::flatapi
