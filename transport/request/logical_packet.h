#pragma once
// The framing of answer bodies: a sequence of logical packets, each
// "<" kind "," size ["," name "=" value ...] ">" followed by exactly size
// bytes of payload. Kinds: "P" progress (payload: a progress text), "R"
// the final answer, "S" switch (the server ends this exchange and the
// client polls), "T" retry (send the request again).
//
// The reader keeps the bytes not yet consumed and reads them by offset, so
// consuming a packet never moves the rest; a packet header is looked for
// only in the first 64 KiB of unread bytes.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::transport {

enum class PacketKind : int { kNone = 0, kProgress = 1, kFinal = 2, kSwitch = 3, kRetry = 4 };

// Takes the payload of a final packet piece by piece as it arrives, for a
// reader that is not to keep it.
class TFinalPayloadSink {
 public:
  // A final packet's header announced `size` bytes of payload.
  virtual void BeginFinalPayload(std::uint64_t size) = 0;
  // The next bytes of that payload, in order; never more than announced.
  virtual void FinalPayloadPiece(std::string_view bytes) = 0;

 protected:
  ~TFinalPayloadSink() = default;
};

inline constexpr std::size_t kMaxPacketHeaderBytes = 64 * 1024;
// A payload claimed larger than this grows as it arrives.
inline constexpr std::uint64_t kMaxPayloadReserve = std::uint64_t{1} << 30;

class TLogicalPacketReader {
 public:
  enum class Result {
    kIncomplete,  // more bytes are needed
    kCompleted,   // a packet was consumed and handed to the callback
    kNoPacket,    // the bytes are no packet: the kind is now final
  };

  void Append(std::string_view chunk);
  // While a final payload goes to the sink, there is always a step to take.
  bool Empty() const { return !streaming_ && offset_ >= buffer_.size(); }
  std::string_view Unread() const { return std::string_view(buffer_).substr(offset_); }
  // Forgets the unread bytes and any pending header.
  void Clear();

  // One step: reads a header when none is pending, then the payload when
  // all of it is there. `completed` receives the payload before the
  // packet is consumed. A final packet takes the rest of the bytes with it.
  // An unknown kind, a size that is no number, or a header that does not
  // end within the limit make the kind final with no packet; with
  // `sessionOpening` false an unknown kind also records the parameter
  // "HasProgress = N".
  Result ParsePacket(bool sessionOpening, const std::function<void(std::string_view payload)>& completed);
  // Only inside `completed` of a final packet: its payload moved out of the
  // reader instead of copied (the payload view is gone then, and the
  // reader empty, as after any final packet).
  std::string TakeFinalPayload();
  // From now on the payload of each final packet goes to `sink` as it
  // arrives instead of into the reader (null: kept as before); `completed`
  // then gets an empty payload. Whatever follows the payload is dropped, as
  // with any final packet.
  void StreamFinalPayloads(TFinalPayloadSink* sink) { sink_ = sink; }
  // The final packet last completed went to the sink.
  bool FinalPayloadStreamed() const { return streamedLast_; }

  PacketKind Kind() const { return kind_; }
  void SetKind(PacketKind kind) { kind_ = kind; }
  // -1 before the first header of an exchange.
  std::int64_t Size() const { return size_; }
  void SetSize(std::int64_t size) { size_ = size; }
  bool HeaderPending() const { return headerPending_; }

  // "name=value" items of the last header.
  const std::vector<std::u16string>& Parameters() const { return parameters_; }
  void ClearParameters() { parameters_.clear(); }
  // The value of the item named exactly `name` (letter case aside).
  std::optional<std::u16string> Parameter(std::u16string_view name) const;

 private:
  Result Fail(bool unknownKind, bool sessionOpening);
  // Hands the sink what it still lacks of the payload from `bytes`.
  void PassOn(std::string_view bytes);

  std::string buffer_;
  std::size_t offset_ = 0;
  std::size_t payloadStart_ = 0;  // offset of the pending packet's payload
  bool headerPending_ = false;
  PacketKind kind_ = PacketKind::kNone;
  std::int64_t size_ = -1;
  std::vector<std::u16string> parameters_;
  TFinalPayloadSink* sink_ = nullptr;
  // The pending final packet's payload goes to the sink; streamed_ bytes
  // of it went so far.
  bool streaming_ = false;
  std::uint64_t streamed_ = 0;
  bool streamedLast_ = false;
};

}  // namespace qv::transport
