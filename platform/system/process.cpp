#include "platform/system/process.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>

#include <fstream>
#include <iterator>
#include <mutex>

#include "platform/text/utf.h"

namespace {

// The id is asked for on every server call (request logs, thread log names)
// and each ask is a system call: it is kept, and forgotten in a forked child.
std::atomic<pid_t> g_process_id{0};

void ForgetProcessId() { g_process_id.store(0, std::memory_order_relaxed); }

}  // namespace

DWORD GetCurrentProcessId() {
  static const bool watched = ::pthread_atfork(nullptr, nullptr, &ForgetProcessId) == 0;
  pid_t id = g_process_id.load(std::memory_order_relaxed);
  if (id == 0) {
    id = ::getpid();
    if (watched) g_process_id.store(id, std::memory_order_relaxed);
  }
  return static_cast<DWORD>(id);
}

namespace qv::sys {
namespace {

std::vector<std::string> ReadArguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < raw.size()) {
    std::size_t end = raw.find('\0', start);
    if (end == std::string::npos) end = raw.size();
    args.emplace_back(raw, start, end - start);
    start = end + 1;
  }
  return args;
}

struct CommandLine {
  std::vector<std::string> args;
  std::string narrow;
  std::u16string wide;
};

const CommandLine& TheCommandLine() {
  static const CommandLine* line = [] {
    auto* l = new CommandLine;  // the returned buffers live as long as the process
    l->args = ReadArguments();
    l->narrow = JoinCommandLine(l->args);
    l->wide = qv::text::Utf8ToUtf16(l->narrow);
    return l;
  }();
  return *line;
}

}  // namespace

const std::vector<std::string>& CommandLineArguments() { return TheCommandLine().args; }

std::string QuoteCommandLineArgument(std::string_view argument) {
  if (!argument.empty() && argument.find_first_of(" \t\"") == std::string_view::npos) {
    return std::string(argument);
  }
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      // Backslashes before a quote are doubled, and the quote escaped.
      out.append(backslashes * 2 + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out += c;
  }
  // Backslashes before the closing quote are doubled too.
  out.append(backslashes * 2, '\\');
  out += '"';
  return out;
}

std::string JoinCommandLine(const std::vector<std::string>& arguments) {
  std::string out;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i != 0) out += ' ';
    out += QuoteCommandLineArgument(arguments[i]);
  }
  return out;
}

}  // namespace qv::sys

LPWSTR GetCommandLineW() { return const_cast<LPWSTR>(qv::sys::TheCommandLine().wide.c_str()); }

char* GetCommandLineA() { return const_cast<char*>(qv::sys::TheCommandLine().narrow.c_str()); }
