/*
 * Checks the time stamp and the scrambling of IQvUtils against a fixed clock and time zone. The
 * fixture sets TZ and replaces the system clock while its members are constructed, so both are in
 * force before SetUp creates the object. The strings the object returns go through Take, which
 * copies and frees them.
 */
#include "client/core/module/qv_utils.h"

#include <gtest/gtest.h>

#include <time.h>

#include <chrono>
#include <string>

#include "platform/automation/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/system/environment.h"
#include "platform/system/fake_clock.h"

namespace {

class QvUtils : public ::testing::Test {
 protected:
  void SetUp() override {
    // tzset makes the C library read the changed TZ. TearDown calls it again once the old value is
    // back, so later tests do not stay on UTC.
    tzset();
    ASSERT_EQ(CQvUtils::CreateInstance(nullptr, IQvUtils::kIid, reinterpret_cast<void**>(&utils_)), S_OK);
  }
  void TearDown() override {
    utils_.Release();
    tz_.reset();
    tzset();
  }
  std::u16string Take(BSTR b) {
    std::u16string s(qv::BstrView(b));
    SysFreeString(b);
    return s;
  }

  std::optional<qv::sys::ScopedEnv> tz_{std::in_place, "TZ", "UTC"};
  qv::sys::FakeClock clock_;  // 2001-02-03 04:05:06 UTC, a Saturday
  qv::sys::ScopedSystemClock use_{clock_};
  CComPtr<IQvUtils> utils_;
};

TEST_F(QvUtils, CurrentTimeStampHasTheFixed24CharacterForm) {
  BSTR stamp = nullptr;
  ASSERT_EQ(utils_->CurrentTimeStamp(&stamp), S_OK);
  EXPECT_EQ(Take(stamp), u"Sat Feb  3 04:05:06 2001");
  clock_.Advance(std::chrono::hours(24 * 10));
  ASSERT_EQ(utils_->CurrentTimeStamp(&stamp), S_OK);
  EXPECT_EQ(Take(stamp), u"Tue Feb 13 04:05:06 2001");
  EXPECT_EQ(utils_->CurrentTimeStamp(nullptr), E_POINTER);
}

TEST_F(QvUtils, EncryptScramblesWithTheCurrentTime) {
  // The expected seed is the clock's seconds without their low 8 bits, in hex: 981173106 >> 8 is
  // 3832707, written 3a7b83. It therefore changes once in 256 seconds.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(clock_.WallNow().time_since_epoch()).count();
  char seed[32];
  std::snprintf(seed, sizeof seed, "%06llx", (static_cast<unsigned long long>(seconds) >> 8) & 0xFFFFFF);
  BSTR text = SysAllocString(u"pass");
  BSTR out = nullptr;
  ASSERT_EQ(utils_->Encrypt(text, &out), S_OK);
  const std::u16string scrambled = Take(out);
  EXPECT_EQ(scrambled.size(), 8u + 2 * 4);
  EXPECT_EQ(std::string(scrambled.begin(), scrambled.begin() + 6), seed);
  SysFreeString(text);

  ASSERT_EQ(utils_->Encrypt(nullptr, &out), S_OK);  // a null text is the empty text
  EXPECT_EQ(Take(out).back(), u'e');
  EXPECT_EQ(utils_->Encrypt(nullptr, nullptr), E_POINTER);
}

}  // namespace
