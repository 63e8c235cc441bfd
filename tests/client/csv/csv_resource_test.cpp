/*
 * Writes CSV files through CCSVResource and reads files back, comparing exact bytes on the way out
 * and the version text and rows on the way in. The fixture holds a scratch folder and one
 * resource, which most tests open, use and close in turn; closing comes before the file is read.
 * Rows are read until ReadDataRow answers false. A file that cannot be opened for reading gives
 * false, while failures to open for writing or to write throw CGenException.
 */
#include "client/core/csv/csv_resource.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "client/core/xmlset/gen_exception.h"
#include "platform/text/utf.h"
#include "tests/client/support/scratch_folder.h"

namespace {

using Row = std::vector<std::string>;

std::string WrittenBytes(const std::filesystem::path& file) {
  // Binary mode keeps the line breaks as stored, so a carriage return too many or too few shows in
  // the comparison.
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every row the file gives, and the answer that ended the reading.
std::vector<Row> ReadAll(CCSVResource& resource) {
  std::vector<Row> rows;
  Row fields;
  // The fields of the call that answers false are dropped; a test that needs them calls
  // ReadDataRow itself.
  while (resource.ReadDataRow(fields)) {
    rows.push_back(fields);
    fields.clear();
  }
  return rows;
}

class CsvResource : public ::testing::Test {
 protected:
  // Declared before the resource and so destroyed after it: a file still open is let go first.
  qv::testing::ScratchFolder folder_;
  CCSVResource resource_;
};

TEST_F(CsvResource, WritesQuotedFieldsAfterTheVersionLine) {
  const auto file = folder_ / "out.csv";
  resource_.OpenForWrite(file.string());
  resource_.WriteDataRow({"a", "b\"c", ""});
  // A row without fields writes nothing, not even a line break; an empty line would end the rows
  // for a reader.
  resource_.WriteDataRow({});
  // The one quote is doubled and then enclosed, which makes four quotes in the file.
  resource_.WriteDataRow({"\""});
  // The lone line feed inside the value is stored as carriage return and line feed.
  resource_.WriteDataRow({"x\ny", "1,2"});
  resource_.Close();
  EXPECT_EQ(WrittenBytes(file),
            "Version 1.0\r\n"
            "\"a\",\"b\"\"c\",\"\"\r\n"
            "\"\"\"\"\r\n"
            "\"x\r\ny\",\"1,2\"\r\n");
  // Writing with nothing open is ignored without an error, and the closed file stays as it was.
  resource_.WriteDataRow({"after close"});
  EXPECT_EQ(WrittenBytes(file).find("after close"), std::string::npos);
}

TEST_F(CsvResource, RowsReadBackAsWritten) {
  // Line breaks inside values are the hard part: a lone line feed is stored with a carriage return
  // yet must read back alone, while a lone carriage return and a full pair must also come back
  // unchanged.
  const std::vector<Row> rows = {
      {"a", "b\"c", ""},
      {"\""},
      {"comma, and\nline feed", "\r lone carriage return", "\r\n"},
      {"", "", "last"},
      {"\xc3\xa9t\xc3\xa9", "a\"\"b"},
  };
  const auto file = folder_ / "round.csv";
  resource_.OpenForWrite(file.string());
  for (const Row& row : rows) resource_.WriteDataRow(row);
  resource_.Close();

  ASSERT_TRUE(resource_.OpenForRead(file.string()));
  EXPECT_EQ(resource_.Version(), "Version 1.0");
  EXPECT_EQ(ReadAll(resource_), rows);
}

TEST_F(CsvResource, ReadsFilesOfOtherWriters) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string version;
    std::vector<Row> rows;
  };
  // A first line counts as the version only if it starts with "Version" in that case; otherwise it
  // is the first row. In the bare value ab"c,d"e the first quote is dropped and protects the
  // comma, and the second stays, giving abc,d"e.
  const Case cases[] = {
      {"no version line", "\"h1\",\"h2\"\n\"1\",\"2\"\n", "No version specified", {{"h1", "h2"}, {"1", "2"}}},
      {"lower-case version is data", "version 2\n\"x\"\n", "No version specified", {{"version 2"}, {"x"}}},
      {"own version text", "Version 7 \"q,\"\nunquoted,2\n", "Version 7 \"q,\"", {{"unquoted", "2"}}},
      {"last row without a line break", "Version 1.0\r\n\"a\",\"b\"", "Version 1.0", {{"a", "b"}}},
      {"quote left open at the end", "Version 1.0\n\"a\",\"b", "Version 1.0", {{"a", "b"}}},
      {"quote inside a bare value", "Version 1.0\nab\"c,d\"e\n", "Version 1.0", {{"abc,d\"e"}}},
      {"an empty line ends the rows", "Version 1.0\n\"a\"\n\n\"b\"\n", "Version 1.0", {{"a"}}},
      {"only the version line", "Version 1.0\r\n", "Version 1.0", {}},
      {"empty file", "", "No version specified", {}},
  };
  for (const Case& c : cases) {
    const auto file = folder_.Write("in.csv", c.bytes);
    ASSERT_TRUE(resource_.OpenForRead(file.string())) << c.name;
    // The version is known once the file is open, before a row is read.
    EXPECT_EQ(resource_.Version(), c.version) << c.name;
    EXPECT_EQ(ReadAll(resource_), c.rows) << c.name;
    resource_.Close();
  }
}

// The reader answers false for a row of one empty value just as at the end, so the row "after"
// behind it is not reached.
TEST_F(CsvResource, ARowOfOneEmptyValueEndsTheReading) {
  const auto file = folder_ / "empty.csv";
  resource_.OpenForWrite(file.string());
  resource_.WriteDataRow({""});
  resource_.WriteDataRow({"after"});
  resource_.Close();
  ASSERT_TRUE(resource_.OpenForRead(file.string()));
  Row fields;
  EXPECT_FALSE(resource_.ReadDataRow(fields));
  EXPECT_EQ(fields, Row{""});  // handed over all the same
}

TEST_F(CsvResource, FilesThatCannotBeOpened) {
  const std::string missing = (folder_ / "no" / "such.csv").string();
  EXPECT_FALSE(resource_.OpenForRead(missing));
  // On Linux a folder can be opened for reading and fails only when read, so a successful open
  // alone does not prove a file.
  EXPECT_FALSE(resource_.OpenForRead(folder_.path().string()));
  Row fields;
  EXPECT_FALSE(resource_.ReadDataRow(fields));

  try {
    resource_.OpenForWrite(missing);
    // Reached only if no exception came, which would otherwise pass unnoticed.
    ADD_FAILURE() << "opened";
  } catch (const CGenException& error) {
    // 16389 is hex 4005, the low half of the 0x80044005 that the export object returns for such
    // failures.
    EXPECT_EQ(error.Code(), 16389);
    EXPECT_EQ(qv::text::Utf16ToUtf8(error.Message().View()), "Cannot open file " + missing);
  }
  resource_.WriteDataRow({"x"});  // nothing open: nothing happens
}

// A device that takes no byte stands for a full disk: a row larger than the
// stream's buffer fails as it is written, a small one when the file closes.
TEST_F(CsvResource, AFullDiskIsAFailureNotASuccess) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
  struct Case {
    const char* name;
    std::size_t rowSize;
    bool failsWhileWriting;
  };
  // The large row is 1,048,576 characters, the small one 10.
  const Case cases[] = {{"large row", 1 << 20, true}, {"small row", 10, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CCSVResource resource;
    resource.OpenForWrite("/dev/full");
    bool failed = false;
    try {
      resource.WriteDataRow({std::string(c.rowSize, 'x')});
      // Reached only when writing did not throw, which is right for the small row alone.
      EXPECT_FALSE(c.failsWhileWriting);
      resource.Close();
    } catch (const CGenException& error) {
      failed = true;
      EXPECT_EQ(error.Code(), 16389);
      EXPECT_EQ(qv::text::Utf16ToUtf8(error.Message().View()),
                "Failed to write to file. Reason : No space left on device");
    }
    EXPECT_TRUE(failed);
    // Outside the try block, so a second exception would fail the test.
    resource.Close();  // closes what is left without a further failure
  }
}

}  // namespace
