#include "shared/log/loger.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

#include "platform/files/files.h"
#include "platform/system/local_time.h"
#include "platform/files/path_conversion.h"
#include "platform/system/process.h"
#include "platform/system/thread.h"
#include "platform/text/case.h"
#include "platform/text/utf.h"
#include "shared/files/file_methods.h"
#include "shared/log/private_files.h"
#include "shared/log/secret_mask.h"
#include "shared/text/exception.h"

namespace qv::shared {
namespace {

// A thread's own data goes before the statics at process exit, and a log
// kept in a static still writes its last line then: the flag, which has no
// destructor, tells that the name is gone.
thread_local bool t_thread_log_name_gone = false;
struct ThreadLogNameText {
  std::string text;
  ~ThreadLogNameText() { t_thread_log_name_gone = true; }
};
thread_local ThreadLogNameText t_thread_log_name;

// The calling thread's name; empty once it is gone.
std::string_view CurrentThreadLogName() {
  return t_thread_log_name_gone ? std::string_view() : std::string_view(t_thread_log_name.text);
}

std::string Two(unsigned v) {
  char b[4];
  std::snprintf(b, sizeof b, "%02u", v % 100);
  return b;
}

std::string EscapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out.push_back(c); break;
    }
  }
  return out;
}

const std::string kDashLine(107, '-');

// The last component of the module's folder.
std::string ModuleFolderName() {
  std::string dir = GetModuleDir();
  while (!dir.empty() && dir.back() == '/') dir.pop_back();
  const std::size_t slash = dir.rfind('/');
  return slash == std::string::npos ? dir : dir.substr(slash + 1);
}

}  // namespace

TQvLoger::TQvLoger(Layout layout) : TQvLoger(layout, ModuleFolderName()) {}

TQvLoger::TQvLoger(Layout layout, std::string file_name_part)
    : layout_(layout), module_folder_name_(std::move(file_name_part)), lines_in_file_(LLONG_MAX) {}

TQvLoger::~TQvLoger() {
  qv::sys::CriticalSectionLock hold(lock_);
  if (enabled_) {
    try {
      Emit(Prefix() + "End of logfile." + LineEnds(1));
    } catch (const std::exception&) {
      // Nothing can report it any more.
    }
  }
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
}

void TQvLoger::SetPath(std::string_view folder) {
  qv::sys::CriticalSectionLock hold(lock_);
  // A file open in another folder ends with the next line, which starts a
  // file in the new one.
  if (folder_ != folder) folder_changed_ = file_ != nullptr;
  folder_ = folder;
}

void TQvLoger::SetMaxLines(int count) {
  qv::sys::CriticalSectionLock hold(lock_);
  max_lines_ = count;
}

void TQvLoger::SetMask(std::string_view mask) {
  qv::sys::CriticalSectionLock hold(lock_);
  enabled_ = qv::text::EqualsNoCase(mask, std::string_view("ALL"));
}

void TQvLoger::SetOutputFormat(std::string_view format) {
  qv::sys::CriticalSectionLock hold(lock_);
  html_ = !qv::text::EqualsNoCase(format, std::string_view("TEXT"));
}

bool TQvLoger::Enabled() const {
  qv::sys::CriticalSectionLock hold(lock_);
  return enabled_;
}

bool TQvLoger::HtmlMode() const {
  qv::sys::CriticalSectionLock hold(lock_);
  return html_;
}

int TQvLoger::MaxLines() const {
  qv::sys::CriticalSectionLock hold(lock_);
  return max_lines_;
}

std::string TQvLoger::CurrentFileName() const {
  qv::sys::CriticalSectionLock hold(lock_);
  return file_name_;
}

std::string TQvLoger::Prefix() const {
  const SYSTEMTIME t = qv::sys::LocalTime(qv::sys::SystemClock());
  std::string prefix = Two(t.wDay) + "." + Two(t.wMonth) + "." + Two(t.wYear) + "-" + Two(t.wHour) + ":" +
                       Two(t.wMinute) + ":" + Two(t.wSecond);
  if (layout_ == Layout::kCallLog) return prefix + ":" + std::to_string(t.wMilliseconds % 1000) + ">> ";
  if (layout_ == Layout::kTransport) {
    char ms[8];
    std::snprintf(ms, sizeof ms, ".%03u", static_cast<unsigned>(t.wMilliseconds % 1000));
    prefix += ms;
  }
  prefix += ">";
  if (const std::string_view name = CurrentThreadLogName(); !name.empty()) {
    prefix += name;
  } else if (layout_ == Layout::kTransport) {
    prefix += "[pid: " + std::to_string(GetCurrentProcessId()) + ", tid: " + std::to_string(GetCurrentThreadId()) +
              "]";
  } else {
    prefix += std::to_string(GetCurrentThreadId());
  }
  prefix += "> ";
  return prefix;
}

std::string TQvLoger::Clean(std::string_view text) const {
  const std::string masked = MaskSecrets(text);
  return html_ ? EscapeHtml(masked) : masked;
}

std::string TQvLoger::Clean(std::u16string_view text) const { return Clean(qv::text::Utf16ToUtf8(text)); }

std::string TQvLoger::LineEnds(int count) const {
  std::string out;
  if (html_)
    for (int i = 0; i < count; ++i) out += "<br>";
  return out;
}

std::string TQvLoger::NextFileBase() const {
  const SYSTEMTIME t = qv::sys::LocalTime(qv::sys::SystemClock());
  std::string folder = qv::sys::ToNativePath(AddTrailingBackslash(folder_));
  // The call log's names carry no process id: two files started within one
  // second are told apart by the number CreatePrivateStream adds.
  const std::string process =
      layout_ == Layout::kCallLog ? std::string() : std::to_string(GetCurrentProcessId()) + "_";
  return folder + SafeFileNamePart(module_folder_name_) + "_" + process + Two(t.wDay) + Two(t.wMonth) + "_" +
         Two(t.wHour) + Two(t.wMinute) + Two(t.wSecond);
}

void TQvLoger::WriteRaw(std::string_view bytes) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size() || std::fflush(file_) != 0)
    throw Exception("Cannot write to log file \"" + file_name_ + "\": " + std::strerror(errno));
}

void TQvLoger::StartNextFile() {
  const std::string base = NextFileBase();
  const std::size_t slash = base.rfind('/');
  if (slash != std::string::npos && slash > 0) qv::sys::CreateDirectories(base.substr(0, slash), 0700);
  // Always a new file of this user's only: a name taken (two files started
  // within one second, or a file or link planted by someone else) moves on
  // to the next number rather than writing through it.
  std::string name;
  std::FILE* next = CreatePrivateStream(base, html_ ? ".html" : ".txt", name);
  if (next == nullptr) throw Exception("Cannot create log file \"" + base + "\": " + std::strerror(errno));
  if (file_ != nullptr) {
    std::string last = "continue in next file: ";
    if (html_) {
      const std::string url = "file://" + std::string(name.empty() || name[0] != '/' ? "/" : "") + name;
      last += "<a href=\"" + EscapeHtml(url) + "\">" + EscapeHtml(name) + "</a>";
    } else {
      last += name;
    }
    last += "\r\n";
    // The old file is done with; a failure here must not stop logging.
    std::fwrite(last.data(), 1, last.size(), file_);
    std::fclose(file_);
  }
  file_ = next;
  file_name_ = name;
  folder_changed_ = false;
  lines_in_file_ = 0;
  if (layout_ == Layout::kTransport)
    WriteRaw("<head><meta http-equiv=\"content-type\" content=\"text/html; charset=UTF-8\"><head>\r\n");
  WriteRaw(Prefix() + "Start of Logfile:" + LineEnds(1) + "\r\n");
  ++lines_in_file_;
}

void TQvLoger::Emit(std::string_view line) {
  // The first line opens the first file whatever the maximum; later files
  // start only with a maximum above 64.
  if (file_ == nullptr || folder_changed_ || (max_lines_ > 64 && lines_in_file_ >= max_lines_)) StartNextFile();
  std::string bytes(line);
  bytes += "\r\n";
  WriteRaw(bytes);
  ++lines_in_file_;
}

void TQvLoger::Log(std::string_view message) {
  qv::sys::CriticalSectionLock hold(lock_);
  if (!enabled_) return;
  const bool closeBold = html_ && layout_ == Layout::kCallLog;
  if (closeBold) Emit("</B>");
  Emit(Prefix() + Clean(message) + LineEnds(1));
  if (closeBold) Emit("</B>");
}

void TQvLoger::Log(std::u16string_view message) {
  // Most logs are off: the line is converted only for one that writes.
  if (!Enabled()) return;
  Log(qv::text::Utf16ToUtf8(message));
}

void TQvLoger::Log(std::u16string_view message, std::u16string_view second, bool /*raw*/) {
  // The raw flag asks for the system code page, which is UTF-8 here too.
  qv::sys::CriticalSectionLock hold(lock_);
  if (!enabled_) return;
  // Cleaned as one line: a secret's name may end the message and the
  // secret begin the second text.
  std::u16string line(message);
  line += second;
  Emit(Prefix() + Clean(line) + LineEnds(1));
}

void TQvLoger::LogRaw(std::u16string_view text) {
  qv::sys::CriticalSectionLock hold(lock_);
  if (!enabled_) return;
  Emit(Clean(text) + LineEnds(1));
}

void TQvLoger::LogBold(std::u16string_view message) {
  qv::sys::CriticalSectionLock hold(lock_);
  if (!enabled_) return;
  if (html_) Emit("<B>");
  Emit(Prefix() + Clean(message) + LineEnds(1));
  if (html_) Emit("</B>");
}

void TQvLoger::LogError(std::u16string_view message) {
  qv::sys::CriticalSectionLock hold(lock_);
  if (!enabled_) return;
  if (!html_) {
    Emit(Prefix() + Clean(message));
    return;
  }
  Emit("<B><FONT COLOR=\"Red\">");
  Emit(Prefix() + Clean(message) + LineEnds(1));
  Emit("</B>" + LineEnds(4) + "<FONT COLOR=\"BLACK\">");
}

void TQvLoger::LogErrorBlock(std::u16string_view message) {
  qv::sys::CriticalSectionLock hold(lock_);
  if (!enabled_) return;
  LogError(message);
  if (!html_) {
    Emit(kDashLine);
    Emit("\r\n\r\n\r\n\r\n");
  }
}

void TQvLoger::LogException(std::u16string_view message, std::u16string_view exception_message) {
  qv::sys::CriticalSectionLock hold(lock_);
  if (!enabled_) return;
  if (!html_) {
    Emit(Prefix() + Clean(message));
    Emit(Prefix() + Clean(exception_message));
    Emit(kDashLine);
    Emit("");
    return;
  }
  Emit("<B><FONT COLOR=\"Red\">");
  Emit(Prefix() + Clean(message) + LineEnds(1));
  Emit(Prefix() + Clean(exception_message) + LineEnds(1));
  Emit("</B>" + LineEnds(4) + "<FONT COLOR=\"BLACK\">");
}

void TQvLoger::LogStarted(std::u16string_view text) {
  qv::sys::CriticalSectionLock hold(lock_);
  if (!enabled_) return;
  if (html_) Emit("<B>");
  Emit(Prefix() + Clean(text) + " Started:" + LineEnds(1));
  if (html_) Emit("</B>");
}

void TQvLoger::LogStartedBlock(std::u16string_view text) {
  qv::sys::CriticalSectionLock hold(lock_);
  if (!enabled_) return;
  if (html_) Emit(Prefix() + LineEnds(1));
  LogStarted(text);
}

void TQvLoger::LogEnded(std::u16string_view text) {
  qv::sys::CriticalSectionLock hold(lock_);
  if (!enabled_) return;
  if (!html_) {
    Emit(Prefix() + Clean(text) + " Ended:");
    Emit(kDashLine);
    Emit("\r\n\r\n\r\n\r\n");
    return;
  }
  Emit("<B>");
  Emit(Prefix() + Clean(text) + " Ended:" + LineEnds(1));
  Emit("</B>" + LineEnds(3));
}

void TQvLoger::LogBoldRaw(std::u16string_view text) {
  qv::sys::CriticalSectionLock hold(lock_);
  if (!enabled_) return;
  if (html_) Emit("<B>");
  Emit(Clean(text) + LineEnds(1));
  if (html_) Emit("</B>");
}

void TQvLoger::LogSection(std::u16string_view text) {
  qv::sys::CriticalSectionLock hold(lock_);
  if (!enabled_) return;
  if (!html_) {
    Emit(Clean(text));
    Emit("\r\n\r\n");
    return;
  }
  Emit("<B>");
  Emit(Clean(text) + LineEnds(1));
  Emit("</B>" + LineEnds(2));
}

void SetThreadLogName(std::string_view thread_class_name) {
  if (t_thread_log_name_gone || !t_thread_log_name.text.empty()) return;
  std::string name(thread_class_name);
  for (std::string_view ending : {std::string_view("thread"), std::string_view("thr"), std::string_view("thrd")}) {
    if (name.size() >= ending.size() &&
        qv::text::EqualsNoCase(std::string_view(name).substr(name.size() - ending.size()), ending)) {
      name.resize(name.size() - ending.size());
      break;
    }
  }
  if (name.size() >= 2 && name[0] == 'T' && name[1] >= 'A' && name[1] <= 'Z') name.erase(0, 1);
  if (name.empty()) name = std::string(thread_class_name);
  t_thread_log_name.text = name + "[pid: " + std::to_string(GetCurrentProcessId()) +
                      ", tid: " + std::to_string(GetCurrentThreadId()) + "]";
}

void ClearThreadLogName() {
  if (!t_thread_log_name_gone) t_thread_log_name.text.clear();
}

std::string ThreadLogName() { return std::string(CurrentThreadLogName()); }

}  // namespace qv::shared
