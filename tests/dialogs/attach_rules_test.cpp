// The attachment dialog's rules that need no widget: sizes, filters, path
// prefixes, the upload's private copy, and how the dialog calls write
// their answers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDialog>
#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dialogs/attachment_dialog/attach_filter.h"
#include "dialogs/attachment_dialog/upload_copy.h"
#include "dialogs/exports/out_values.h"

namespace qv::dialogs {
namespace {

namespace fs = std::filesystem;

TEST(AttachSizeText, WholeKilobytesRoundedAboveHalf) {
  // A nonzero size below 1024, even a negative one, shows as 1 KB. Beyond that exactly half rounds
  // down, 1536 being 1024 + 512, and one byte more rounds up: 1537 gives 2, and 10 * 1024 + 513
  // gives 11.
  const std::vector<std::pair<int32_t, const char*>> cases = {
      {0, "0 KB"},    {1, "1 KB"},       {-5, "1 KB"},       {1023, "1 KB"},
      {1024, "1 KB"}, {1536, "1 KB"},    {1537, "2 KB"},     {10 * 1024 + 513, "11 KB"},
  };
  for (const auto& [size, text] : cases) EXPECT_EQ(AttachSizeText(size), text) << size;
}

TEST(AttachFilter, PairsOfDescriptionAndPatternsChooseTheShownExtensions) {
  TAttachFilter filter;
  filter.ParseFilter("Texts|*.txt;*.log|Everything|*");
  ASSERT_EQ(filter.Entries().size(), 2u);
  EXPECT_EQ(filter.Entries()[0], (std::pair<std::string, std::string>{"Texts", "*.txt;*.log"}));
  // A lone "*" is stored as "*.*".
  EXPECT_EQ(filter.Entries()[1], (std::pair<std::string, std::string>{"Everything", "*.*"}));
  // Parsing makes the first entry the active one, without a call to SetExtensions.
  EXPECT_EQ(filter.Extensions(), (std::vector<std::string>{".txt", ".log"}));
  // Only the last extension counts, in any case: RUN.LOG matches .log, while a.txt.bak is judged
  // by .bak and stays hidden.
  const std::vector<std::pair<const char*, bool>> first = {
      {"notes.txt", true}, {"RUN.LOG", true}, {"shot.png", false}, {"noextension", false}, {"a.txt.bak", false}};
  for (const auto& [name, shown] : first) EXPECT_EQ(filter.Shows(name), shown) << name;
  filter.SetExtensions(filter.Entries()[1].second);
  EXPECT_TRUE(filter.Shows("shot.png"));
  EXPECT_TRUE(filter.Shows("noextension"));

  // A last unpaired item is ignored, an empty pair skipped; "," splits too.
  filter.ParseFilter("||Pictures|*.png,*.jpg|dangling");
  // The text splits into two empty items, Pictures, its patterns and dangling, which leaves one
  // usable pair. Parsing again also drops the entries of the previous filter.
  ASSERT_EQ(filter.Entries().size(), 1u);
  EXPECT_EQ(filter.Extensions(), (std::vector<std::string>{".png", ".jpg"}));
  // No filter: everything is shown.
  filter.ParseFilter("");
  EXPECT_TRUE(filter.Entries().empty());
  EXPECT_TRUE(filter.Shows("any.bin"));
}

TEST(AttachFilter, OnlyTheGuiFilterSwitchesToGuiFiles) {
  EXPECT_TRUE(IsGuiFilesFilter("|*.gui"));
  EXPECT_TRUE(IsGuiFilesFilter("|*.GUI"));
  // The description must be empty; the pattern alone is not enough.
  EXPECT_FALSE(IsGuiFilesFilter("GUI|*.gui"));
  EXPECT_FALSE(IsGuiFilesFilter(""));
}

TEST(StripPathPrefix, OneLeadingTagInAnyCase) {
  // The tag goes together with a backslash directly after it, if there is one. Only one tag is
  // taken, so "[nb][qv]\Subject" keeps its second; a tag further inside or without its closing
  // bracket is left alone.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"[qv]\\Subject\\Login", "Subject\\Login"}, {"[QV]Subject", "Subject"},
      {"[Nb]\\Subject", "Subject"},               {"[nb][qv]\\Subject", "[qv]\\Subject"},
      {"Subject\\[qv]", "Subject\\[qv]"},         {"[qv", "[qv"},
  };
  for (const auto& [path, stripped] : cases) EXPECT_EQ(StripPathPrefix(path), stripped) << path;
}

// The copy an upload sends: in a folder of its own, both owner-only, the
// file made exclusively, and both gone afterwards.
TEST(UploadCopy, IsPrivateAndGoesAwayAfterwards) {
  // The process id keeps test runs at the same time from sharing a source file.
  const fs::path source = fs::temp_directory_path() / ("upload_source_" + std::to_string(getpid()) + ".txt");
  std::ofstream(source, std::ios::binary) << "report body";
  std::string copy_path;
  std::string folder;
  {
    // The inner scope ends the copy's life, so the checks after it see what its destructor leaves
    // behind.
    TUploadCopy copy;
    copy_path = copy.CopyFrom(source.string(), "Report.txt");
    ASSERT_FALSE(copy_path.empty());
    EXPECT_EQ(fs::path(copy_path).filename(), "Report.txt");
    folder = fs::path(copy_path).parent_path().string();
    struct stat file_info{};
    struct stat folder_info{};
    ASSERT_EQ(stat(copy_path.c_str(), &file_info), 0);
    ASSERT_EQ(stat(folder.c_str(), &folder_info), 0);
    // The mask drops the file type bits, leaving only the permissions to compare.
    EXPECT_EQ(file_info.st_mode & 0777, 0600u);
    EXPECT_EQ(folder_info.st_mode & 0777, 0700u);
    std::ifstream in(copy_path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "report body");
  }
  EXPECT_FALSE(fs::exists(copy_path));
  EXPECT_FALSE(fs::exists(folder));
  fs::remove(source);
}

TEST(UploadCopy, RefusesNamesThatLeaveItsFolderAndMissingSources) {
  TUploadCopy copy;
  // An empty path is the sign of refusal. The backslash is refused too, although a POSIX file name
  // may contain it.
  for (const char* name : {"", ".", "..", "../escape.txt", "a/b.txt", "a\\b.txt"})
    EXPECT_TRUE(copy.CreateEmpty(name).empty()) << name;
  EXPECT_TRUE(copy.CopyFrom("/nonexistent/qv/source.txt", "x.txt").empty());
  // Earlier refusals do not spoil the object: it can still make a file, and Remove deletes that
  // before the destructor runs.
  const std::string empty = copy.CreateEmpty("New.txt");
  ASSERT_FALSE(empty.empty());
  EXPECT_EQ(fs::file_size(empty), 0u);
  copy.Remove();
  EXPECT_FALSE(fs::exists(empty));
}

TEST(DialogAnswers, UnsizedTextsStopAt255BytesWithoutSplittingACharacter) {
  std::array<char, 300> buffer{};
  // The '#' marks bytes that the call must leave untouched.
  buffer.fill('#');
  // 127 two-byte characters fill 254 bytes; the 128th would pass 255.
  std::string long_name;
  for (int i = 0; i < 150; ++i) long_name += "é";
  CopyUnsizedText(long_name, buffer.data());
  // 150 characters make 300 bytes. 127 of them fill indexes 0 to 253, the terminator takes 254,
  // and 255 keeps its mark.
  EXPECT_EQ(std::string(buffer.data()).size(), 254u);
  EXPECT_EQ(buffer[255], '#');
  CopyUnsizedText(std::string(300, 'a'), buffer.data());
  // Single-byte text uses the whole limit: 255 letters and a terminator at index 255, so a
  // caller's buffer needs 256 bytes.
  EXPECT_EQ(std::string(buffer.data()), std::string(255, 'a'));
  EXPECT_EQ(buffer[256], '#');
  CopyUnsizedText("kept", nullptr);  // no buffer: nothing written
}

TEST(DialogAnswers, SizedTextsGiveTheirFullLengthThroughThePointer) {
  std::array<char, 8> buffer{};
  buffer.fill('#');
  int32_t size = 1;
  CopySizedTextAndLength("Subject\\Login", buffer.data(), &size);
  EXPECT_STREQ(buffer.data(), "");
  EXPECT_EQ(buffer[1], '#');
  // The pointer carries the buffer size in and the needed size out: 13 characters plus the
  // terminator make 14, however little was copied. With a size of 1 only the terminator fits.
  EXPECT_EQ(size, 14);
  // Must be set again, since the call left 14 here, more than the 8 bytes of the buffer. Seven
  // characters and a terminator then fit.
  size = 8;
  CopySizedTextAndLength("Subject\\Login", buffer.data(), &size);
  EXPECT_STREQ(buffer.data(), "Subject");
  EXPECT_EQ(size, 14);
  CopySizedTextAndLength("x", buffer.data(), nullptr);  // no size: nothing to go by
  EXPECT_STREQ(buffer.data(), "Subject");
}

TEST(DialogAnswers, ModalResultsMapToTheCallsAnswers) {
  // Qt's Accepted is 1 and Rejected is 0, so the answers run the other way round. Besides these
  // only 4 has an answer of its own; its neighbour 3 falls to -1 like 99.
  const std::vector<std::pair<int, int32_t>> cases = {{QDialog::Accepted, 0}, {QDialog::Rejected, 1}, {4, 2},
                                                      {3, -1},               {99, -1}};
  for (const auto& [modal, answer] : cases) EXPECT_EQ(DialogCallResult(modal), answer) << modal;
}

}  // namespace
}  // namespace qv::dialogs
