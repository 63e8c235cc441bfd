/*
 * Cuts a stream of chunks into logical packets. Append stores the chunks, and each ParsePacket
 * call reads a header if none is pending, then completes the payload once all of it has arrived.
 * The state between calls is headerPending_, payloadStart_ and size_, so an incomplete packet is
 * resumed without reading its header again. When a sink is set, a final payload bypasses the
 * buffer: Append hands the chunks straight on and ParsePacket merely checks whether the announced
 * size was reached.
 */
#include "transport/request/logical_packet.h"

#include <algorithm>
#include <charconv>

#include "platform/memory/large_buffer.h"
#include "platform/text/case.h"
#include "platform/text/utf.h"
#include "shared/log/transport_log.h"

namespace qv::transport {
namespace {

void Log(std::u16string_view line) { shared::TransportLog().Log(line); }

std::u16string Wide(std::string_view bytes) { return qv::text::Utf8ToUtf16(bytes); }

}  // namespace

void TLogicalPacketReader::Append(std::string_view chunk) {
  if (streaming_) {
    PassOn(chunk);
    return;
  }
  if (offset_ > 0 && offset_ >= buffer_.size()) {
    buffer_.clear();
    offset_ = 0;
    payloadStart_ = 0;
  } else if (offset_ > 0 && offset_ >= buffer_.size() / 2) {
    // Drop what was consumed once it is at least half of the buffer, so
    // that the buffer stays within twice the unread bytes.
    buffer_.erase(0, offset_);
    // A pending payload start moves along with the bytes: with offset_ 60 and payloadStart_ 70 it
    // becomes 10. A start left over from a consumed packet lies before offset_ and becomes 0.
    payloadStart_ = payloadStart_ >= offset_ ? payloadStart_ - offset_ : 0;
    offset_ = 0;
  }
  buffer_.append(chunk);
}

void TLogicalPacketReader::PassOn(std::string_view bytes) {
  // Caps what the sink gets at the announced size: with size 100, 90 bytes streamed and a chunk of
  // 30, 10 are passed on and 20 dropped.
  const std::uint64_t missing = static_cast<std::uint64_t>(size_) - streamed_;
  const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(missing, bytes.size()));
  if (take == 0) return;
  sink_->FinalPayloadPiece(bytes.substr(0, take));
  streamed_ += take;
}

std::string TLogicalPacketReader::TakeFinalPayload() {
  std::string payload = std::move(buffer_);
  // A moved-from string has no specified content, and ParsePacket still reads the buffer's size
  // after the callback, so it is emptied explicitly.
  buffer_ = std::string();
  payload.erase(0, payloadStart_);
  payload.resize(static_cast<std::size_t>(size_));
  offset_ = 0;
  payloadStart_ = 0;
  return payload;
}

// The kind, size, parameters and sink stay as they are; the bytes and the progress within a packet
// are what is dropped.
void TLogicalPacketReader::Clear() {
  buffer_.clear();
  offset_ = 0;
  payloadStart_ = 0;
  headerPending_ = false;
  streaming_ = false;
}

std::optional<std::u16string> TLogicalPacketReader::Parameter(std::u16string_view name) const {
  for (const std::u16string& item : parameters_) {
    const std::size_t eq = item.find(u'=');
    // The first match wins, and the value starts after the first "=", so "a=b=c" gives "b=c".
    if (eq != std::u16string::npos && qv::text::EqualsNoCase(std::u16string_view(item).substr(0, eq), name))
      return item.substr(eq + 1);
  }
  return std::nullopt;
}

// Consumes nothing: the bytes stay in the buffer, where Unread() still gives them to the caller.
TLogicalPacketReader::Result TLogicalPacketReader::Fail(bool unknownKind, bool sessionOpening) {
  kind_ = PacketKind::kFinal;
  headerPending_ = false;
  if (unknownKind && !sessionOpening) parameters_.push_back(u"HasProgress = N");
  return Result::kNoPacket;
}

TLogicalPacketReader::Result TLogicalPacketReader::ParsePacket(
    bool sessionOpening, const std::function<void(std::string_view payload)>& completed) {
  const std::string_view unread = Unread();
  if (!headerPending_) {
    streamedLast_ = false;
    const std::size_t open = unread.find('<');
    // Bytes before "<" are skipped. Without any "<", a ">" still ends the search, but the header
    // is then empty and counts as an unknown kind.
    const std::size_t close = open == std::string_view::npos ? unread.find('>') : unread.find('>', open);
    if (close == std::string_view::npos) {
      if (unread.size() > kMaxPacketHeaderBytes) {
        Log(u"DataAvailable: ResponseType is Unrecognized (Error): no packet header");
        return Fail(false, sessionOpening);
      }
      return Result::kIncomplete;
    }
    parameters_.clear();
    const std::string_view header =
        open == std::string_view::npos || open > close ? std::string_view() : unread.substr(open + 1, close - open - 1);
    const std::size_t comma = header.find(',');
    const char kind = comma == std::string_view::npos || comma == 0 ? '\0' : header[0];
    switch (kind) {
      case 'P': kind_ = PacketKind::kProgress; break;
      case 'R': kind_ = PacketKind::kFinal; break;
      case 'S': kind_ = PacketKind::kSwitch; break;
      case 'T': kind_ = PacketKind::kRetry; break;
      default:
        Log(u"DataAvailable: ResponseType is Unrecognized (Error):" + Wide(unread.substr(0, std::min<std::size_t>(close + 1, 256))));
        return Fail(true, sessionOpening);
    }
    Log(u"DataAvailable: ResponseType=" + std::u16string(1, static_cast<char16_t>(kind)));
    // For "<R,12,A=1,B=2>" rest is "12,A=1,B=2", sizeText is "12" and the items are "A=1" and
    // "B=2". Without a second comma the whole rest is the size.
    std::string_view rest = header.substr(comma + 1);
    const std::size_t itemsAt = rest.find(',');
    const std::string_view sizeText = rest.substr(0, itemsAt);
    std::int64_t size = 0;
    const auto [end, error] = std::from_chars(sizeText.data(), sizeText.data() + sizeText.size(), size);
    // The whole text must be a number, and a negative one is refused here because later code casts
    // size_ to unsigned types.
    if (sizeText.empty() || error != std::errc() || end != sizeText.data() + sizeText.size() || size < 0) {
      Log(u"TGeneralHttpThr failed: packet size is not a number: " + Wide(sizeText.substr(0, 64)));
      return Fail(false, sessionOpening);
    }
    if (itemsAt != std::string_view::npos) {
      std::string_view items = rest.substr(itemsAt + 1);
      while (!items.empty()) {
        const std::size_t next = items.find(',');
        const std::string_view item = items.substr(0, next);
        // An item without "=" is dropped silently.
        if (item.find('=') != std::string_view::npos) parameters_.push_back(Wide(item));
        if (next == std::string_view::npos) break;
        items.remove_prefix(next + 1);
      }
    }
    Log(u"DataAvailable: ResponseSize=" + Wide(sizeText));
    size_ = size;
    headerPending_ = true;
    // close counts from the start of the unread bytes, so offset_ is added to get a position in
    // buffer_.
    payloadStart_ = offset_ + close + 1;
    if (kind_ == PacketKind::kFinal && sink_ != nullptr) {
      streaming_ = true;
      streamed_ = 0;
      sink_->BeginFinalPayload(static_cast<std::uint64_t>(size));
      // Payload bytes that came in the same chunk as the header go to the sink first, which keeps
      // the order; later chunks reach it through Append.
      PassOn(std::string_view(buffer_).substr(payloadStart_));
      buffer_.clear();
      offset_ = 0;
      payloadStart_ = 0;
    } else if (static_cast<std::uint64_t>(size) <= kMaxPayloadReserve) {
      // Room for the whole payload at once, so that a large answer is not
      // copied at every growth. The size is only the server's claim, but
      // reserved room that is never written takes no memory.
      buffer_.reserve(payloadStart_ + static_cast<std::size_t>(size));
      qv::sys::AdviseLargeBuffer(buffer_.data(), buffer_.capacity());
    }
  }

  if (streaming_) {
    // A size of 0 is met at once, so such a packet completes in the same call that read its
    // header.
    if (streamed_ < static_cast<std::uint64_t>(size_)) return Result::kIncomplete;
    streaming_ = false;
    streamedLast_ = true;
    if (completed) completed(std::string_view());
    headerPending_ = false;
    return Result::kCompleted;
  }

  const std::size_t available = buffer_.size() - payloadStart_;
  // Compared in 64 bits, so the cast to size_t below cannot cut the size: it is at most what the
  // buffer holds.
  if (static_cast<std::uint64_t>(available) < static_cast<std::uint64_t>(size_)) return Result::kIncomplete;
  const std::size_t size = static_cast<std::size_t>(size_);
  if (completed) completed(std::string_view(buffer_).substr(payloadStart_, size));
  headerPending_ = false;
  // A final packet drops whatever follows it. Other kinds consume just their payload, so with
  // payloadStart_ 8 and size 5 the next packet is looked for from 13.
  offset_ = kind_ == PacketKind::kFinal ? buffer_.size() : payloadStart_ + size;
  if (offset_ >= buffer_.size()) {
    buffer_.clear();
    offset_ = 0;
    payloadStart_ = 0;
  }
  return Result::kCompleted;
}

}  // namespace qv::transport
