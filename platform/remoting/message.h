#pragma once
// The messages of a remoting connection and the bounded reader and writer
// of their bodies.
//
// Every message is a 24-byte header followed by its body:
//   u32 body length (at most kMaxBody), u8 type, 3 bytes zero,
//   u64 call id (pairs a reply with its request), u64 chain (the logical
//   thread a request belongs to, so that a call back into a thread that waits
//   for its own call is served by that thread).
// Numbers are little-endian. A header with an unknown type, non-zero padding
// or a length above the limit ends the connection: the stream cannot be
// trusted after it. Bodies are read through MessageReader, which never reads
// past the end; what the values of one body take in memory is charged
// against one allowance of kAllocationFactor times the body's bytes, so a
// message never costs more than a small multiple of what it brought.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/automation/guid.h"

namespace qv::remoting {

enum class MessageType : std::uint8_t { kRequest = 1, kReply = 2, kRelease = 3 };

// The members a request may name. The numbers are part of what both sides
// speak; new ones are only ever added.
enum class Method : std::uint16_t {
  kQueryInterface = 1,
  kGetIDsOfNames = 2,
  kInvoke = 3,
  kFindConnectionPoint = 4,
  kGetConnectionInterface = 5,
  kAdvise = 6,
  kUnadvise = 7,
  kCreateInstance = 8,
  kLockServer = 9,
  kCallMember = 10,  // a member of a custom interface, by its place in the interface's chain
};

constexpr std::size_t kHeaderSize = 24;
constexpr std::uint32_t kMaxBody = 16u << 20;
// The densest value takes 2 bytes of a body (a VT_EMPTY element of a
// VARIANT array) and 16 in memory.
constexpr std::size_t kAllocationFactor = 8;

struct MessageHeader {
  std::uint32_t length = 0;
  MessageType type = MessageType::kRequest;
  std::uint64_t call_id = 0;
  std::uint64_t chain = 0;
};

// Empty for a header the connection must not go on after.
std::optional<MessageHeader> ParseHeader(std::span<const std::uint8_t, kHeaderSize> bytes);
void WriteHeader(const MessageHeader& header, std::uint8_t* out);

class MessageWriter {
 public:
  MessageWriter() { bytes_.resize(kHeaderSize); }  // the header is filled in last

  void U8(std::uint8_t v) { bytes_.push_back(v); }
  void U16(std::uint16_t v) { Raw(&v, sizeof v); }
  void U32(std::uint32_t v) { Raw(&v, sizeof v); }
  void U64(std::uint64_t v) { Raw(&v, sizeof v); }
  void I32(std::int32_t v) { Raw(&v, sizeof v); }
  void Raw(const void* data, std::size_t size);
  // A text as u32 count of UTF-16 units, then the units; a null text is
  // written as count 0xFFFFFFFF.
  void Text(const char16_t* data, std::size_t units);
  void NullText() { U32(0xFFFFFFFFu); }
  void Guid(const GUID& g) { Raw(&g, sizeof g); }

  std::size_t BodySize() const { return bytes_.size() - kHeaderSize; }

  // The objects of the sender whose references this message hands to the
  // peer; a message given up unsent gives them back (Connection::Forget).
  std::vector<std::uint64_t> exported;
  // The whole message with its header; the writer is spent after this.
  std::vector<std::uint8_t> Finish(MessageType type, std::uint64_t call_id, std::uint64_t chain);

 private:
  std::vector<std::uint8_t> bytes_;
};

class MessageReader {
 public:
  explicit MessageReader(std::span<const std::uint8_t> body)
      : body_(body), allowance_(static_cast<std::uint64_t>(body.size()) * kAllocationFactor) {}

  // Each read fails (returns false, leaves *out alone) once the body is
  // exhausted; a failure sticks, so a caller may read on and check ok() once.
  bool U8(std::uint8_t* out) { return Raw(out, sizeof *out); }
  bool U16(std::uint16_t* out) { return Raw(out, sizeof *out); }
  bool U32(std::uint32_t* out) { return Raw(out, sizeof *out); }
  bool U64(std::uint64_t* out) { return Raw(out, sizeof *out); }
  bool I32(std::int32_t* out) { return Raw(out, sizeof *out); }
  bool Guid(GUID* out) { return Raw(out, sizeof *out); }
  bool Raw(void* out, std::size_t size);
  // A text written by MessageWriter::Text; *is_null tells the null text.
  bool Text(std::u16string* out, bool* is_null);
  // Whether count items of at least item_size bytes each can still be in the
  // body: checked before anything is allocated for them.
  bool CanHold(std::uint64_t count, std::size_t item_size) const;
  // Charges count items of item_size bytes of memory, about to be allocated
  // for what is read, against the body's allowance; fails (and sticks) once
  // the allowance would be exceeded.
  bool Charge(std::uint64_t count, std::size_t item_size);

  std::size_t Remaining() const { return ok_ ? body_.size() - pos_ : 0; }
  bool ok() const { return ok_; }
  bool AtEnd() const { return ok_ && pos_ == body_.size(); }
  void Fail() { ok_ = false; }

 private:
  std::span<const std::uint8_t> body_;
  std::size_t pos_ = 0;
  std::uint64_t allowance_;
  bool ok_ = true;
};

}  // namespace qv::remoting
