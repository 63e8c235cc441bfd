/*
 * Writes file items into records through the short and the long bridge and reads them back, to
 * show which fields each form carries. Item builds the input, a bridge turns it into record text,
 * and ReadBack parses that text and lets a bridge rebuild the item. A folder's children travel as
 * finished record text nested in the folder's own record. A record without a name, or a folder
 * without children, has to raise an error.
 */
#include <gtest/gtest.h>

#include "client/core/files/record_bridges.h"
#include "client/core/records/frec.h"
#include "tests/client/files/files_test_support.h"

namespace {

using namespace NAuxiliary;
using namespace files_test;

CFileInfo Item(std::u16string name, unsigned flags, std::int64_t time, std::uint64_t size, int level) {
  CFileInfo item;
  item.name = std::move(name);
  item.flags = flags;
  item.time = time;
  item.sizeLow = static_cast<std::uint32_t>(size);
  item.sizeHigh = static_cast<std::uint32_t>(size >> 32);
  item.level = level;
  return item;
}

// Uses EXPECT because ASSERT cannot stand in a function that returns a value; a text without a
// record is reported and the bridge still runs.
CFileInfo ReadBack(const IFRecFileInfoBridge& bridge, const CBstr& text) {
  CFrec record(text);
  EXPECT_EQ(record.ReadRecord(), 1);
  return bridge.FRecMakeFileInfo(record);
}

TEST(RecordBridges, ShortAndLongFormsReadBackWhatTheyHold) {
  // A file of 3 GiB from after 2038: neither size nor time may lose bits.
  const CFileInfo file = Item(u"big,\"file\".bin", kItemMatched | kItemReadOnly, 4102444800LL, 3ULL << 30 | 5, 2);
  const CFileInfo folder = Item(u"sub", kItemFolder | kItemMatched, 1700000000, 0, 1);

  const CFileInfo shortFile = ReadBack(CFRecFileInfoShort::Instance(), CFRecFileInfoShort::Instance().FRecMakeRecord(file));
  EXPECT_EQ(shortFile.name, file.name);
  EXPECT_EQ(shortFile.flags, file.flags);
  EXPECT_EQ(shortFile.level, 2);
  EXPECT_EQ(shortFile.time, 0);  // not in the short form
  EXPECT_EQ(shortFile.sizeLow, 0u);

  const CFileInfo longFile = ReadBack(CFRecFileInfoLong::Instance(), CFRecFileInfoLong::Instance().FRecMakeRecord(file));
  EXPECT_EQ(longFile.time, 4102444800LL);
  // Shifts bind tighter than |, so both sides mean 3 GiB plus 5 bytes: 3221225477, past a signed
  // 32-bit number but still within sizeLow, with sizeHigh 0.
  EXPECT_EQ(std::uint64_t{longFile.sizeHigh} << 32 | longFile.sizeLow, 3ULL << 30 | 5);
  EXPECT_EQ(longFile.errorCode, 0);

  CFileInfo failed = folder;
  // The constant is above the largest signed 32-bit number, so it is cast to the negative value
  // that errorCode holds.
  failed.errorCode = static_cast<std::int32_t>(0x80070005);
  failed.errorText = u"access denied";
  const CBstr entered = CFRecFileInfoLong::Instance().FRecMakeEntered(
      failed, CFRecFileInfoShort::Instance().FRecMakeRecord(file));
  CFrec record(entered);
  ASSERT_EQ(record.ReadRecord(), 1);
  EXPECT_FALSE(record.Exists(u"S"));  // folders carry no size
  const CFileInfo readFolder = CFRecFileInfoLong::Instance().FRecMakeFileInfo(record);
  EXPECT_EQ(readFolder.errorCode, static_cast<std::int32_t>(0x80070005));
  EXPECT_EQ(Narrow(readFolder.errorText), "access denied");
  CFrec children;
  record.GetRecord(u"I", children);
  ASSERT_EQ(children.ReadRecord(), 1);
  EXPECT_EQ(CFRecFileInfoShort::Instance().FRecMakeFileInfo(children).name, file.name);

  // An error text without its code still reads as a failure.
  CFrec textOnly;
  textOnly.Add(u"N", u"x");
  textOnly.Add(u"E2", u"broken");
  EXPECT_EQ(CFRecFileInfoLong::Instance().FRecMakeFileInfo(textOnly).errorCode, E_FAIL);
}

TEST(RecordBridges, MissingNameAndChildrenAreRefused) {
  CFrec noName;
  noName.Add(u"F", u"1");
  EXPECT_EQ(ErrorOf([&] { CFRecFileInfoShort::Instance().FRecMakeFileInfo(noName); }),
            "CFRecFileInfoShort::FRecMakeFileInfo:Attribute 'N' is missing");
  EXPECT_EQ(ErrorOf([&] { CFRecFileInfoLong::Instance().FRecMakeFileInfo(noName); }),
            "CFRecFileInfoLong::FRecMakeFileInfo:Attribute 'N' is missing");
  EXPECT_EQ(ErrorOf([&] { CFRecFileInfoShort::Instance().FRecMakeEntered(Item(u"sub", kItemFolder, 0, 0, 0), CBstr()); }),
            "CFRecFileInfoShort::FRecMakeEntered:The children list is empty for the folder 'sub'");
}

}  // namespace
