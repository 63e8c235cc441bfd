/*
 * Lays out an exchange's body as bytes and sends it in blocks. PlanBody frames the packets or
 * takes the raw body, notes what the signature covers, then compresses if asked and measures the
 * file part. PrepareBody does this ahead of time and stores the plan with its signatures in the
 * exchange. WriteBody walks the plan from offset 0, and BodyPlan::Read supplies bytes from the
 * head in memory or from the file part, which is generated as it is read.
 */
#include "tests/gateway/lib/body_plan.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "tests/gateway/lib/gzip.h"
#include "tests/gateway/lib/kept_answer.h"
#include "tests/gateway/lib/signature.h"

namespace qv::gateway {
namespace {

constexpr std::size_t kWriteBlock = 64 * 1024;

// Four length bytes precede each chunk and four zero bytes end the part: 10 bytes in chunks of 4
// are 3 chunks, so 10 + 12 + 4 = 26. An empty file is just the 4 end bytes. The chunk size must
// not be zero here; PlanBody sees to that.
std::uint64_t ChunkedFileSize(const FilePart& file) {
  const std::uint64_t chunk = file.chunkSize;
  const std::uint64_t chunks = (file.size + chunk - 1) / chunk;
  return file.size + 4 * chunks + 4;
}

void PutBigEndian32(std::uint32_t value, char out[4]) {
  out[0] = static_cast<char>(value >> 24);
  out[1] = static_cast<char>(value >> 16);
  out[2] = static_cast<char>(value >> 8);
  out[3] = static_cast<char>(value);
}

// Bytes of the file part as sent, from `offset` of that part.
void ReadFilePart(const FilePart& file, std::uint64_t offset, char* out, std::size_t count) {
  if (!file.chunked) {
    file.fill(offset, out, count);
    return;
  }
  // A full chunk takes a fixed number of bytes on the wire, so a division finds the chunk for an
  // offset, even in the middle of a length header. With size 10 and chunks of 4, offset 17 gives
  // index 2 and within 1: the second header byte of the last chunk, whose data starts at file
  // offset 8 and is 2 bytes long. The range must lie inside the part.
  const std::uint64_t framed = 4 + static_cast<std::uint64_t>(file.chunkSize);
  const std::uint64_t dataEnd = ChunkedFileSize(file) - 4;
  while (count > 0) {
    if (offset >= dataEnd) {  // the end chunk: a zero length
      const std::size_t n = std::min<std::uint64_t>(count, 4 - (offset - dataEnd));
      std::memset(out, 0, n);
      out += n;
      offset += n;
      count -= n;
      continue;
    }
    const std::uint64_t index = offset / framed;
    const std::uint64_t within = offset % framed;
    const std::uint64_t chunkStart = index * file.chunkSize;
    // The last chunk may be short, and both its header and its data are cut to this length.
    const std::uint64_t chunkLength = std::min<std::uint64_t>(file.chunkSize, file.size - chunkStart);
    std::size_t n;
    if (within < 4) {
      char header[4];
      PutBigEndian32(static_cast<std::uint32_t>(chunkLength), header);
      n = std::min<std::uint64_t>(count, 4 - within);
      std::memcpy(out, header + within, n);
    } else {
      const std::uint64_t dataOffset = within - 4;
      n = std::min<std::uint64_t>(count, chunkLength - dataOffset);
      file.fill(chunkStart + dataOffset, out, n);
    }
    out += n;
    offset += n;
    count -= n;
  }
}

}  // namespace

namespace {

void AppendPacket(const Packet& packet, std::string& text) {
  text += '<';
  text.push_back(packet.kind);
  text += ',';
  // An announced size changes this number alone; the payload still goes out whole. Without one, a
  // final packet carrying "-401" becomes "<R,4>-401".
  text += std::to_string(packet.announcedSize.value_or(packet.payload.size()));
  for (const auto& [name, value] : packet.params) {
    text += ',';
    text += name;
    text += '=';
    text += value;
  }
  text += '>';
  text += packet.payload;
}

}  // namespace

std::string EncodePacket(const Packet& packet) {
  std::string text;
  AppendPacket(packet, text);
  return text;
}

void BodyPlan::Read(std::uint64_t offset, char* out, std::size_t count) const {
  // A range may straddle the head and the file part: the first piece is copied here, and what is
  // left starts at offset 0 of the file part. A range within Size() needs no file when it ends in
  // the head.
  if (offset < head.size()) {
    const std::size_t n = std::min<std::uint64_t>(count, head.size() - offset);
    std::memcpy(out, head.data() + offset, n);
    out += n;
    offset += n;
    count -= n;
  }
  if (count > 0) ReadFilePart(*file, offset - head.size(), out, count);
}

BodyPlan PlanBody(const Exchange& exchange, bool clientAcceptsGzip) {
  BodyPlan plan;
  if (exchange.rawBody) {
    plan.head = *exchange.rawBody;
    // A raw body leaves packetEnds empty, so packetDelay adds no pauses to it.
    plan.signedBytes = *exchange.rawBody;
  } else {
    std::size_t size = 0;
    for (const Packet& packet : exchange.packets) size += packet.payload.size() + 64;
    plan.head.reserve(size);
    for (const Packet& packet : exchange.packets) {
      AppendPacket(packet, plan.head);
      plan.packetEnds.push_back(plan.head.size());
    }
    if (!exchange.packets.empty()) plan.signedBytes = exchange.packets.back().payload;
  }
  const bool gzip = exchange.gzip == GzipMode::kAlways ||
                    (exchange.gzip == GzipMode::kWhenAccepted && clientAcceptsGzip);
  // This has to follow the steps above: the signature covers the uncompressed payload, and the
  // packet offsets mean nothing in the compressed head. The file part is not compressed.
  if (gzip) {
    plan.head = Gzip(plan.head);
    plan.packetEnds.clear();
    plan.gzipped = true;
  }
  if (exchange.file) {
    plan.file = exchange.file;
    // Done before the size is computed, since ChunkedFileSize divides by it.
    if (plan.file->chunkSize == 0) plan.file->chunkSize = 65536;
    plan.fileBytesOnWire = plan.file->chunked ? ChunkedFileSize(*plan.file) : plan.file->size;
  }
  return plan;
}

void PrepareBody(Exchange& exchange, std::string_view signatureIdentifier) {
  // A second call must not lay the body out again, because the packets and raw body have been
  // cleared by then.
  if (exchange.prepared || exchange.gzip == GzipMode::kWhenAccepted) return;
  auto prepared = std::make_shared<PreparedBody>();
  // Asked while the exchange still holds its packets, which are cleared below.
  prepared->completesTheAnswer = CompletesTheAnswer(exchange);
  prepared->plan = PlanBody(exchange, false);
  prepared->signature = Signature(signatureIdentifier, prepared->plan.signedBytes);
  prepared->wrongSignature = Signature(std::string(signatureIdentifier) + "-wrong", prepared->plan.signedBytes);
  // Both signatures are made by now, so this second copy of the payload can go.
  prepared->plan.signedBytes = std::string();
  exchange.packets.clear();
  exchange.rawBody.reset();
  exchange.prepared = std::move(prepared);
}

bool WriteBody(const BodyPlan& plan, const Exchange& exchange, const WriteFn& write, const PauseFn& pause) {
  std::vector<BodyPause> pauses = exchange.pauses;
  if (exchange.packetDelay && plan.packetEnds.size() > 1) {
    // The last packet's end is left out: three packets give two pauses.
    for (std::size_t i = 0; i + 1 < plan.packetEnds.size(); ++i) {
      pauses.push_back(BodyPause{plan.packetEnds[i], *exchange.packetDelay, {}});
    }
  }
  // Blocks are cut at the next pause, so the list must be in offset order. Stability keeps pauses
  // at the same offset in the order they were scripted, with packet delays after them.
  std::stable_sort(pauses.begin(), pauses.end(),
                   [](const BodyPause& a, const BodyPause& b) { return a.at < b.at; });

  const std::uint64_t total = plan.Size();
  // A drop point at or beyond the end cuts nothing, and the write then counts as complete.
  const std::uint64_t end = exchange.dropAfter ? std::min(*exchange.dropAfter, total) : total;
  std::vector<char> block(kWriteBlock);
  std::uint64_t offset = 0;
  std::size_t nextPause = 0;
  while (true) {
    // Runs before the end check, so a pause exactly at the drop point or at the end of the body
    // still happens; later ones are not reached.
    while (nextPause < pauses.size() && pauses[nextPause].at <= offset) {
      // A pause at offset 0 still comes after the headers.
      if (pauses[nextPause].at == offset && !pause(pauses[nextPause])) return false;
      ++nextPause;
    }
    if (offset >= end) break;
    std::uint64_t stop = end;
    // Stopping at the next pause puts exactly the bytes before it on the wire: a 100-byte body
    // with a pause at 30 goes out as 30 and then 70. Pauses at the current offset are already used
    // up, so the block is not empty.
    if (nextPause < pauses.size()) stop = std::min(stop, pauses[nextPause].at);
    const std::size_t n = std::min<std::uint64_t>(stop - offset, block.size());
    plan.Read(offset, block.data(), n);
    if (!write(block.data(), n)) return false;
    offset += n;
  }
  return end == total;
}

}  // namespace qv::gateway
