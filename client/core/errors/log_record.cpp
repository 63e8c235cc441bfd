/*
 * Builds one trace record item by item and hands its text to the queue when the record's scope
 * ends. Open and Close run only when a queue was given, and AddMsg and AddError test queue_
 * themselves, so the entries are never touched without one. An error takes the same path as a
 * message: AddError formats a line and passes it to AddMsg, which masks and numbers it.
 */
#include "client/core/errors/log_record.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "client/core/errors/log_queue.h"
#include "client/core/text/narrow_text.h"
#include "shared/log/secret_mask.h"
#include "platform/system/clock.h"
#include "platform/system/local_time.h"
#include "platform/system/thread.h"
#include "platform/text/utf.h"

namespace {

// Widens char by char, which is right only for ASCII; the callers pass formatted numbers.
CBstr AsciiText(const std::string& text) { return CBstr(std::u16string(text.begin(), text.end())); }

CBstr TimeText() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  // Fields are not zero-padded: 09:05:03 and 7 ms gives "9:5:3:7".
  return AsciiText(FormatNarrow("%d:%d:%d:%d", now.wHour, now.wMinute, now.wSecond, now.wMilliseconds));
}

}  // namespace

void CLogRecord::Open(const char* name, const void* object) {
  entries_.emplace();
  Entries().Add(u"METHOD", qv::text::Utf8ToUtf16(name ? name : ""));
  Entries().Add(u"TYPE", u"DBG");
  if (threadFlag_) Entries().Add(u"Thread", CBstr(static_cast<LONG>(GetCurrentThreadId())));
  if (object != nullptr) {
    Entries().Add(u"Object", AsciiText(FormatNarrow("[0x%lx]", static_cast<unsigned long>(
                                                                   reinterpret_cast<std::uintptr_t>(object)))));
  }
  if (timeFlag_) Entries().Add(u"StartTime", TimeText());
  if (clockFlag_) startTick_ = GetTickCount();
}

void CLogRecord::Close() noexcept {
  try {
    if (timeFlag_) Entries().Add(u"EndTime", TimeText());
    if (clockFlag_) {
      endTick_ = GetTickCount();
      // Unsigned subtraction survives a wrap of the tick count: start 0xFFFFFFF0 and end 0x10 give
      // 32.
      Entries().AddLong(u"Clock", static_cast<LONG>(endTick_ - startTick_));
    }
    // The level is asked first, so a record the queue does not admit is never turned into text.
    if (queue_->Admits(level_)) queue_->Push(level_, std::u16string(Entries().WriteText().View()));
  } catch (...) {
    // Tracing never fails the traced method.
  }
}

// queue_ and entries_ are copied together, which keeps Entries() valid whenever queue_ is set.
// Items held before are replaced without being queued, and afterwards both records close on their
// own.
CLogRecord& CLogRecord::operator=(const CLogRecord& other) {
  if (this == &other) return *this;
  threadFlag_ = other.threadFlag_;
  timeFlag_ = other.timeFlag_;
  clockFlag_ = other.clockFlag_;
  startTick_ = other.startTick_;
  endTick_ = other.endTick_;
  queue_ = other.queue_;
  level_ = other.level_;
  messageCounter_ = other.messageCounter_;
  entries_ = other.entries_;
  return *this;
}

void CLogRecord::AddMsg(const OLECHAR* text) {
  if (queue_ == nullptr) return;
  // Numbers start at 0 and have no gaps; TraceDebugLines stops at the first missing one.
  const std::string name = "Text" + std::to_string(messageCounter_++);
  Entries().Add(qv::text::Utf8ToUtf16(name), qv::shared::MaskSecrets(text ? std::u16string_view(text) : u""));
}

void CLogRecord::AddError(HRESULT hr, const OLECHAR* text) {
  if (queue_ == nullptr) return;
  if (level_ != kError) {
    level_ = kError;
    Entries().Set(u"TYPE", u"ERR");
  }
  // Going through uint32_t stops sign extension where long has 64 bits: E_FAIL gives "0x80004005 :
  // ", not "0xffffffff80004005 : ".
  std::u16string message(AsciiText(FormatNarrow("0x%lx : ", static_cast<unsigned long>(
                                                                  static_cast<std::uint32_t>(hr))))
                             .View());
  if (text != nullptr) message += text;
  AddMsg(message.c_str());
}

void CLogRecord::LogExtensionFlowEvent(const CBstr& extension, LONG flow, const CBstr& eventType,
                                       const CBstr& methodName) {
  const char16_t* word = u"UNKNOWN FLOW";
  switch (flow) {
    case 1000: word = u"CONTINUE"; break;
    case 1001: word = u"BREAK_AND_RETURN"; break;
    case 1002: word = u"CHANGED_AND_CONTINUE"; break;
    default: break;
  }
  CBstr text(u"Extension ");
  text += extension;
  text += u" Selected ";
  text += word;
  text += u" Flow in event of type ";
  text += eventType;
  const CUtf8String name(methodName);
  // The record is queued when it goes out of scope at the return.
  CLogRecord record(name.Get(), true, true, true, nullptr, g_pLogMQ);
  record.AddMsg(text.c_str());
}
