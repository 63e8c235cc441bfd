/*
 * Turns command line parameters into "name=value" entries. The process's own parameters are split
 * as byte text, and the wide list is converted from that result. The two accessor functions each
 * build their list once and return a reference that stays valid while the program runs.
 */
#include "shared/text/command_line.h"

#include "platform/system/process.h"
#include "platform/text/utf.h"

namespace qv::shared {

void ParseSwitches(const std::vector<std::string>& parameters, std::vector<std::string>& list) {
  list.clear();
  bool value_open = false;
  for (const std::string& p : parameters) {
    // The parameters -a 1 2 -b give "a=1" and "b=". A value that itself begins with "-" becomes a
    // switch, so -n -5 gives "n=" and "5=", while a lone "-" can be a value.
    if (p.size() > 1 && p[0] == '-') {
      list.push_back(p.substr(1) + "=");
      value_open = true;
    } else if (value_open) {
      list.back() += p;
      value_open = false;
    }
  }
}

void ParseCommandLineSwitches(std::vector<std::string>& list) {
  const std::vector<std::string>& all = qv::sys::CommandLineArguments();
  // Leaves out the program itself; the test for an empty list keeps begin() + 1 within range.
  const std::vector<std::string> parameters(all.empty() ? all.end() : all.begin() + 1, all.end());
  ParseSwitches(parameters, list);
}

void ParseCommandLineSwitches(std::vector<std::u16string>& list) {
  std::vector<std::string> bytes;
  ParseCommandLineSwitches(bytes);
  list.clear();
  for (const std::string& entry : bytes) list.push_back(qv::text::Utf8ToUtf16(entry));
}

const std::vector<std::string>& CommandLineSwitches() {
  static const std::vector<std::string> switches = [] {
    std::vector<std::string> list;
    ParseCommandLineSwitches(list);
    return list;
  }();
  return switches;
}

const std::vector<std::u16string>& CommandLineSwitchesW() {
  static const std::vector<std::u16string> switches = [] {
    std::vector<std::u16string> list;
    ParseCommandLineSwitches(list);
    return list;
  }();
  return switches;
}

}  // namespace qv::shared
