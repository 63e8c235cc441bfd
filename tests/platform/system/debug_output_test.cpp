/*
 * Checks where debug output goes: to the innermost capture while one is installed, otherwise to
 * standard error if QV_DEBUG_OUTPUT is set. It also checks that DebugOutputWanted gives the
 * matching answer as captures and the variable change.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/system/debug_output.h"
#include "platform/system/environment.h"

namespace {

TEST(DebugOutput, CaptureReceivesBothFormsAsUtf8) {
  qv::sys::DebugOutputCapture capture;
  OutputDebugStringA("CLog::Cleanup - ThreadLogProc completed.\r\n");
  OutputDebugStringW(u"Gr\u00FC\u00DFe\n");
  OutputDebugStringA(nullptr);
  // The null call adds no entry. The last literal is split because the e would otherwise be read
  // as part of the hex escape.
  EXPECT_EQ(capture.Texts(), (std::vector<std::string>{"CLog::Cleanup - ThreadLogProc completed.\r\n",
                                                        "Gr\xC3\xBC\xC3\x9F" "e\n"}));
}

TEST(DebugOutput, NestedCapturesRestoreTheOuterOne) {
  qv::sys::DebugOutputCapture outer;
  {
    qv::sys::DebugOutputCapture inner;
    OutputDebugStringA("inner");
    EXPECT_EQ(inner.Joined(), "inner");
  }
  OutputDebugStringA("outer");
  // Only "outer" is here, so the inner capture did not pass its text on.
  EXPECT_EQ(outer.Joined(), "outer");
}

TEST(DebugOutput, DefaultSinkWritesToStandardErrorOnlyWhenAskedTo) {
  for (bool on : {false, true}) {
    qv::sys::ScopedEnv env("QV_DEBUG_OUTPUT", on ? std::optional<std::string>("1") : std::nullopt);
    ::testing::internal::CaptureStderr();
    OutputDebugStringA("to the debugger\n");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), on ? "to the debugger\n" : "") << on;
  }
}

// Callers on busy paths format their text only while somebody takes it.
TEST(DebugOutput, WantedWhileASinkIsInstalledOrStandardErrorIsAskedFor) {
  struct Case {
    bool env;
    bool capture;
  };
  for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}}) {
    qv::sys::ScopedEnv env("QV_DEBUG_OUTPUT", c.env ? std::optional<std::string>("1") : std::nullopt);
    std::optional<qv::sys::DebugOutputCapture> capture;
    // The optional keeps a capture alive only in the case that asks for one; its destructor
    // removes it before the next case.
    if (c.capture) capture.emplace();
    EXPECT_EQ(qv::sys::DebugOutputWanted(), c.env || c.capture) << c.env << c.capture;
  }
  // The answer is kept between changes, so each way of changing the
  // variable must be seen at the next ask.
  qv::sys::ScopedEnv restore("QV_DEBUG_OUTPUT", std::nullopt);
  EXPECT_FALSE(qv::sys::DebugOutputWanted());
  // The lower-case name must reach the same setting. Each ask between changes stores an answer, so
  // a change that went unnoticed would show up as a stale one.
  ASSERT_TRUE(SetEnvironmentVariableA("qv_debug_output", "1"));
  EXPECT_TRUE(qv::sys::DebugOutputWanted());
  ASSERT_TRUE(SetEnvironmentVariableA("qv_debug_output", nullptr));
  EXPECT_FALSE(qv::sys::DebugOutputWanted());
  // The wide setter must be noticed too, and a value other than "1" also turns output on.
  ASSERT_TRUE(SetEnvironmentVariableW(u"QV_DEBUG_OUTPUT", u"yes"));
  EXPECT_TRUE(qv::sys::DebugOutputWanted());
}

}  // namespace
