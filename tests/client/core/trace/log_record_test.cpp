/*
 * Exercises CLogRecord, which collects the fields of one traced call and hands them to a CLogMQ
 * when it goes out of scope. The queue's level decides what stays: kErrors keeps just records with
 * an error, kEverything takes both kinds, kClosed takes none. Records are therefore opened in an
 * inner block or in TracedMethod, and Drain reads the fields back only after they have closed. One
 * test goes through the global g_pLogMQ, as the method it calls takes no queue.
 */
#include "client/core/errors/log_record.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "client/core/records/frec.h"
#include "client/core/errors/log_queue.h"
#include "platform/system/fake_clock.h"

namespace {

// The records a queue holds, read back.
std::vector<CFrec> Drain(CLogMQ& queue) {
  std::u16string batch;
  // Taking a batch also removes it from the queue, so call this once per test and after the
  // records have closed.
  queue.TakeBatch(batch, 1000);
  std::vector<CFrec> records;
  CFrec reader{CBstr(batch)};
  while (reader.ReadRecord() == 1) {
    // The reader holds one record at a time and the next ReadRecord replaces it, so the fields are
    // copied out here in their order.
    CFrec one;
    for (int i = 0; i < reader.GetCount(); ++i) one.Add(reader.GetNameAt(i), reader.GetValueAt(i));
    records.push_back(one);
  }
  return records;
}

// A traced method: opens a record and fails when asked to.
void TracedMethod(CLogMQ* queue, bool fail) {
  // Its address fills the record's Object field, which is expected to begin with "[0x".
  int object = 0;
  CLogRecord record("CQvConnection::Login", true, true, true, &object, queue);
  if (fail) record.AddError(static_cast<HRESULT>(0x80040640), u"Zeph server is not connected.");
}

TEST(LogRecord, ErrorsOnlyLevelQueuesFailuresOnly) {
  CLogMQ queue(CLogMQ::kErrors);
  TracedMethod(&queue, false);
  TracedMethod(&queue, true);
  const std::vector<CFrec> records = Drain(queue);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Get(u"TYPE").View(), u"ERR");
  EXPECT_EQ(records[0].Get(u"METHOD").View(), u"CQvConnection::Login");
  EXPECT_EQ(records[0].Get(u"Text0").View(), u"0x80040640 : Zeph server is not connected.");
}

TEST(LogRecord, EverythingLevelQueuesEveryRecordInOrder) {
  // StartTime and EndTime are local times of day, so the zone is fixed to UTC to make the fake
  // clock's 4:5:6:789 come out the same on every machine.
  setenv("TZ", "UTC", 1);
  tzset();
  qv::sys::FakeClock clock;
  // The record takes no clock argument, so the fake one is installed as the system clock before
  // the record opens.
  qv::sys::ScopedSystemClock use(clock);
  CLogMQ queue(CLogMQ::kEverything);
  {
    CLogRecord record("Timed", true, true, true, nullptr, &queue);
    // 789 ms plus 25 gives the 814 in EndTime, and the same 25 is the Clock field.
    clock.Advance(std::chrono::milliseconds(25));
  }
  TracedMethod(&queue, true);
  const std::vector<CFrec> records = Drain(queue);
  ASSERT_EQ(records.size(), 2u);
  const CFrec& timed = records[0];
  EXPECT_EQ(timed.Get(u"TYPE").View(), u"DBG");
  EXPECT_EQ(timed.Get(u"Clock").View(), u"25");
  EXPECT_FALSE(timed.Exists(u"Object"));
  EXPECT_EQ(timed.Get(u"StartTime").View(), u"4:5:6:789");  // the fake clock's time of day
  EXPECT_EQ(timed.Get(u"EndTime").View(), u"4:5:6:814");
  const std::vector<std::u16string> order = {u"METHOD", u"TYPE", u"Thread", u"StartTime", u"EndTime", u"Clock"};
  ASSERT_EQ(timed.GetCount(), static_cast<int>(order.size()));
  for (int i = 0; i < timed.GetCount(); ++i) EXPECT_EQ(timed.GetNameAt(i).View(), order[static_cast<std::size_t>(i)]);
  EXPECT_EQ(records[1].Get(u"Object").View().substr(0, 3), u"[0x");
}

TEST(LogRecord, SecondErrorAddsAMessageButNoSecondType) {
  CLogMQ queue(CLogMQ::kErrors);
  {
    CLogRecord record("Twice", false, false, false, nullptr, &queue);
    // Messages and errors share one counter, so this is Text0 and the errors follow as Text1 and
    // Text2. TYPE still stands at index 1, ahead of this earlier message.
    record.AddMsg(u"before");
    record.AddError(E_FAIL, u"first");
    record.AddError(E_POINTER, nullptr);
  }
  const std::vector<CFrec> records = Drain(queue);
  ASSERT_EQ(records.size(), 1u);
  const CFrec& r = records[0];
  EXPECT_EQ(r.GetCount(), 5);  // METHOD, TYPE, Text0..Text2
  EXPECT_EQ(r.IndexOf(u"TYPE"), 1);
  EXPECT_EQ(r.Get(u"TYPE").View(), u"ERR");
  EXPECT_EQ(r.Get(u"Text0").View(), u"before");
  EXPECT_EQ(r.Get(u"Text1").View(), u"0x80004005 : first");
  EXPECT_EQ(r.Get(u"Text2").View(), u"0x80004003 : ");
}

TEST(LogRecord, WithoutQueueNothingHappens) {
  CLogRecord record("Off", true, true, true, nullptr, nullptr);
  EXPECT_FALSE(record.IsActive());
  record.AddMsg(u"ignored");
  record.AddError(E_FAIL, u"ignored");
}

TEST(LogRecord, ClosedQueueTakesNothing) {
  CLogMQ queue(CLogMQ::kEverything);
  {
    CLogRecord record("Late", false, false, false, nullptr, &queue);
    queue.Reset(CLogMQ::kClosed);  // tracing stopped while the record was open
  }
  EXPECT_EQ(queue.Length(), 0u);
}

TEST(LogRecord, MessagesHideSecrets) {
  CLogMQ queue(CLogMQ::kEverything);
  {
    CLogRecord record("Login", false, false, false, nullptr, &queue);
    // Both ways into the record, AddMsg and AddError, have to mask. The user name, and the x=1
    // behind the token, must survive.
    record.AddMsg(u"{\r\nUSER_NAME:alice,\r\nPASSWORD:\"s3cr3t pw\"\r\n}\r\n");
    record.AddError(E_FAIL, u"login failed for token=abc123&x=1");
  }
  const std::vector<CFrec> records = Drain(queue);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Get(u"Text0").View(), u"{\r\nUSER_NAME:alice,\r\nPASSWORD:\"******\"\r\n}\r\n");
  EXPECT_EQ(records[0].Get(u"Text1").View(), u"0x80004005 : login failed for token=******&x=1");
}

TEST(LogRecord, ExtensionFlowEvents) {
  CLogMQ queue(CLogMQ::kEverything);
  g_pLogMQ = &queue;
  const struct {
    LONG flow;
    std::u16string word;
  } cases[] = {{1000, u"CONTINUE"}, {1001, u"BREAK_AND_RETURN"}, {1002, u"CHANGED_AND_CONTINUE"}, {7, u"UNKNOWN FLOW"}};
  for (const auto& c : cases) {
    CLogRecord::LogExtensionFlowEvent(CBstr(u"Ext"), c.flow, CBstr(u"PRE"), CBstr(u"CSystemFields::Call"));
  }
  // Unhook the global before the ASSERT below can leave the test: the queue is a local, and
  // g_pLogMQ would go on pointing at it.
  g_pLogMQ = nullptr;
  const std::vector<CFrec> records = Drain(queue);
  ASSERT_EQ(records.size(), std::size(cases));
  for (std::size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i].Get(u"METHOD").View(), u"CSystemFields::Call");
    EXPECT_EQ(records[i].Get(u"Text0").View(),
              u"Extension Ext Selected " + cases[i].word + u" Flow in event of type PRE");
  }
}

TEST(LogRecord, AssignmentCopiesTheRecord) {
  CLogMQ queue(CLogMQ::kEverything);
  {
    CLogRecord source("Source", false, false, false, nullptr, &queue);
    source.AddMsg(u"m");
    CLogRecord target("Target", false, false, false, nullptr, nullptr);
    // The target had no queue of its own. The assignment gives it the source's, so two records are
    // queued.
    target = source;
    target.AddMsg(u"n");  // the counter came along: this is Text1
  }
  const std::vector<CFrec> records = Drain(queue);
  ASSERT_EQ(records.size(), 2u);
  // Locals are destroyed in reverse order, so the target closes first and its copy is records[0].
  // The source, without the later message, is records[1].
  EXPECT_EQ(records[0].Get(u"METHOD").View(), u"Source");
  EXPECT_EQ(records[0].Get(u"Text1").View(), u"n");
  EXPECT_FALSE(records[1].Exists(u"Text1"));
}

}  // namespace
