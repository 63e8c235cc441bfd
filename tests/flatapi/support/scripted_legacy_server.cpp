/*
 * Moves a script between two programs as a text file and answers calls from it. SaveScript and
 * LoadScript pass texts through Hex and Unhex, so a file of words split by blanks can carry
 * spaces, newlines and empty texts. A member gathers its inputs with In and ends in Reply, which
 * notes the call, picks the answer and writes the outputs. Reply and QueryInterface both run
 * before_call first, so a script loaded there already counts for the call at hand.
 */
#include "tests/flatapi/support/scripted_legacy_server.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/automation/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/errors/errorinfo.h"
#include "platform/text/utf.h"

namespace qv::testing {

// Two digits per byte: "Az" becomes x417a. The loop takes unsigned char because a negative char
// would index before the table.
std::string Hex(const std::string& text) {
  static const char digits[] = "0123456789abcdef";
  std::string hex = "x";  // never empty, so a stream reads it as a word
  for (unsigned char c : text) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

std::string Unhex(const std::string& hex) {
  std::string text;
  // Starts past the x: in x417a the pairs at 1 and 3 give "Az", and x alone gives an empty text.
  for (std::size_t i = 1; i + 1 < hex.size(); i += 2) {
    text += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return text;
}

void SaveScript(const LegacyScript& script, const std::string& path, int generation) {
  std::ostringstream out;
  out << generation << ' ' << script.link55 << ' ' << script.link60 << '\n';
  for (const auto& [member, queue] : script.answers) {
    for (const LegacyAnswer& answer : queue) {
      // Each list is preceded by its length: Ping with result 0, number 5 and text "A" gives "Ping
      // 0 0 x 1 5 1 x41".
      out << member << ' ' << answer.ret << ' ' << answer.hr << ' ' << Hex(answer.error) << ' '
          << answer.numbers.size();
      for (LONG number : answer.numbers) out << ' ' << number;
      out << ' ' << answer.texts.size();
      for (const std::string& text : answer.texts) out << ' ' << Hex(text);
      out << '\n';
    }
  }
  // Written aside and renamed, so the program never reads half a script.
  const std::string aside = path + ".new";
  std::ofstream(aside, std::ios::trunc) << out.str();
  std::rename(aside.c_str(), path.c_str());
}

bool LoadScript(const std::string& path, LegacyScript& script, int& generation) {
  std::ifstream in(path);
  int found = 0;
  bool link55 = true, link60 = true;
  // The caller's script is changed only past this line, so an unreadable or already known file
  // leaves it whole.
  if (!(in >> found >> link55 >> link60) || found == generation) return false;
  generation = found;
  script.link55 = link55;
  script.link60 = link60;
  script.answers.clear();
  std::string member;
  while (in >> member) {
    LegacyAnswer answer;
    std::string error;
    std::size_t count = 0;
    in >> answer.ret >> answer.hr >> error >> count;
    answer.error = Unhex(error);
    answer.numbers.resize(count);
    for (LONG& number : answer.numbers) in >> number;
    in >> count;
    answer.texts.resize(count);
    for (std::string& text : answer.texts) {
      std::string hex;
      in >> hex;
      text = Unhex(hex);
    }
    script.answers[member].push_back(std::move(answer));
  }
  return true;
}

HRESULT ScriptedLegacyServer::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (script_->before_call) script_->before_call(*script_);
  // Read after before_call, which may have changed the two flags.
  const bool offered = riid == IID_IUnknown || riid == IID_IRemApiLink ||
                       (riid == IID_IRemApiLink5_5 && script_->link55) ||
                       (riid == IID_IRemApiLink6_0 && script_->link60);
  if (!offered) return E_NOINTERFACE;
  *ppv = static_cast<IRemApiLink6_0*>(this);
  AddRef();
  return S_OK;
}

ULONG ScriptedLegacyServer::Release() {
  const ULONG left = --refs_;
  if (left == 0) {
    // Copied first, because deleting this may drop the last reference to the script that holds the
    // function.
    const std::function<void()> released = script_->released;
    delete this;
    if (released) released();
  }
  return left;
}

std::string ScriptedLegacyServer::Text(BSTR text) { return qv::text::Utf16ToUtf8(qv::BstrView(text)); }

ScriptedLegacyServer::Call& ScriptedLegacyServer::Call::In(BSTR text) {
  inputs_.push_back(Text(text));
  return *this;
}

ScriptedLegacyServer::Call& ScriptedLegacyServer::Call::In(LONG number) {
  inputs_.push_back(std::to_string(number));
  return *this;
}

ScriptedLegacyServer::Call& ScriptedLegacyServer::Call::In(const std::string& text) {
  inputs_.push_back(text);
  return *this;
}

HRESULT ScriptedLegacyServer::Call::Reply(LONG* ret, std::initializer_list<BSTR*> texts,
                                          std::initializer_list<LONG*> numbers) {
  LegacyScript& script = *server_.script_;
  if (script.before_call) script.before_call(script);
  std::string noted = member_ + "(";
  for (std::size_t i = 0; i < inputs_.size(); ++i) noted += (i ? "|" : "") + inputs_[i];
  script.calls.push_back(noted + ")");
  if (script.noted) script.noted(script.calls.back());
  LegacyAnswer answer;
  // Looked up only after the callbacks, since loading a script clears the map. An unknown member
  // keeps the default answer.
  auto found = script.answers.find(member_);
  if (found != script.answers.end() && !found->second.empty()) {
    answer = found->second.front();
    // The last answer stays for all later calls.
    if (found->second.size() > 1) found->second.pop_front();
  }
  // A failure leaves the result and the outputs as they were; its message travels as the thread's
  // error info.
  if (FAILED(answer.hr)) {
    CComPtr<ICreateErrorInfo> made;
    if (SUCCEEDED(CreateErrorInfo(&made))) {
      BSTR description = qv::AllocBstr(qv::text::Utf8ToUtf16(answer.error));
      made->SetDescription(description);
      SysFreeString(description);
      CComPtr<IErrorInfo> info;
      made->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info));
      SetErrorInfo(0, info.get());
    }
    return answer.hr;
  }
  std::size_t i = 0;
  for (BSTR* out : texts) {
    if (i < answer.texts.size()) {
      // Frees the caller's old text before replacing it, so an output has to hold null or a valid
      // BSTR on entry.
      SysFreeString(*out);
      *out = qv::AllocBstr(qv::text::Utf8ToUtf16(answer.texts[i]));
    }
    ++i;
  }
  i = 0;
  for (LONG* out : numbers) {
    if (i < answer.numbers.size()) *out = answer.numbers[i];
    ++i;
  }
  *ret = answer.ret;
  return S_OK;
}

}  // namespace qv::testing
