/*
 * Tests the trace writer: a CLog takes batches of records from a CLogMQ on its own thread and
 * writes them as XML to a file, or as lines to the debug output. Records are queued first, then
 * the writer is built, and Cleanup stops the thread and waits for it, so that the results can be
 * read without racing it. The fake clock holds the writer in its pause between batches.
 * CLog::Start and Stop run a queue and writer for the whole module through g_pLogMQ.
 */
#include "client/core/errors/log_writer.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "client/core/records/frec.h"
#include "client/core/errors/log_queue.h"
#include "client/core/errors/log_record.h"
#include "client/core/errors/trace_output.h"
#include "platform/system/debug_output.h"
#include "platform/system/fake_clock.h"
#include "platform/text/utf.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const std::string& path) {
  // Binary mode keeps the CR LF pairs that the tests compare. A file that cannot be opened reads
  // as empty text.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::u16string RecordText(std::u16string_view method, std::u16string_view message) {
  CFrec r;
  r.Add(u"METHOD", method);
  r.Add(u"TYPE", u"DBG");
  r.Add(u"Text0", message);
  return std::u16string(r.WriteText().View());
}

class TraceFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep parallel runs apart. The remove_all below clears what an
    // interrupted run may have left under the same name.
    folder_ = fs::temp_directory_path() /
              ("clientcore_trace_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  std::string Folder() const { return folder_.string() + "/"; }

  fs::path folder_;
  // Lives in the fixture so that it outlasts each writer, whose thread waits on it.
  qv::sys::FakeClock clock_;
};

TEST_F(TraceFolder, NewFileHoldsAnEmptyElement) {
  CLogMQ queue(CLogMQ::kEverything);
  CLog writer(queue, CLog::kXmlFile, clock_, Folder());
  writer.Cleanup();
  EXPECT_EQ(fs::path(writer.FilePath()).parent_path(), folder_);
  EXPECT_EQ(fs::path(writer.FilePath()).filename().string().rfind("Zeph_", 0), 0u);
  EXPECT_EQ(ReadFile(writer.FilePath()), "<XML>\r\n</XML>\r\n");
}

// Someone who knows the next name plants a link to a file of the user's,
// or a file anybody may write: neither is written through or reused.
TEST_F(TraceFolder, TheFileIsNewAndPrivate) {
  // The fake clock stands still, so the tick count taken here is the one the writer puts in its
  // file name.
  const std::string base = Folder() + "Zeph_" + std::to_string(static_cast<DWORD>(qv::sys::TickCount64(clock_)));
  const std::string victim = Folder() + "victim";
  { std::ofstream(victim) << "keep me"; }
  ASSERT_EQ(::symlink(victim.c_str(), (base + ".xml").c_str()), 0);
  { std::ofstream(base + "_2.xml") << "planted"; }
  ASSERT_EQ(::chmod((base + "_2.xml").c_str(), 0666), 0);
  CLogMQ queue(CLogMQ::kEverything);
  CLog writer(queue, CLog::kXmlFile, clock_, Folder());
  writer.Cleanup();
  // The link occupies the plain name and the planted file occupies _2, so the writer moves on to
  // _3.
  EXPECT_EQ(writer.FilePath(), base + "_3.xml");
  EXPECT_EQ(ReadFile(victim), "keep me");
  EXPECT_EQ(ReadFile(base + "_2.xml"), "planted");
  EXPECT_EQ(fs::status(writer.FilePath()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(TraceFolder, BatchesAppendInsideTheElementAndStayWellFormed) {
  CLogMQ queue(CLogMQ::kEverything);
  // An XML parser's line-end handling would drop the CR of a raw CR LF, and "]]>" may not stand in
  // element text, so both must be escaped to come back unchanged.
  queue.Push(2, RecordText(u"First", u"a < b & \"c\"\r\n]]>"));
  queue.Push(2, RecordText(u"Second", u"\u00e9\U0001F600"));
  {
    CLog writer(queue, CLog::kXmlFile, clock_, Folder());
    // The first pass takes what was queued; stopping waits for the thread.
    writer.Cleanup();
    const std::string content = ReadFile(writer.FilePath());
    ASSERT_GE(content.size(), 8u);
    EXPECT_EQ(content.rfind("<XML>\r\n<MSG>\r\n<METHOD>First</METHOD>\r\n", 0), 0u);
    EXPECT_EQ(content.substr(content.size() - 8), "</XML>\r\n");

    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(content.c_str()));
    const pugi::xml_node first = doc.child("XML").child("MSG");
    EXPECT_STREQ(first.child_value("Text0"), "a < b & \"c\"\r\n]]>");
    EXPECT_STREQ(first.next_sibling("MSG").child_value("Text0"), "\xC3\xA9\xF0\x9F\x98\x80");
  }
  EXPECT_EQ(queue.Length(), 0u);
}

TEST_F(TraceFolder, AtMostThirtyRecordsPerBatch) {
  CLogMQ queue(CLogMQ::kEverything);
  // One more than a batch holds. The clock never advances here, so the pause after the first 30
  // cannot run out and the last record stays queued.
  for (int i = 0; i < 31; ++i) queue.Push(2, RecordText(u"M", u"x"));
  CLog writer(queue, CLog::kXmlFile, clock_, Folder());
  ASSERT_TRUE(clock_.AwaitBlockedWaiters(1));  // the first batch is written, the pause began
  writer.Cleanup();
  EXPECT_EQ(queue.Length(), 1u);  // stopped before the next batch
}

TEST_F(TraceFolder, MissingFolderFailsTheStart) {
  CLogMQ queue(CLogMQ::kEverything);
  EXPECT_ANY_THROW(CLog(queue, CLog::kXmlFile, clock_, Folder() + "missing/"));
}

TEST_F(TraceFolder, DebugOutputLines) {
  qv::sys::DebugOutputCapture capture;
  CLogMQ queue(CLogMQ::kEverything);
  {
    CFrec r;
    // The record has no Object field, so that place in the expected output stays empty.
    r.Add(u"METHOD", u"M");
    r.Add(u"TYPE", u"ERR");
    r.Add(u"Thread", u"12");
    r.Add(u"StartTime", u"1:2:3:4");
    r.Add(u"Text0", u"one");
    r.Add(u"Text1", u"two");
    r.Add(u"Clock", u"5");
    queue.Push(2, std::u16string(r.WriteText().View()));
  }
  CLog writer(queue, CLog::kDebugOutput, clock_, Folder());
  writer.Cleanup();
  const std::string rule(54, '-');
  EXPECT_EQ(capture.Joined(), rule + "\nERR : M\nThread 12 : Object \n\tStart : 1:2:3:4\none\ntwo\nCPU Clock : 5\n" + rule +
                                  "\nCLog::Cleanup - ThreadLogProc completed.\r\n");
  EXPECT_TRUE(fs::is_empty(folder_));  // no file in this mode
}

TEST_F(TraceFolder, ModuleStartAndStop) {
  // Start picks the folder itself, so the state directory is pointed into the fixture's folder,
  // which TearDown removes.
  setenv("XDG_STATE_HOME", folder_.c_str(), 1);
  EXPECT_FALSE(CLog::Start(0, 0));
  EXPECT_EQ(g_pLogMQ.load(), nullptr);

  ASSERT_TRUE(CLog::Start(1, 0));
  CLogMQ* queue = g_pLogMQ;
  ASSERT_NE(queue, nullptr);
  EXPECT_EQ(queue->Level(), CLogMQ::kErrors);
  ASSERT_NE(CLog::Current(), nullptr);
  const std::string path = CLog::Current()->FilePath();
  EXPECT_EQ(fs::path(path).parent_path(), folder_ / "quorvane" / "trace");
  EXPECT_EQ(fs::status(folder_ / "quorvane" / "trace").permissions(), fs::perms::owner_all);
  {
    CLogRecord open("Open", false, false, false, nullptr, g_pLogMQ);
    open.AddError(E_FAIL, u"closes after the stop");
    // The record still holds the queue pointer and closes only after this call. The queue object
    // must therefore outlive Stop and merely refuse the record, which is why Length is still 0
    // below.
    CLog::Stop();
  }
  EXPECT_EQ(g_pLogMQ.load(), nullptr);
  EXPECT_EQ(CLog::Current(), nullptr);
  EXPECT_EQ(queue->Length(), 0u);

  ASSERT_TRUE(CLog::Start(2, 1));
  EXPECT_EQ(g_pLogMQ.load()->Level(), CLogMQ::kEverything);
  CLog::Stop();
  unsetenv("XDG_STATE_HOME");
}

TEST(TraceOutput, XmlEscapesAndNames) {
  EXPECT_EQ(qv::core::XmlEscapeText(u"<a&b>'\"\r\n\t"), u"&lt;a&amp;b&gt;&apos;&quot;&#13;\n\t");
  // A control character, a noncharacter and a lone surrogate are not allowed in XML 1.0, and each
  // becomes U+FFFD.
  EXPECT_EQ(qv::core::XmlEscapeText(std::u16string(u"x\x01y\xFFFF") + char16_t(0xD800)), u"x\uFFFDy\uFFFD\uFFFD");
  EXPECT_EQ(qv::core::XmlElementName(u"Text0"), u"Text0");
  // An XML name may not begin with a digit, hence the added underscore. The space and the
  // less-than sign are replaced one for one.
  EXPECT_EQ(qv::core::XmlElementName(u"0 bad<name"), u"_0_bad_name");
  EXPECT_EQ(qv::core::XmlElementName(u""), u"_");
  // Even an empty batch yields the closing tag, the same eight bytes that end a trace file.
  EXPECT_EQ(qv::core::TraceXml(u""), u"</XML>\r\n");
}

}  // namespace
