#pragma once
// CLogRecord: the scoped trace record that a public method opens on entry
// and that closes on every way out. While tracing is on (a queue is given)
// it collects
//   METHOD, TYPE ("DBG", "ERR" once an error was added), Thread, Object,
//   StartTime, Text0.., EndTime, Clock
// and, when it closes, puts its record text on the queue if the queue's
// level admits it (errors always, ordinary records at level 2). Without a
// queue every operation returns at once.
//
// Messages pass through MaskSecrets: no password, token or cookie value
// reaches the trace.
//
// Nearly every public member opens one, and tracing is nearly always off:
// then a record is a few words on the stack, tested inline, with nothing
// allocated or called.
#include <optional>

#include "client/core/text/cbstr.h"
#include "client/core/records/frec.h"
#include "platform/automation/hresult.h"
#include "platform/automation/types.h"

class CLogMQ;

class CLogRecord {
 public:
  // name: UTF-8. The flags add Thread, StartTime/EndTime and Clock.
  CLogRecord(const char* name, bool threadFlag, bool timeFlag, bool clockFlag, const void* object, CLogMQ* queue)
      : threadFlag_(threadFlag), timeFlag_(timeFlag), clockFlag_(clockFlag), queue_(queue) {
    if (queue_ != nullptr) Open(name, object);
  }
  ~CLogRecord() {
    if (queue_ != nullptr) Close();
  }
  CLogRecord(const CLogRecord&) = delete;
  // Becomes a copy: flags, ticks, queue, level, counter and entries.
  CLogRecord& operator=(const CLogRecord& other);

  bool IsActive() const { return queue_ != nullptr; }

  // Adds "Text<n>" with the text.
  void AddMsg(const OLECHAR* text);
  // Marks the record as an error record and adds "0x<hr> : <text>".
  void AddError(HRESULT hr, const OLECHAR* text);

  // One record named methodName telling which flow an extension chose:
  // 1000 CONTINUE, 1001 BREAK_AND_RETURN, 1002 CHANGED_AND_CONTINUE.
  static void LogExtensionFlowEvent(const CBstr& extension, LONG flow, const CBstr& eventType,
                                    const CBstr& methodName);

 private:
  static constexpr int kOrdinary = 2;
  static constexpr int kError = 1;

  void Open(const char* name, const void* object);
  void Close() noexcept;
  // Present exactly while queue_ is set.
  CFrec& Entries() { return *entries_; }

  bool threadFlag_ = false;
  bool timeFlag_ = false;
  bool clockFlag_ = false;
  DWORD startTick_ = 0;
  DWORD endTick_ = 0;
  std::optional<CFrec> entries_;
  CLogMQ* queue_ = nullptr;
  int level_ = kOrdinary;
  int messageCounter_ = 0;
};
