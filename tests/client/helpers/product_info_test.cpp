// The product information object: the version numbers read from a version
// block, the errors of a malformed file version, and the version items a
// request gets from it.
#include "client/core/helpers/product_info.h"

#include <gtest/gtest.h>

#include <string>

#include "client/core/records/frec.h"
#include "platform/com/dispatch_driver.h"
#include "platform/system/debug_output.h"
#include "tests/client/support/thread_error.h"

namespace {

using qv::testing::TakeThreadErrorDescription;

constexpr HRESULT kFileVersionError = static_cast<HRESULT>(0x80044005);

// The German translation comes first but gets no version string; only the English one has a key in
// the strings. A reader that stops at the first translation therefore finds nothing.
CVersionBlock BlockWith(const std::u16string& version) {
  CVersionBlock block;
  const VersionTranslation german{0x0407, 0x04E4};
  const VersionTranslation english{0x0409, 0x04B0};
  block.translations = {german, english};
  block.strings.emplace(FileVersionKey(english), version);
  return block;
}

// The source hands out the address it was given, not a copy, so the block must outlive the object,
// and a later change to the block is seen by the next read. A null block stands for a module
// without version data.
CComPtr<IProductInfo2> InfoReading(const CVersionBlock* block) {
  CComPtr<IProductInfo2> info;
  EXPECT_EQ(CProductInfo::CreateProductInfo(&info), S_OK);
  static_cast<CProductInfo*>(info.get())->SetVersionSource([block] { return block; });
  return info;
}

TEST(ProductInfo, FileVersions) {
  struct Case {
    std::u16string text;
    HRESULT result;
    LONG major, minor, minorMinor, build;
  };
  // The second part carries two numbers: "53" gives minor 5 and minorMinor 3, and a single "5"
  // gives 0 and 5. Commas, dashes and semicolons separate as dots do. Three digits or an empty
  // second part give the parse error, while fewer than four parts give plain E_FAIL.
  const Case cases[] = {
      {u"12.53.4711.0", S_OK, 12, 5, 3, 4711},
      {u"12.5.4711.0", S_OK, 12, 0, 5, 4711},
      {u"  8,07-15;2 ", S_OK, 8, 0, 7, 15},
      {u"12.534.4711.0", kFileVersionError, 0, 0, 0, 0},
      {u"12..4711.0", kFileVersionError, 0, 0, 0, 0},
      {u"12", E_FAIL, 0, 0, 0, 0},
      {u"12.53", E_FAIL, 0, 0, 0, 0},
      {u"12.53.4711", E_FAIL, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // Copying unit by unit narrows correctly only because the rows are plain ASCII.
    const std::string what(c.text.begin(), c.text.end());
    const CVersionBlock block = BlockWith(c.text);
    CComPtr<IProductInfo2> info = InfoReading(&block);
    // The -7 marks show that a failed read really writes zeros to all four outputs instead of
    // leaving them alone.
    LONG v[4] = {-7, -7, -7, -7};
    EXPECT_EQ(info->NBVersionEx(&v[0], &v[1], &v[2], &v[3]), c.result) << what;
    EXPECT_EQ(v[0], c.major) << what;
    EXPECT_EQ(v[1], c.minor) << what;
    EXPECT_EQ(v[2], c.minorMinor) << what;
    EXPECT_EQ(v[3], c.build) << what;
  }
  // Takes away what the failing rows left on this thread, so the description checked below belongs
  // to the next read.
  TakeThreadErrorDescription();

  // The leading space is missing from the expected message, which shows that the text is trimmed
  // before it is reported.
  const CVersionBlock bad = BlockWith(u" 12.534.4711.0");
  CComPtr<IProductInfo2> info = InfoReading(&bad);
  LONG v[4];
  ASSERT_EQ(info->NBVersionEx(&v[0], &v[1], &v[2], &v[3]), kFileVersionError);
  EXPECT_EQ(TakeThreadErrorDescription(),
            u"Error while parsing file version.\r\nExpected RR.Mm.bbbb.0, instead got 12.534.4711.0");
}

TEST(ProductInfo, TheFirstTranslationWithAVersionCounts) {
  const CVersionBlock block = BlockWith(u"3.21.9.0");
  qv::sys::DebugOutputCapture output;
  CComPtr<IProductInfo2> info = InfoReading(&block);
  LONG major = 0, minor = 0, build = 0;
  ASSERT_EQ(info->NBVersion(&major, &minor, &build), S_OK);
  EXPECT_EQ(major, 3);
  EXPECT_EQ(minor, 2);
  EXPECT_EQ(build, 9);
  // One line for each translation tried: the German one fails, then the English one succeeds.
  // NBVersion leaves out the fourth number, so the 1 of "21" is not returned.
  EXPECT_EQ(output.Joined(), "Getting version :\nGetting version :\n");

  // The translations stay and only the strings go, so every lookup misses; the null block after it
  // fails with the same code.
  CVersionBlock none = block;
  none.strings.clear();
  CComPtr<IProductInfo2> empty = InfoReading(&none);
  EXPECT_EQ(empty->NBVersion(&major, &minor, &build), E_FAIL);
  CComPtr<IProductInfo2> missing = InfoReading(nullptr);
  EXPECT_EQ(missing->NBVersion(&major, &minor, &build), E_FAIL);
}

TEST(ProductInfo, AFailedReadIsTriedAgain) {
  CVersionBlock block = BlockWith(u"bad");
  CComPtr<IProductInfo2> info = InfoReading(&block);
  LONG v[4];
  EXPECT_EQ(info->NBVersionEx(&v[0], &v[1], &v[2], &v[3]), E_FAIL);
  // Assigned into the same variable because the object's source still points at it. A failure must
  // not be remembered, or this second read would fail as well.
  block = BlockWith(u"1.23.4.0");
  EXPECT_EQ(info->NBVersionEx(&v[0], &v[1], &v[2], &v[3]), S_OK);
  EXPECT_EQ(v[3], 4);
  // Once read, the numbers are kept.
  block = BlockWith(u"bad");
  EXPECT_EQ(info->NBVersionEx(&v[0], &v[1], &v[2], &v[3]), S_OK);
  EXPECT_EQ(v[0], 1);
}

TEST(ProductInfo, NullPointersAndTheFlowComponentsVersion) {
  const CVersionBlock block = BlockWith(u"1.23.4.0");
  CComPtr<IProductInfo2> info = InfoReading(&block);
  LONG a = 0, b = 0, c = 0;
  // One missing output is enough to refuse the call, whether it is the last or the first.
  EXPECT_EQ(info->NBVersionEx(&a, &b, &c, nullptr), E_POINTER);
  EXPECT_EQ(info->NBVersionEx(nullptr, &a, &b, &c), E_POINTER);
  EXPECT_EQ(info->NBVersion(&a, nullptr, &b), E_POINTER);
  EXPECT_EQ(info->get_FLCVersion(nullptr), E_POINTER);
  EXPECT_EQ(info->get_FLCVersion(&a), S_OK);
  EXPECT_EQ(a, 4);
}

TEST(ProductInfo, TheLibrarysOwnVersionFeedsTheVersionItems) {
  // No version source is set here, so the numbers come from the object's default source and the
  // test compares them only with each other.
  CComPtr<IProductInfo2> info;
  ASSERT_EQ(CProductInfo::CreateProductInfo(&info), S_OK);
  LONG v[4];
  ASSERT_EQ(info->NBVersionEx(&v[0], &v[1], &v[2], &v[3]), S_OK);

  CFrec record;
  LONG major = -1, build = -1;
  // The minor outputs are null because the caller may leave out numbers it does not want.
  ASSERT_EQ(AppendVersionItems(record, ProductVersionQueryOf(info.get()), &major, nullptr, nullptr, &build), S_OK);
  EXPECT_EQ(major, v[0]);
  EXPECT_EQ(build, v[3]);
  // Minor and minorMinor are joined without a dot, so 12, 5 and 3 would give "12.53", the way the
  // file version spells them.
  const std::string expected =
      std::to_string(v[0]) + "." + std::to_string(v[1]) + std::to_string(v[2]);
  EXPECT_EQ(record.Get(u"ZEPH_VERSION").Str(), std::u16string(expected.begin(), expected.end()));

  // Callers that bind late reach the same numbers by name.
  LONG late[4] = {-1, -1, -1, -1};
  // The arguments stand in declaration order, as the comparison of late[i] with v[i] requires.
  // Each refers to a slot of late, so the call writes straight into that array.
  VARIANT args[4];
  for (int i = 0; i < 4; ++i) {
    args[i].vt = VT_BYREF | VT_I4;
    args[i].plVal = &late[i];
  }
  ASSERT_EQ(qv::com::CallMethod(info.get(), u"NBVersionEx", args, nullptr), S_OK);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(late[i], v[i]) << i;
}

}  // namespace
