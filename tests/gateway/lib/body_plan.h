#pragma once
// The bytes of one exchange's body, laid out before anything is sent (the
// signature header depends on them), and the sequential writer that sends
// them with the exchange's pauses and drop point.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/gateway/lib/exchange.h"

namespace qv::gateway {

std::string EncodePacket(const Packet& packet);

struct BodyPlan {
  // Framed packets (gzipped when asked) or the raw body; with a file part,
  // this is the record part that X-QV-Content-Length announces.
  std::string head;
  // Offsets in `head` where each packet ends (empty when gzipped or raw).
  std::vector<std::uint64_t> packetEnds;
  // What X-QV-ID is computed over: the payload of the last packet, or the
  // raw body.
  std::string signedBytes;
  bool gzipped = false;
  std::optional<FilePart> file;
  std::uint64_t fileBytesOnWire = 0;

  std::uint64_t Size() const { return head.size() + fileBytesOnWire; }
  // Copies `count` bytes from `offset` of the body as sent.
  void Read(std::uint64_t offset, char* out, std::size_t count) const;
};

BodyPlan PlanBody(const Exchange& exchange, bool clientAcceptsGzip);

// A body that does not depend on the request, laid out and signed once, so
// that a large reply served many times is neither copied nor hashed per
// request.
struct PreparedBody {
  BodyPlan plan;  // without signedBytes
  std::string signature;       // X-QV-ID for SignatureMode::kValid
  std::string wrongSignature;  // and for SignatureMode::kWrong
  // The packets ended the request's answer (kept_answer.h).
  bool completesTheAnswer = false;
};

// Moves the exchange's packets (or raw body) into a prepared body signed
// with `signatureIdentifier`. An exchange whose body depends on the
// request (gzip when accepted) stays as it is.
void PrepareBody(Exchange& exchange, std::string_view signatureIdentifier);

// Called at a pause; false means the gateway is stopping and the body is
// abandoned.
using PauseFn = std::function<bool(const BodyPause& pause)>;
using WriteFn = std::function<bool(const char* data, std::size_t size)>;

// Writes the whole body through `write`, pausing as the exchange says.
// False when a write failed, a pause was abandoned, or the exchange drops
// the connection part-way.
bool WriteBody(const BodyPlan& plan, const Exchange& exchange, const WriteFn& write, const PauseFn& pause);

}  // namespace qv::gateway
