#pragma once
// A diagnostic log of time-stamped lines, written as plain text or as a
// simple HTML page to a series of files in one folder; a new file starts
// after a set number of lines. Nothing is written, and no file is made,
// unless the mask is "ALL".
//
// What callers pass is kept safe on the way out: secrets are masked
// (secret_mask.h) and, in HTML mode, the text is escaped so that server
// text cannot add markup to the page.
//
// Three layouts share this class: the shared units' log (stamp to the
// second, the thread named by its id), the transport's log (stamp to the
// millisecond, the thread named by its log name or "[pid: p, tid: t]", a
// head line before the first line of each file) and the flat API's call log
// (stamp and milliseconds joined by ":", no thread, files named without the
// process id, each message line of Log between two "</B>" lines in HTML).
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/system/critical_section.h"
#include "platform/locks/ranked.h"

namespace qv::shared {

class TQvLoger {
 public:
  enum class Layout { kShared, kTransport, kCallLog };

  explicit TQvLoger(Layout layout = Layout::kShared);
  // `file_name_part` replaces the name of the module's folder at the start
  // of each file name (made safe for a file name).
  TQvLoger(Layout layout, std::string file_name_part);
  TQvLoger(const TQvLoger&) = delete;
  TQvLoger& operator=(const TQvLoger&) = delete;
  // With logging on, writes "End of logfile." and closes the file.
  ~TQvLoger();

  // Folder of the log files (server or native form); a file open in
  // another folder ends before the next line.
  void SetPath(std::string_view folder);
  void SetMaxLines(int count);
  // "ALL" in any letter case turns logging on; anything else off.
  void SetMask(std::string_view mask);
  // "TEXT" in any letter case selects text; anything else HTML.
  void SetOutputFormat(std::string_view format);

  bool Enabled() const;
  bool HtmlMode() const;
  int MaxLines() const;
  // Native path of the file being written; empty before the first line.
  std::string CurrentFileName() const;

  // One line: the prefix and the message (and, on the same line, a second
  // text). I/O failures raise Exception.
  void Log(std::string_view message);
  void Log(std::u16string_view message);
  void Log(std::u16string_view message, std::u16string_view second, bool raw = false);
  // The text alone, without the prefix.
  void LogRaw(std::u16string_view text);
  void LogBold(std::u16string_view message);
  void LogError(std::u16string_view message);
  void LogErrorBlock(std::u16string_view message);
  void LogException(std::u16string_view message, std::u16string_view exception_message);
  void LogStarted(std::u16string_view text);
  void LogStartedBlock(std::u16string_view text);
  void LogEnded(std::u16string_view text);
  void LogBoldRaw(std::u16string_view text);
  void LogSection(std::u16string_view text);

 private:
  std::string Prefix() const;
  // Caller text made safe for the file.
  std::string Clean(std::string_view text) const;
  std::string Clean(std::u16string_view text) const;
  // Writes one line (the line break added), starting a file when needed.
  void Emit(std::string_view line);
  void StartNextFile();
  // The next file's name without number and extension.
  std::string NextFileBase() const;
  void WriteRaw(std::string_view bytes);
  std::string LineEnds(int count) const;

  const Layout layout_;
  mutable qv::locks::CriticalSection lock_{qv::locks::Rank::kLog, "debug log"};
  bool enabled_ = false;
  bool html_ = true;
  int max_lines_ = 10000;
  std::string folder_;
  std::string module_folder_name_;
  std::FILE* file_ = nullptr;
  std::string file_name_;
  bool folder_changed_ = false;
  long long lines_in_file_;
};

// Names the calling thread in the transport's log lines, once: the class
// name of the thread object without a trailing "thread", "thr" or "thrd"
// and without a leading "T" before a capital, followed by the process and
// thread ids.
void SetThreadLogName(std::string_view thread_class_name);
void ClearThreadLogName();
std::string ThreadLogName();

}  // namespace qv::shared
