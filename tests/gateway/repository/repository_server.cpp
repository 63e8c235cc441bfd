/*
 * Serves a file repository from a local sandbox folder, answering requests to list, store, send
 * and delete files. Each handler runs inside Guarded, which holds the server's mutex and turns a
 * standard exception into a refusal. Inside it, RequestOf reads the record, FolderOf maps ROOT to
 * a local folder, and Below resolves the names that a request or an archive supplies. Zipped
 * transfers pass through a temporary archive beside that folder, built by ArchiveOf or unpacked by
 * Extract. The gates set by a test delay the answer, not the work on the files.
 */
#include "tests/gateway/repository/repository_server.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>
#include <zip.h>

#include <ctime>
#include <iomanip>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "client/core/files/exception.h"
#include "client/core/files/filter_parser.h"
#include "client/core/files/match_pattern.h"
#include "client/core/records/frec.h"
#include "platform/files/containment.h"
#include "platform/text/utf.h"

namespace qv::gateway {

namespace {

// The sum is 0x800403EA. Going through int makes it negative, -2147220502, before it is widened; a
// direct cast to long long would give 2147746794 instead.
constexpr long long kRefused = static_cast<long long>(static_cast<int>(0x80040000u + 1002));

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Sets access and modification time alike, in whole seconds. With AT_SYMLINK_NOFOLLOW a link takes
// the time itself, not the file it points to.
void SetTime(const std::filesystem::path& path, std::time_t seconds) {
  const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// lstat describes a link itself, in step with SetTime. A path that cannot be examined gives 0, the
// epoch.
std::time_t TimeOf(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_mtime : 0;
}

// Returns the record already read, so the handlers can call Get straight away. A request without a
// call or a record throws, which Guarded answers as a refusal.
CFrec RequestOf(const GatewayRequest& request) {
  if (!request.call) throw std::invalid_argument("no call");
  CFrec record{CBstr(request.call->TextInput(0))};
  if (record.ReadRecord() != 1) throw std::invalid_argument("no record");
  return record;
}

// A name from the request, below the folder; the folders it needs made.
std::filesystem::path Below(const std::filesystem::path& folder, std::u16string_view name) {
  // An empty name is refused because it would mean the folder itself. Only the parent folders are
  // made below, so a caller that wants the name itself as a folder has to create it.
  std::string joined;
  if (name.empty() || sys::JoinBelow(folder.string(), name, joined) != sys::PathRefusal::kNone) {
    throw std::invalid_argument("a name outside the folder");
  }
  const std::filesystem::path path(joined);
  std::filesystem::create_directories(path.parent_path());
  return path;
}

// The plain names a server filter selects ("<.\\name>" items, each a file
// or a folder with all it holds); none when an item is a pattern or the
// whole folder, which select everything here.
std::vector<std::u16string> NamesOf(const std::u16string& filter) {
  // "<.\img><a.txt>" gives "img" and "a.txt". "<.\img><*.txt>" gives an empty list, as does a text
  // without brackets, and Selected takes an empty list as everything.
  std::vector<std::u16string> names;
  for (std::size_t open = filter.find(u'<'); open != std::u16string::npos; open = filter.find(u'<', open + 1)) {
    const std::size_t close = filter.find(u'>', open);
    // An item without its closing bracket ends the scan; the names found before it still count.
    if (close == std::u16string::npos) break;
    std::u16string item = filter.substr(open + 1, close - open - 1);
    if (item.rfind(u".\\", 0) == 0) item = item.substr(2);
    if (item.empty() || item == u"." || item.find_first_of(u"*?") != std::u16string::npos) return {};
    names.push_back(std::move(item));
  }
  return names;
}

// The separator added to the name keeps "img" from selecting "img2\a.png", while "img" and
// "img\a.png" match. Case matters.
bool Selected(const std::vector<std::u16string>& names, const std::u16string& entry) {
  if (names.empty()) return true;
  for (const std::u16string& name : names) {
    if (entry == name || entry.rfind(name + u'\\', 0) == 0) return true;
  }
  return false;
}

// A name of stars and dots only ("*", "*.*") selects every name, as the
// server's walk takes it; any other name is matched as a pattern.
bool NameSelects(const NAuxiliary::CFileExploreFilter& filter, const std::u16string& name) {
  // The second test asks for at least one star, so "." alone is still matched as a pattern. Under
  // "*.*" a name without a dot, such as "readme", is selected too, unless it is excluded.
  const std::u16string& pattern = filter.GetName();
  if (pattern.find_first_not_of(u"*.") == std::u16string::npos && pattern.find(u'*') != std::u16string::npos) {
    return !filter.IsExcluded(name);
  }
  return NAuxiliary::MatchPattern(pattern, name) && !filter.IsExcluded(name);
}

// Removes what a delete filter selects below the folder, reading the text
// as the server reads it: items separated by ',' outside brackets, each
// with its options ("-r": in every sub-folder too), a folder below the
// folder, a name or pattern ('*', '?') and names left out ("-x"). A
// selected folder goes with all it holds; an empty name selects all.
void RemoveSelected(const std::filesystem::path& folder, const std::u16string& text) {
  // Paths are collected first and removed once the whole text is parsed. A filter that fails
  // halfway therefore removes nothing, and no iterator walks a tree that is changing under it.
  std::vector<std::filesystem::path> selected;
  try {
    std::size_t position = 0;
    do {
      NAuxiliary::CFileExploreFilter filter;
      position = NAuxiliary::CFilterParser::ParseFilter(text, position, filter);
      std::u16string below = filter.GetPath();
      if (below.rfind(u".\\", 0) == 0) below.erase(0, 2);
      while (!below.empty() && below.back() == u'\\') below.pop_back();
      const std::filesystem::path base = below.empty() ? folder : Below(folder, below);
      // In a do loop, continue goes to the while test, so an item whose folder does not exist is
      // passed over and the next one is read.
      if (!std::filesystem::is_directory(base)) continue;
      const bool all = filter.GetName().empty();
      const auto take = [&](const std::filesystem::directory_entry& entry) {
        const std::u16string name = text::Utf8ToUtf16(entry.path().filename().string());
        if (all || NameSelects(filter, name)) selected.push_back(entry.path());
      };
      // An item without a name walks the sub-folders even when "-r" is not given.
      if (all || (filter.GetFlags() & NAuxiliary::kFilterRecursive) != 0) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(base)) take(entry);
      } else {
        for (const auto& entry : std::filesystem::directory_iterator(base)) take(entry);
      }
    } while (position < text.size());
  } catch (const exception_t&) {
    // Turned into a standard exception, the kind that Guarded answers as a refusal.
    throw std::invalid_argument("not a filter");
  }
  // The list can hold a folder and also files inside it. remove_all treats a path that is already
  // gone as nothing to do, so the overlap does no harm.
  for (const std::filesystem::path& path : selected) std::filesystem::remove_all(path);
}

std::u16string Decimal(long long value) { return text::Utf8ToUtf16(std::to_string(value)); }

// The mutex is held for the whole body, file work included, so requests are served one at a time.
// It is not recursive: a body must not call anything that locks it again, such as HoldDownloadsAt.
// Files changed before an exception stay changed.
template <class Fn>
Reply Guarded(std::mutex& lock, Fn body) {
  try {
    const std::lock_guard guard(lock);
    return body();
  } catch (const std::exception&) {
    return Answer::Error(kRefused, u"The repository request is refused.");
  }
}

void Extract(const std::string& archive, const std::filesystem::path& folder) {
  // For a folder "repo" this is "repo.upload.zip" next to it, so the archive does not land among
  // the files being unpacked.
  const std::filesystem::path temporary = folder.parent_path() / (folder.filename().string() + ".upload.zip");
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before unzOpen64 reads it.
  std::ofstream(temporary, std::ios::binary) << archive;
  unzFile file = unzOpen64(temporary.c_str());
  if (!file) throw std::invalid_argument("not an archive");
  try {
    for (int step = unzGoToFirstFile(file); step == UNZ_OK; step = unzGoToNextFile(file)) {
      char name[1024];
      unz_file_info64 info;
      unzGetCurrentFileInfo64(file, &info, name, sizeof name, nullptr, 0, nullptr, 0);
      std::string entry(name);
      // A trailing '/' marks a folder entry. It is cut off for Below, which makes just the
      // parents, and the folder itself is then created here, so empty folders survive too.
      if (!entry.empty() && entry.back() == '/') {
        std::filesystem::create_directories(Below(folder, text::Utf8ToUtf16(entry.substr(0, entry.size() - 1))));
        continue;
      }
      // An entry name that would leave the folder throws here and ends the unpacking; entries
      // written earlier remain.
      const std::filesystem::path target = Below(folder, text::Utf8ToUtf16(entry));
      unzOpenCurrentFile(file);
      std::ofstream out(target, std::ios::binary | std::ios::trunc);
      char buffer[65536];
      for (int got = unzReadCurrentFile(file, buffer, sizeof buffer); got > 0;
           got = unzReadCurrentFile(file, buffer, sizeof buffer)) {
        out.write(buffer, got);
      }
      // Closed before the time is set, because flushing the last bytes afterwards would change the
      // modification time again.
      out.close();
      unzCloseCurrentFile(file);
      std::tm parts{};
      // minizip gives the full year while std::tm counts from 1900, so 2024 becomes 124. The month
      // counts from 0 in both.
      parts.tm_year = static_cast<int>(info.tmu_date.tm_year) - 1900;
      parts.tm_mon = static_cast<int>(info.tmu_date.tm_mon);
      parts.tm_mday = static_cast<int>(info.tmu_date.tm_mday);
      parts.tm_hour = static_cast<int>(info.tmu_date.tm_hour);
      parts.tm_min = static_cast<int>(info.tmu_date.tm_min);
      parts.tm_sec = static_cast<int>(info.tmu_date.tm_sec);
      // Reads the fields as UTC, matching gmtime_r in ArchiveOf, so a time comes through a zipped
      // round trip whatever the local zone. Zip times have two-second steps, so an odd second is
      // not kept.
      SetTime(target, ::timegm(&parts));
    }
  } catch (...) {
    // The archive is closed and its file removed before the exception travels on to Guarded.
    unzClose(file);
    std::filesystem::remove(temporary);
    throw;
  }
  unzClose(file);
  std::filesystem::remove(temporary);
}

std::string ArchiveOf(const std::filesystem::path& folder, const std::vector<std::u16string>& names) {
  const std::filesystem::path temporary = folder.parent_path() / (folder.filename().string() + ".download.zip");
  zipFile file = zipOpen64(temporary.c_str(), APPEND_STATUS_CREATE);
  for (const std::u16string& name : names) {
    const std::filesystem::path source = Below(folder, name);
    std::string entry = text::Utf16ToUtf8(name);
    // Zip entries separate folders with '/', so "sub\a.txt" is stored as "sub/a.txt".
    for (char& c : entry) c = c == '\\' ? '/' : c;
    const std::time_t time = TimeOf(source);
    std::tm parts{};
    ::gmtime_r(&time, &parts);
    zip_fileinfo info{};
    info.tmz_date = {static_cast<uInt>(parts.tm_sec), static_cast<uInt>(parts.tm_min),
                     static_cast<uInt>(parts.tm_hour), static_cast<uInt>(parts.tm_mday),
                     static_cast<uInt>(parts.tm_mon), static_cast<uInt>(parts.tm_year + 1900)};
    const std::string data = ReadAll(source);
    zipOpenNewFileInZip(file, entry.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                        Z_DEFAULT_COMPRESSION);
    zipWriteInFileInZip(file, data.data(), static_cast<unsigned>(data.size()));
    zipCloseFileInZip(file);
  }
  zipClose(file, nullptr);
  // Read after zipClose, which writes the central directory; before that the archive is
  // incomplete.
  std::string bytes = ReadAll(temporary);
  std::filesystem::remove(temporary);
  return bytes;
}

}  // namespace

RepositoryServer::RepositoryServer(Gateway& gateway, std::filesystem::path sandbox, std::u16string serverFolder)
    : sandbox_(std::move(sandbox)), serverFolder_(std::move(serverFolder)) {
  gateway.Handle(u"ListRepositoryFiles", [this](const GatewayRequest& r) { return List(r); });
  gateway.Handle(u"UploadRepositoryFiles", [this](const GatewayRequest& r) { return Upload(r); });
  gateway.Handle(u"DownloadRepositoryFiles", [this](const GatewayRequest& r) { return Download(r); });
  gateway.Handle(u"DeleteRepositoryFiles", [this](const GatewayRequest& r) { return Delete(r); });
}

// With the server folder "\\srv\repo", the root "\\srv\repo\a\b" leaves "\a\b" and gives a/b in
// the sandbox. "\\srv\repo2" has the same prefix but leaves "2", which does not start with a
// backslash, and is refused.
std::filesystem::path RepositoryServer::FolderOf(const std::u16string& root) const {
  std::u16string_view rest(root);
  if (rest.substr(0, serverFolder_.size()) != serverFolder_) throw std::invalid_argument("not the server folder");
  rest.remove_prefix(serverFolder_.size());
  if (!rest.empty() && rest.front() != u'\\') throw std::invalid_argument("not the server folder");
  while (!rest.empty() && rest.front() == u'\\') rest.remove_prefix(1);
  std::filesystem::create_directories(sandbox_);
  // The server folder itself is answered here, since Below refuses an empty name.
  if (rest.empty()) return sandbox_;
  const std::filesystem::path folder = Below(sandbox_, rest);
  std::filesystem::create_directories(folder);
  return folder;
}

// An empty name ends the holding, as Download adds a gate only when the name is not empty; uploads
// work the same way.
void RepositoryServer::HoldDownloadsAt(std::string gate) {
  const std::lock_guard guard(lock_);
  downloadGate_ = std::move(gate);
}

void RepositoryServer::HoldUploadsAt(std::string gate) {
  const std::lock_guard guard(lock_);
  uploadGate_ = std::move(gate);
}

Reply RepositoryServer::List(const GatewayRequest& request) {
  return Guarded(lock_, [&]() -> Reply {
    const CFrec asked = RequestOf(request);
    const std::filesystem::path folder = FolderOf(asked.Get(u"ROOT").Str());
    const std::vector<std::u16string> names = NamesOf(asked.Get(u"FILTER_SERVER").Str());
    CFrec records;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
      // is_regular_file looks through a link at its target, so the is_symlink test is what leaves
      // links out. Folders are skipped as well, which is why IS_DIR is "N" throughout.
      if (!entry.is_regular_file(/*no link followed*/) || entry.is_symlink()) continue;
      std::u16string name = text::Utf8ToUtf16(std::filesystem::relative(entry.path(), folder).string());
      // Done before the selection, because Selected compares names separated by backslashes, the
      // form the answer carries too.
      for (char16_t& c : name) c = c == u'/' ? u'\\' : c;
      if (!Selected(names, name)) continue;
      records.Add(u"NAME", name);
      records.Add(u"SIZE", Decimal(static_cast<long long>(entry.file_size())));
      records.Add(u"TIME", Decimal(TimeOf(entry.path())));
      records.Add(u"IS_DIR", u"N");
      records.EndRecord();
    }
    return Answer().Text(records.GetText().View());
  });
}

Reply RepositoryServer::Upload(const GatewayRequest& request) {
  return Guarded(lock_, [&]() -> Reply {
    const CFrec record = RequestOf(request);
    const std::filesystem::path folder = FolderOf(record.Get(u"ROOT").Str());
    if (record.Get(u"IS_ZIP").Str() == u"Y") {
      Extract(request.fileData, folder);
    } else {
      const std::filesystem::path target = Below(folder, record.Get(u"NAME").View());
      std::ofstream(target, std::ios::binary | std::ios::trunc) << request.fileData;
      std::tm parts{};
      std::istringstream time(text::Utf16ToUtf8(record.Get(u"TIME").Str()));
      time >> std::get_time(&parts, "%Y-%m-%d %H:%M:%S");
      // -1 lets mktime decide whether summer time applies, as TIME is taken as local time, for
      // example "2024-05-01 12:30:00". A TIME that does not parse leaves the file with the time it
      // was written.
      parts.tm_isdst = -1;
      if (!time.fail()) SetTime(target, std::mktime(&parts));
    }
    if (uploadGate_.empty()) return Answer().Text(u"ok");
    Exchange exchange = Answer().Text(u"ok").ToExchange();
    // The wait happens while the answer is being sent, after the lock is released, so a held
    // upload does not block other requests.
    exchange.GateAt(1, uploadGate_);
    return Reply(exchange);
  });
}

Reply RepositoryServer::Download(const GatewayRequest& request) {
  return Guarded(lock_, [&]() -> Reply {
    const CFrec record = RequestOf(request);
    const std::filesystem::path folder = FolderOf(record.Get(u"ROOT").Str());
    std::vector<std::u16string> names;
    // FILES is itself a record text inside a field, with one record per file, so it gets its own
    // CFrec and is read to its end.
    CFrec files(record.Get(u"FILES"));
    while (files.ReadRecord() == 1) names.push_back(files.Get(u"NAME").Str());
    std::string bytes;
    if (record.Get(u"IS_ZIP").Str() == u"Y") {
      bytes = ArchiveOf(folder, names);
    } else {
      // Without a zip the file part is the bare bytes of a file, which cannot carry names or tell
      // two files apart.
      if (names.size() != 1) throw std::invalid_argument("one file only");
      bytes = ReadAll(Below(folder, names.front()));
    }
    Exchange exchange = Answer().Text(u"ok").ToExchange();
    exchange.file = FilePart::Bytes(std::move(bytes));
    if (!downloadGate_.empty()) exchange.GateAt(1, downloadGate_);
    return Reply(exchange);
  });
}

Reply RepositoryServer::Delete(const GatewayRequest& request) {
  return Guarded(lock_, [&]() -> Reply {
    const CFrec record = RequestOf(request);
    const std::filesystem::path folder = FolderOf(record.Get(u"ROOT").Str());
    // Takes entries below ROOT and not ROOT itself, so the folder is still there, empty, after "-r
    // *.*".
    RemoveSelected(folder, record.Get(u"FILTER").Str());
    return Answer().Text(u"ok");
  });
}

}  // namespace qv::gateway
