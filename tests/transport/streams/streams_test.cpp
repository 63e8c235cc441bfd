// File, compound and chunked streams, and the download target.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "tests/shared/temp_folder.h"
#include "transport/request/download_target.h"
#include "transport/streams/chunked_file_write_stream.h"
#include "transport/streams/compound_stream.h"
#include "transport/streams/file_stream.h"
#include "transport/streams/stream_error.h"

namespace qv::transport {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class Streams : public ::testing::Test {
 protected:
  // A compound of two files: "abc" and "defgh".
  std::unique_ptr<TCompoundStream> ThreeAndFive() {
    // The parts are added in reading order and handed over to the compound, which owns them from
    // then on.
    WriteFile(folder_ / "a", "abc");
    WriteFile(folder_ / "b", "defgh");
    auto compound = std::make_unique<TCompoundStream>();
    compound->Add(std::make_unique<TFileStream>(folder_ / "a", TFileStream::Mode::kOpenRead));
    compound->Add(std::make_unique<TFileStream>(folder_ / "b", TFileStream::Mode::kOpenRead));
    return compound;
  }
  std::string ReadAll(TStream& stream, std::size_t block) {
    std::string out;
    std::string buffer(block, '\0');
    for (int guard = 0; guard < 100; ++guard) {
      const std::size_t n = stream.Read(buffer.data(), block);
      out.append(buffer, 0, n);
      // A short read marks the end. When the size is a multiple of the block, as with 8 bytes in
      // blocks of 4, one more read returning 0 is needed. The guard stops the loop if a stream
      // never ends.
      if (n < block) break;
    }
    return out;
  }

  TempFolder folder_;
};

TEST_F(Streams, CompoundReadsAcrossItsParts) {
  auto compound = ThreeAndFive();
  EXPECT_EQ(compound->Size(), 8);
  char buffer[8] = {};
  // Takes all 3 bytes of the first part and 3 of the second in a single call.
  EXPECT_EQ(compound->Read(buffer, 6), 6u);
  EXPECT_EQ(std::string(buffer, 6), "abcdef");
  EXPECT_EQ(compound->Position(), 6);

  // Position 4 lies one byte into the second part, so the read starts at "e".
  EXPECT_EQ(compound->Seek(4, SeekOrigin::kBeginning), 4);
  EXPECT_EQ(compound->Read(buffer, 2), 2u);
  EXPECT_EQ(std::string(buffer, 2), "ef");
  // The read above left the position at 6, so this lands on 3, exactly where the second part
  // begins.
  EXPECT_EQ(compound->Seek(-3, SeekOrigin::kCurrent), 3);
  EXPECT_EQ(compound->Seek(-2, SeekOrigin::kEnd), 6);
  // Targets outside the stream are moved to the nearest end, 0 or 8, and do not fail.
  EXPECT_EQ(compound->Seek(-50, SeekOrigin::kBeginning), 0);
  EXPECT_EQ(compound->Seek(50, SeekOrigin::kBeginning), 8);
  EXPECT_EQ(compound->Read(buffer, 8), 0u);

  // Every block size reads the same bytes: no part is skipped or repeated.
  for (std::size_t block : {1u, 2u, 3u, 4u, 7u, 8u, 16u}) {
    compound->Seek(0, SeekOrigin::kBeginning);
    EXPECT_EQ(ReadAll(*compound, block), "abcdefgh") << block;
  }
}

TEST_F(Streams, CompoundRefusesWrites) {
  auto compound = ThreeAndFive();
  // Caught by hand because the message text is checked as well as the type.
  try {
    compound->Write("x", 1);
    FAIL() << "a write went through";
  } catch (const EStreamError& e) {
    EXPECT_STREQ(e.what(), "Can't write to a read-only stream.");
  }
}

TEST_F(Streams, FileStreamOpenAndCreate) {
  EXPECT_THROW(TFileStream(folder_ / "missing", TFileStream::Mode::kOpenRead), EFOpenError);
  // The system lets a folder be opened for reading, so the stream has to refuse it by a check of
  // its own.
  EXPECT_THROW(TFileStream(folder_.path(), TFileStream::Mode::kOpenRead), EFOpenError);
  // Create mode makes the file but not the folders leading to it.
  EXPECT_THROW(TFileStream(folder_ / "no/such/dir/f", TFileStream::Mode::kCreate), EFOpenError);
  WriteFile(folder_ / "old", "previous contents");
  {
    // Create mode must empty an existing file; otherwise the result would be "newvious contents".
    // The block closes the stream before the file is read.
    TFileStream created(folder_ / "old", TFileStream::Mode::kCreate);
    created.Write("new", 3);
  }
  EXPECT_EQ(ReadFile(folder_ / "old"), "new");
}

TEST_F(Streams, ChunkedWriterKeepsOnlyTheChunkContents) {
  // A chunk is a four-byte length, high byte first, followed by that many bytes, and a length of 0
  // ends the body: 4 + 3 + 4 + 2 + 4 = 17 bytes. The size is given explicitly because the literal
  // contains zero bytes.
  const std::string body = std::string("\0\0\0\3abc\0\0\0\2de\0\0\0\0", 17);
  // Every way of cutting the body into two writes gives the same file.
  for (std::size_t cut = 0; cut <= body.size(); ++cut) {
    const std::string path = folder_ / ("f" + std::to_string(cut));
    TChunkedFileWriteStream stream(path);
    stream.SetChunked(true);
    // The result counts the input bytes taken, framing included, while FileBytes counts only the 5
    // content bytes.
    EXPECT_EQ(stream.Write(body.data(), cut), cut);
    EXPECT_EQ(stream.Write(body.data() + cut, body.size() - cut), body.size() - cut);
    EXPECT_TRUE(stream.Finished()) << cut;
    EXPECT_EQ(stream.FileBytes(), 5);
    EXPECT_EQ(ReadFile(path), "abcde") << cut;
  }
}

TEST_F(Streams, ChunkedWriterByteByByteAndAfterTheEnd) {
  const std::string body = std::string("\0\0\0\3abc\0\0\0\0", 11);
  const std::string path = folder_ / "f";
  TChunkedFileWriteStream stream(path);
  stream.SetChunked(true);
  for (char c : body) {
    // Checked before each byte, so three of the four closing zeros are not yet enough to end the
    // body.
    EXPECT_FALSE(stream.Finished());
    EXPECT_EQ(stream.Write(&c, 1), 1u);
  }
  EXPECT_TRUE(stream.Finished());
  // Bytes after the end chunk are not taken.
  EXPECT_EQ(stream.Write("zz", 2), 0u);
  EXPECT_EQ(ReadFile(path), "abc");

  // A chunk larger than 16 bits.
  const std::string big(70000, 'q');
  // The length bytes 00 01 11 70 are 65536 + 4464 = 70000. A writer that used only the low two
  // bytes would stop after 4464.
  std::string framed = std::string("\0\1\x11\x70", 4) + big + std::string(4, '\0');
  TChunkedFileWriteStream large(folder_ / "big");
  large.SetChunked(true);
  EXPECT_EQ(large.Write(framed.data(), framed.size()), framed.size());
  EXPECT_TRUE(large.Finished());
  EXPECT_EQ(ReadFile(folder_ / "big"), big);
}

TEST_F(Streams, PlainWriterWritesEverything) {
  // Without SetChunked the four leading zeros are plain content and not an end chunk, and the
  // stream never counts as finished.
  TChunkedFileWriteStream stream(folder_ / "plain");
  const std::string bytes("\0\0\0\0raw", 7);
  EXPECT_EQ(stream.Write(bytes.data(), bytes.size()), bytes.size());
  EXPECT_FALSE(stream.Finished());
  EXPECT_EQ(ReadFile(folder_ / "plain"), bytes);
}

TEST_F(Streams, DownloadTargetIsReplacedOnlyOnCommit) {
  const std::string path = folder_ / "target.bin";
  WriteFile(path, "earlier");
  {
    // What is written stays apart from the target until Commit. Leaving the block without it drops
    // the data, so a broken download keeps the earlier file.
    TDownloadTarget target(path);
    target.Stream().Write("half", 4);
    EXPECT_EQ(ReadFile(path), "earlier");
  }
  EXPECT_EQ(ReadFile(path), "earlier");
  {
    TDownloadTarget target(path);
    target.Stream().Write("complete", 8);
    target.Commit();
  }
  EXPECT_EQ(ReadFile(path), "complete");
  // Nothing is left beside the target.
  int files = 0;
  // Counts what both targets left behind, the abandoned one as well as the committed one.
  for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) files += entry.is_regular_file();
  EXPECT_EQ(files, 1);
}

}  // namespace
}  // namespace qv::transport
