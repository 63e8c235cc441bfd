#pragma once
// What the gateway sends back for one HTTP request: status, headers and a
// body of logical packets, plus the faults a test may script into it
// (split and delayed writes, a dropped connection, gzip, a bad signature).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qv::gateway {

struct PreparedBody;

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// One logical packet: "<" kind "," size ["," name "=" value ...] ">" payload.
struct Packet {
  char kind = 'R';
  std::string payload;
  HeaderList params;
  // A size other than the payload's, for truncated or overlong packets.
  std::optional<std::size_t> announcedSize;

  static Packet Progress(std::string text);
  static Packet Final(std::string payload, HeaderList params = {});
  static Packet Switch();
  static Packet Retry();
};

// The file part of a download answer, produced on demand so that large
// downloads never sit in memory.
struct FilePart {
  std::uint64_t size = 0;
  std::function<void(std::uint64_t offset, char* out, std::size_t count)> fill;
  // Sent in the chunk format (4-byte big-endian length, bytes, a 0 length at
  // the end) with "X-QV-Transfer-Encoding: chunked".
  bool chunked = false;
  std::size_t chunkSize = 65536;

  static FilePart Bytes(std::string bytes);
  // Deterministic bytes (see PatternByte) of any size.
  static FilePart Pattern(std::uint64_t size);
};

std::uint8_t PatternByte(std::uint64_t offset);

enum class SignatureMode {
  kValid,    // X-QV-ID over the payload of the last packet
  kWrong,    // a well-formed value that does not match
  kOmitted,  // no X-QV-ID header
};

enum class GzipMode {
  kOff,
  kAlways,        // whatever the request accepts
  kWhenAccepted,  // when the request's Accept-Encoding names gzip
};

// A pause while writing the body: once `at` bytes of the body (as sent) are
// out, wait `delay`, then for the gate `gate` when it is not empty.
struct BodyPause {
  std::uint64_t at = 0;
  std::chrono::milliseconds delay{0};
  std::string gate;
};

struct Exchange {
  int status = 200;
  // Added after the automatic headers; each name given here replaces the
  // automatic header of that name (several entries of one name all go out).
  HeaderList headers;
  // Not a text type, so the HTTP layer never compresses on its own.
  std::string contentType = "application/octet-stream";
  std::vector<Packet> packets;
  // Sent instead of the packets, as it is (no framing).
  std::optional<std::string> rawBody;
  SignatureMode signature = SignatureMode::kValid;
  GzipMode gzip = GzipMode::kOff;
  // HTTP chunked transfer coding instead of Content-Length.
  bool chunkedTransfer = false;
  std::optional<FilePart> file;
  std::chrono::milliseconds delayBeforeHeaders{0};
  std::string gateBeforeHeaders;
  std::vector<BodyPause> pauses;
  // Close the connection once this many body bytes are out.
  std::optional<std::uint64_t> dropAfter;
  // Close the connection after reading the request, before the status line
  // (a server that went down, a kept connection it timed out meanwhile).
  bool closeBeforeStatus = false;
  // After this answer the server gives the kept connection up as idle: the
  // next request that comes on it is never read, and the connection closes
  // before any answer (a server's keep-alive limit ending just as the
  // client sends). The server knows nothing of that request.
  bool closeWhenIdle = false;
  // Pause `packetDelay` after every packet but the last.
  std::optional<std::chrono::milliseconds> packetDelay;
  // The body laid out and signed once for every request it answers (set
  // by Gateway::Serve); the packets and the raw body are then empty.
  std::shared_ptr<const PreparedBody> prepared;

  Exchange& Split(std::uint64_t at, std::chrono::milliseconds delay = std::chrono::milliseconds(5));
  Exchange& GateAt(std::uint64_t at, std::string gate);
  Exchange& DropAfter(std::uint64_t bytes);
  Exchange& CloseBeforeStatus();
  Exchange& CloseWhenIdle();
  Exchange& Header(std::string name, std::string value);

  static Exchange Packets(std::vector<Packet> packets);
  // One final packet carrying `payload` (an answer record, or a special
  // answer such as "-401").
  static Exchange Final(std::string payload);
  static Exchange Raw(std::string body, int status = 200);
};

// The gateway's reaction to one request. The first exchange answers it; the
// later ones wait in the pending table under the request's GUID and answer,
// in order, the next requests that carry the same GUID (the poll after a
// switch or a final packet with progress, or the resend after a retry).
// Once nothing is pending, the exchange that completed the answer is kept
// under the GUID, without its scripted faults (kept_answer.h): the same
// request sent again, or a poll of it, is answered from it and the handler
// does not run again. A poll naming a request the gateway never read is
// answered with an error record, that no answer is pending.
struct Reply {
  std::vector<Exchange> exchanges;

  Reply() = default;
  Reply(Exchange first) { exchanges.push_back(std::move(first)); }
  Reply& Then(Exchange next) {
    exchanges.push_back(std::move(next));
    return *this;
  }
};

}  // namespace qv::gateway
