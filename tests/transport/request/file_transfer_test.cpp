// File uploads and downloads through the request thread and the gateway.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

#include "platform/text/utf.h"
#include "shared/settings/transport_registry.h"
#include "tests/gateway/lib/signature.h"
#include "tests/transport/request/fake_link_object.h"
#include "transport/errors/transport_errors.h"
#include "transport/request/file_transfer_thread.h"

namespace qv::transport::testing {
namespace {

using gateway::Exchange;
using gateway::FilePart;
using gateway::GatewayRequest;
using gateway::Reply;

// Binary mode keeps every byte as it is. A file that cannot be opened also reads as "", so a test
// that expects an empty file needs a second check that it exists.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class FileTransfer : public RequestThreadTest {
 protected:
  // The metadata is made once and used for both the thread and the text, because each call of
  // Metadata() draws a new GUID. The function name has to be the one the test gave to Serve().
  std::shared_ptr<THttpThr> Transfer(FileTransferDirection direction, const std::string& path,
                                     std::u16string function = u"DownloadAttachment") {
    TFileTransferThreadFactory factory({direction, path, {}});
    const auto metadata = Metadata(std::move(function));
    return factory.CreateThread(object_, http_, kDefaultRequestOptions, metadata, RequestText(metadata), Url());
  }
  static Exchange WithFile(FilePart file) {
    Exchange exchange = Exchange::Final("record");
    exchange.file = std::move(file);
    return exchange;
  }
  // The kept failure's message, or "" when the thread kept none.
  static std::string KeptMessage(const THttpThr& thread) {
    try {
      thread.RaiseKeptException();
    } catch (const std::exception& e) {
      return e.what();
    }
    return {};
  }
  // Counts what a transfer leaves behind: a partial or temporary file beside the target raises the
  // number.
  std::size_t FilesInFolder() const {
    std::size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) n += entry.is_regular_file();
    return n;
  }

  TempFolder folder_;
};

TEST_F(FileTransfer, DownloadsWriteTheFilePart) {
  struct Case {
    const char* name;
    Exchange exchange;
    std::string file;
  };
  FilePart chunked = FilePart::Bytes("abc");
  chunked.chunked = true;
  // The record part is "<R,6>record" (11 bytes); cut inside the first chunk
  // header, then inside the end chunk's.
  Exchange splitHeaders = WithFile(chunked);
  // Offset 13 lies two bytes past the 11-byte record part, so the reader has to carry an
  // unfinished header over from one read to the next.
  splitHeaders.Split(13).Split(20);
  FilePart manyChunks = FilePart::Pattern(200000);
  manyChunks.chunked = true;
  // 200000 bytes do not divide evenly: 28 chunks of 7000 make 196000, and a last one of 4000
  // remains.
  manyChunks.chunkSize = 7000;
  std::string pattern;
  for (std::uint64_t i = 0; i < 200000; ++i) pattern.push_back(static_cast<char>(gateway::PatternByte(i)));
  // The raw case gives its length of 5 explicitly, as the literal begins with a NUL and would
  // otherwise become an empty string.
  const Case cases[] = {
      {"chunked", WithFile(chunked), "abc"},
      {"chunk headers split", splitHeaders, "abc"},
      {"raw file part", WithFile(FilePart::Bytes(std::string("\0raw\0", 5))), std::string("\0raw\0", 5)},
      {"many chunks", WithFile(manyChunks), pattern},
      {"empty file", WithFile(FilePart::Bytes("")), ""},
  };
  for (const Case& c : cases) {
    // The rounds share one path, so every download after the first has to replace the previous
    // file. The empty file comes last and must displace 200000 bytes; the count of one file then
    // shows that it is there and not merely missing.
    const std::string path = folder_ / "download.bin";
    gateway_.Serve(u"DownloadAttachment", Reply(c.exchange));
    auto thread = Transfer(FileTransferDirection::kDownload, path);
    // The answer, the kept failure and the file are final only once the thread has ended.
    thread->WaitFor();
    EXPECT_EQ(KeptMessage(*thread), "") << c.name;
    EXPECT_EQ(thread->GetAnswer(), u"record") << c.name;
    EXPECT_FALSE(thread->SignatureFailed()) << c.name;
    EXPECT_EQ(ReadFile(path), c.file) << c.name;
    EXPECT_EQ(FilesInFolder(), 1u) << c.name;
  }
}

TEST_F(FileTransfer, DownloadThatEndsEarlyFailsAndKeepsTheEarlierFile) {
  const std::string path = folder_ / "download.bin";
  // The temporary stream closes at the end of the statement, so the earlier content is on disk
  // before the download starts.
  std::ofstream(path) << "earlier";
  FilePart chunked = FilePart::Pattern(100000);
  chunked.chunked = true;
  FilePart raw = FilePart::Pattern(100000);
  Exchange cases[] = {WithFile(chunked), WithFile(raw)};
  for (Exchange& exchange : cases) {
    // The cut at 50000 lies far beyond the 11 bytes of the record part, so the record arrives
    // whole and only the file's data is short.
    exchange.DropAfter(50000);
    gateway_.Serve(u"DownloadAttachment", Reply(exchange));
    auto thread = Transfer(FileTransferDirection::kDownload, path);
    thread->WaitFor();
    EXPECT_NE(KeptMessage(*thread).find("Invalid server response"), std::string::npos) << KeptMessage(*thread);
    // The target may be replaced only after a complete download, and the count below shows that
    // the partial data was removed too.
    EXPECT_EQ(ReadFile(path), "earlier");
    EXPECT_EQ(FilesInFolder(), 1u);
  }
}

TEST_F(FileTransfer, DownloadWithoutRecordPartIsAPlainAnswer) {
  const std::string path = folder_ / "download.bin";
  gateway_.Serve(u"DownloadAttachment", Reply(Exchange::Final("no file")));
  auto thread = Transfer(FileTransferDirection::kDownload, path);
  thread->WaitFor();
  EXPECT_EQ(thread->GetAnswer(), u"no file");
  EXPECT_EQ(KeptMessage(*thread), "");
  // Without a file part the target must not even be created, so an absent attachment cannot pass
  // for an empty one.
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(FilesInFolder(), 0u);
}

TEST_F(FileTransfer, UploadSendsTextAndFile) {
  const std::string path = folder_ / "upload.bin";
  std::string content;
  // As 31 is odd, the low byte runs through all 256 values before it repeats. The file therefore
  // holds NULs, line ends and the "<" that opens a packet.
  for (int i = 0; i < 100000; ++i) content.push_back(static_cast<char>(i * 31));
  std::ofstream(path, std::ios::binary) << content;
  gateway_.Serve(u"UploadAttachment", Reply(Exchange::Final("stored")));
  auto thread = Transfer(FileTransferDirection::kUpload, path, u"UploadAttachment");
  thread->WaitFor();
  EXPECT_EQ(KeptMessage(*thread), "");
  EXPECT_EQ(thread->GetAnswer(), u"stored");
  const auto requests = gateway_.Log().Requests();
  ASSERT_EQ(requests.size(), 1u);
  const GatewayRequest& request = requests[0];
  EXPECT_EQ(request.fileData, content);
  // This length is that of the text alone; the gateway logs the file's bytes apart from it, in
  // fileData.
  EXPECT_EQ(request.Header("X-QV-Content-Length"), std::to_string(request.body.size()));
  EXPECT_EQ(request.Header("Content-Type"), "application/octet-stream");
  // The signature covers the text part only.
  EXPECT_EQ(request.signature, gateway::SignatureCheck::kValid);
  EXPECT_EQ(request.Header("X-QV-ID"), gateway::Signature(gateway_.SignatureIdentifier(), request.body));
  ASSERT_TRUE(request.call.has_value());
  EXPECT_EQ(request.call->function, u"UploadAttachment");
  // The component's headers are back to those of plain requests.
  const auto& headers = http_->RequestHeaders();
  // Exactly one is required: zero would mean the plain header was not restored, two that it was
  // added again beside the old one.
  EXPECT_EQ(std::count(headers.begin(), headers.end(), u"Content-Type: text/html; charset=UTF-8"), 1);
  EXPECT_EQ(std::find_if(headers.begin(), headers.end(),
                         [](const std::u16string& h) { return h.starts_with(u"X-QV-Content-Length"); }),
            headers.end());
}

TEST_F(FileTransfer, AFailedUploadLeavesThePlainHeadersForTheNextRequest) {
  // The upload fails inside the component: the server wants a client
  // certificate and the object has none to offer.
  auto pki = std::make_shared<const gateway::TestPki>();
  const gateway::TestPki::Files files = pki->WriteFiles(folder_.path());
  // With the gateway's authority trusted, the client accepts the server's certificate and the
  // handshake gets as far as the missing client certificate. The value goes into the fixture's own
  // registry.
  ASSERT_TRUE(shared::WriteProductRegValue(u"WEB", u"TrustedCAFile", text::Utf8ToUtf16(files.caCert)));
  gateway::GatewayOptions options;
  options.tls = gateway::TlsMode::kRequireClientCertificate;
  options.pki = pki;
  gateway::Gateway secure(options);
  const std::string path = folder_ / "upload.bin";
  std::ofstream(path, std::ios::binary) << "file bytes";
  // Transfer() always posts to the plain gateway, so the thread for the secure one is created by
  // hand, on the same http_.
  TFileTransferThreadFactory factory({FileTransferDirection::kUpload, path, {}});
  const auto upload = Metadata(u"UploadAttachment");
  auto thread = factory.CreateThread(object_, http_, kDefaultRequestOptions, upload, RequestText(upload),
                                     text::Utf8ToUtf16(secure.TreatmentUrl()));
  thread->WaitFor();
  EXPECT_NE(KeptMessage(*thread), "");

  // The next ordinary request on the same component.
  gateway_.Serve(u"GetBugValue", Reply(Exchange::Final("ok")));
  auto next = Post(Metadata(u"GetBugValue"));
  next->WaitFor();
  EXPECT_EQ(next->GetAnswer(), u"ok");
  const auto requests = gateway_.Log().Requests();
  // The plain gateway sees only the second request, since the upload was addressed to the secure
  // one.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_FALSE(requests[0].HasHeader("X-QV-Content-Length"));
  EXPECT_EQ(requests[0].Header("Content-Type"), "text/html; charset=UTF-8");
  // The component outlives the upload, so a stream still set here would carry over into later
  // requests.
  EXPECT_EQ(http_->UploadStream(), nullptr);
}

TEST_F(FileTransfer, ACancelWhileTheUploadIsPreparedSendsNothing) {
  // Opening a pipe for reading waits for its writer: the thread is held
  // while it prepares the request, and the cancel comes then.
  const std::string path = folder_ / "pipe";
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  gateway_.Serve(u"UploadAttachment", Reply(Exchange::Final("stored")));
  auto thread = Transfer(FileTransferDirection::kUpload, path, u"UploadAttachment");
  thread->Cancel();
  {
    // Opening for writing waits in turn for a reader, so this line returns only once the thread
    // has opened the pipe. Closing it at the end of the block gives the thread its end of file.
    std::ofstream writer(path, std::ios::binary);
    writer << "file bytes";
  }
  thread->WaitFor();
  EXPECT_TRUE(thread->Terminated());
  EXPECT_EQ(gateway_.Log().Size(), 0u);
}

TEST_F(FileTransfer, MissingUploadFileIsAnErrorAndNothingIsSent) {
  auto thread = Transfer(FileTransferDirection::kUpload, folder_ / "missing.bin", u"UploadAttachment");
  thread->WaitFor();
  EXPECT_NE(KeptMessage(*thread).find("missing.bin"), std::string::npos);
  // Adds the error code to the message check above: HRESULT_FROM_WIN32(2) is 0x80070002, file not
  // found. An exception of another type is not caught here and fails the test.
  try {
    thread->RaiseKeptException();
  } catch (const EOleSysError& e) {
    EXPECT_EQ(e.ErrorCode(), HRESULT_FROM_WIN32(2));
  }
  EXPECT_EQ(gateway_.Log().Size(), 0u);
}

TEST_F(FileTransfer, DownloadIntoAnUnwritableFolderFails) {
  gateway_.Serve(u"DownloadAttachment", Reply(WithFile(FilePart::Bytes("abc"))));
  // The parent folders do not exist, so creating the file fails whatever rights the test runs
  // with.
  auto thread = Transfer(FileTransferDirection::kDownload, folder_ / "no/such/folder/file.bin");
  thread->WaitFor();
  EXPECT_NE(KeptMessage(*thread).find("Cannot create file"), std::string::npos) << KeptMessage(*thread);
}

TEST_F(FileTransfer, DownloadsAreByteBasedInTheStatistics) {
  gateway_.Serve(u"DownloadAttachment", Reply(WithFile(FilePart::Pattern(30000))));
  auto thread = Transfer(FileTransferDirection::kDownload, folder_ / "f.bin");
  thread->WaitFor();
  const auto entry = object_->statistics.GetOrCreate(u"DownloadAttachment");
  EXPECT_FALSE(entry->TimeBased);
  EXPECT_EQ(entry->Direction, TransferDirection::kDownload);
  // The count takes in the whole body: 5 bytes of "<R,6>", 6 of "record" and the 30000 of the
  // file, which is sent raw and so adds no chunk headers.
  EXPECT_EQ(entry->BytesReceived, 30000 + 11);
  EXPECT_EQ(entry->BytesTotal, 30000 + 11);
}

}  // namespace
}  // namespace qv::transport::testing
