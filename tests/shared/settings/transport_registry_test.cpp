/*
 * Checks writing and typed reading of product values, with the user hive and the machine hive both
 * in play. Values of a chosen type are staged with SetRaw, and text goes through
 * WriteProductRegValue, so the writer is tested along with the readers.
 */
#include <gtest/gtest.h>

#include "platform/text/utf.h"
#include "shared/settings/product_settings.h"
#include "shared/settings/transport_registry.h"
#include "tests/shared/settings/registry_fixture.h"

namespace qv::shared {
namespace {

const std::string kWeb = std::string(kProductRegistryRoot) + "WEB";

using TransportRegistry = SettingsTest;

// The write adds a user value that hides the machine one. Reading the machine hive directly at the
// end shows that its value was left unchanged.
TEST_F(TransportRegistry, WritesGoToTheUserHiveAndReadBackFirst) {
  SetString(HKEY_LOCAL_MACHINE, kWeb, "Proxy", "machine-proxy");
  EXPECT_EQ(ReadProductRegValue(u"WEB", u"Proxy", u""), u"machine-proxy");
  EXPECT_TRUE(WriteProductRegValue(u"WEB", u"Proxy", u"user-proxy"));
  EXPECT_EQ(ReadProductRegValue(u"WEB", u"Proxy", u""), u"user-proxy");
  std::string machine;
  EXPECT_TRUE(RegReadString(HKEY_LOCAL_MACHINE, kWeb, "Proxy", machine));
  EXPECT_EQ(machine, "machine-proxy");
}

TEST_F(TransportRegistry, IntegerAndBinaryReadsCheckTheType) {
  const DWORD four = 4;
  const std::uint64_t eight = 8;
  SetRaw(HKEY_CURRENT_USER, kWeb, "Dword", REG_DWORD, &four, 4);
  SetRaw(HKEY_CURRENT_USER, kWeb, "Qword", REG_QWORD, &eight, 8);
  // Stored only in the machine hive, so the binary read also has to fall back from the user hive.
  // The explicit length keeps the zero inside the data.
  SetRaw(HKEY_LOCAL_MACHINE, kWeb, "Blob", REG_BINARY, "\x01\x02\x00\x03", 4);
  ASSERT_TRUE(WriteProductRegValue(u"WEB", u"Text", u"4"));

  std::int32_t value = 0;
  EXPECT_TRUE(ReadProductRegInteger(u"WEB", u"Dword", value));
  EXPECT_EQ(value, 4);
  EXPECT_FALSE(ReadProductRegInteger(u"WEB", u"Text", value));
  EXPECT_FALSE(ReadProductRegInteger(u"WEB", u"Qword", value));
  EXPECT_FALSE(ReadProductRegInteger(u"WEB", u"Missing", value));

  std::vector<std::uint8_t> bytes;
  EXPECT_TRUE(ReadProductRegBinary(u"WEB", u"Blob", bytes));
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{1, 2, 0, 3}));
  // A text value gives the bytes of its text without the terminator.
  EXPECT_TRUE(ReadProductRegBinary(u"WEB", u"Text", bytes));
  // The text "4" is one UTF-16 unit, low byte first: 0x34, then 0.
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{'4', 0}));
  // bytes still holds two bytes from the read above, so finding it empty shows that a refused type
  // clears it.
  EXPECT_FALSE(ReadProductRegBinary(u"WEB", u"Dword", bytes));
  EXPECT_TRUE(bytes.empty());

  long type = 0;
  EXPECT_FALSE(ReadRegValueRaw(HKEY_CURRENT_USER, qv::text::Utf8ToUtf16(kWeb), u"Missing", bytes, type));
  // The type tells a missing value, -1, from an existing one without data, which reports its real
  // type and succeeds.
  EXPECT_EQ(type, -1);
  SetRaw(HKEY_CURRENT_USER, kWeb, "Zero", REG_BINARY, nullptr, 0);
  EXPECT_TRUE(ReadRegValueRaw(HKEY_CURRENT_USER, qv::text::Utf8ToUtf16(kWeb), u"Zero", bytes, type));
  EXPECT_EQ(type, static_cast<long>(REG_BINARY));
  EXPECT_TRUE(bytes.empty());
}

}  // namespace
}  // namespace qv::shared
