/*
 * Checks the clocks and the Windows time functions that read them. ScopedSystemClock puts a fake
 * clock behind GetTickCount, Sleep and GetLocalTime for one scope, so those tests expect exact
 * values, while tests of the real clock allow a range. The LocalTime fixture changes TZ for a test
 * and puts it back afterwards.
 */
#include <time.h>

#include <gtest/gtest.h>

#include "platform/system/clock.h"
#include "platform/system/environment.h"
#include "platform/system/fake_clock.h"
#include "platform/system/local_time.h"

namespace {

using std::chrono::milliseconds;

TEST(Ticks, ThirtyTwoBitTickWrapsAndDifferencesStayRight) {
  // 10 ms before the 32-bit tick count wraps.
  qv::sys::FakeClock clock(qv::sys::Clock::TimePoint(milliseconds(0xFFFFFFFFull - 9)),
                           qv::sys::Clock::WallTimePoint());
  qv::sys::ScopedSystemClock use(clock);
  const DWORD start = GetTickCount();
  const ULONGLONG start64 = GetTickCount64();
  EXPECT_EQ(start, 0xFFFFFFF6u);
  Sleep(20);
  EXPECT_EQ(GetTickCount(), 10u);
  EXPECT_LT(GetTickCount(), start);  // why ticks must never be compared directly
  // Unsigned subtraction wraps as the tick does: 10 - 0xFFFFFFF6 is 20 modulo 2^32.
  EXPECT_EQ(static_cast<DWORD>(GetTickCount() - start), 20u);
  EXPECT_EQ(GetTickCount64() - start64, 20u);
  EXPECT_EQ(GetTickCount64(), 0x100000000ull + 10);
}

TEST(FakeClock, SleepAdvancesVirtualTimeAtOnce) {
  qv::sys::FakeClock clock;
  const auto start = clock.Now();
  const auto wallStart = clock.WallNow();
  // Nothing really waits: 290000 + 0 + 50 ms must appear alike in the steady time, the wall time
  // and the total slept.
  clock.Sleep(290000);
  clock.Sleep(0);
  clock.Sleep(50);
  EXPECT_EQ(clock.Now() - start, milliseconds(290050));
  EXPECT_EQ(clock.WallNow() - wallStart, milliseconds(290050));
  EXPECT_EQ(clock.TotalSlept(), milliseconds(290050));
}

TEST(RealClock, TimeMovesForward) {
  qv::sys::RealClock clock;
  const auto before = clock.Now();
  clock.Sleep(1);
  EXPECT_GE(clock.Now() - before, milliseconds(1));
}

// Whole seconds of calendar time: the fake clock's exactly, the real
// clock's from the coarse clock, which lags by less than a second.
TEST(Clock, WallSecondsAreTheCalendarSeconds) {
  using std::chrono::duration_cast;
  using std::chrono::seconds;
  // The 999 ms must be cut off, not rounded up. The second chosen is one past the largest signed
  // 32-bit value, so a result narrowed to that type would fail.
  qv::sys::FakeClock fake(qv::sys::Clock::TimePoint(), qv::sys::Clock::WallTimePoint(milliseconds(0x80000000LL * 1000 + 999)));
  EXPECT_EQ(fake.WallSeconds(), 0x80000000LL);
  qv::sys::RealClock real;
  // Reading the precise clock on both sides lets a second roll over during the test without
  // failing it.
  const auto before = duration_cast<seconds>(real.WallNow().time_since_epoch()).count();
  const LONGLONG coarse = real.WallSeconds();
  const auto after = duration_cast<seconds>(real.WallNow().time_since_epoch()).count();
  EXPECT_GE(coarse, before - 1);
  EXPECT_LE(coarse, after);
}

class LocalTime : public ::testing::Test {
 protected:
  void SetZone(const char* zone) {
    // emplace destroys the earlier ScopedEnv first, which puts the original TZ back before the new
    // one saves it. The C library sees the change only after tzset.
    zone_.emplace("TZ", zone);
    tzset();
  }
  void TearDown() override {
    // TZ must be restored before tzset, or the library would keep the test's zone for later tests.
    zone_.reset();
    tzset();
  }
  std::optional<qv::sys::ScopedEnv> zone_;
};

TEST_F(LocalTime, FieldsFollowTheClockAndTheZone) {
  qv::sys::FakeClock clock;  // 2001-02-03 04:05:06.789 UTC, a Saturday
  qv::sys::ScopedSystemClock use(clock);
  struct Case {
    const char* zone;
    SYSTEMTIME expected;  // year, month, weekday, day, hour, minute, second, ms
  };
  // POSIX zones count hours west of UTC as positive. EST5 takes 04:05 back five hours to 23:05 on
  // Friday the 2nd, so day and weekday change too; IST-5:30 goes forward to 09:35. Weekdays count
  // from Sunday as 0.
  const Case cases[] = {
      {"UTC0", {2001, 2, 6, 3, 4, 5, 6, 789}},
      {"EST5", {2001, 2, 5, 2, 23, 5, 6, 789}},
      {"IST-5:30", {2001, 2, 6, 3, 9, 35, 6, 789}},
  };
  for (const Case& c : cases) {
    SetZone(c.zone);
    SYSTEMTIME t{};
    GetLocalTime(&t);
    const SYSTEMTIME& e = c.expected;
    EXPECT_EQ(std::tie(t.wYear, t.wMonth, t.wDayOfWeek, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds),
              std::tie(e.wYear, e.wMonth, e.wDayOfWeek, e.wDay, e.wHour, e.wMinute, e.wSecond, e.wMilliseconds))
        << c.zone;
  }
  // The last zone of the loop is still set, so hour 4 shows that GetSystemTime ignores it.
  SYSTEMTIME utc{};
  GetSystemTime(&utc);
  EXPECT_EQ(utc.wHour, 4);
  EXPECT_EQ(utc.wMilliseconds, 789);
}

TEST_F(LocalTime, InstantsBefore1970KeepPositiveMilliseconds) {
  // One millisecond before the epoch has to round down to 23:59:59 plus 999 ms; division toward
  // zero would leave second 0 and -1 ms.
  SYSTEMTIME t = qv::sys::ToSystemTime(qv::sys::Clock::WallTimePoint(milliseconds(-1)), false);
  EXPECT_EQ(t.wYear, 1969);
  EXPECT_EQ(t.wMonth, 12);
  EXPECT_EQ(t.wDay, 31);
  EXPECT_EQ(t.wHour, 23);
  EXPECT_EQ(t.wSecond, 59);
  EXPECT_EQ(t.wMilliseconds, 999);
}

}  // namespace
