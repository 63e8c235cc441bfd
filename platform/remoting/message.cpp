/*
 * Turns message headers and bodies into bytes and back. MessageWriter appends a body behind
 * reserved header bytes, which Finish fills once the length is known; on the other side
 * ParseHeader checks the header and MessageReader walks the body. Numbers are copied in the host's
 * byte order, so the little-endian wire form needs a little-endian host.
 */
#include "platform/remoting/message.h"

#include <cstring>

namespace qv::remoting {

std::optional<MessageHeader> ParseHeader(std::span<const std::uint8_t, kHeaderSize> bytes) {
  MessageHeader h;
  std::memcpy(&h.length, bytes.data(), 4);
  const std::uint8_t type = bytes[4];
  if (bytes[5] || bytes[6] || bytes[7]) return std::nullopt;
  if (type < static_cast<std::uint8_t>(MessageType::kRequest) || type > static_cast<std::uint8_t>(MessageType::kRelease))
    return std::nullopt;
  if (h.length > kMaxBody) return std::nullopt;
  h.type = static_cast<MessageType>(type);
  std::memcpy(&h.call_id, bytes.data() + 8, 8);
  std::memcpy(&h.chain, bytes.data() + 16, 8);
  return h;
}

void WriteHeader(const MessageHeader& header, std::uint8_t* out) {
  std::memcpy(out, &header.length, 4);
  out[4] = static_cast<std::uint8_t>(header.type);
  out[5] = out[6] = out[7] = 0;
  std::memcpy(out + 8, &header.call_id, 8);
  std::memcpy(out + 16, &header.chain, 8);
}

void MessageWriter::Raw(const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  bytes_.insert(bytes_.end(), p, p + size);
}

void MessageWriter::Text(const char16_t* data, std::size_t units) {
  U32(static_cast<std::uint32_t>(units));
  Raw(data, units * sizeof(char16_t));
}

std::vector<std::uint8_t> MessageWriter::Finish(MessageType type, std::uint64_t call_id, std::uint64_t chain) {
  MessageHeader h;
  h.length = static_cast<std::uint32_t>(BodySize());
  h.type = type;
  h.call_id = call_id;
  h.chain = chain;
  WriteHeader(h, bytes_.data());
  return std::move(bytes_);
}

bool MessageReader::Raw(void* out, std::size_t size) {
  // pos_ never passes the end, so this subtraction cannot wrap, while pos_ + size could for a huge
  // size.
  if (!ok_ || body_.size() - pos_ < size) {
    ok_ = false;
    return false;
  }
  if (size) std::memcpy(out, body_.data() + pos_, size);
  pos_ += size;
  return true;
}

bool MessageReader::Text(std::u16string* out, bool* is_null) {
  std::uint32_t units = 0;
  if (!U32(&units)) return false;
  // The null mark has to be told apart before the bounds check, which would refuse it as a count.
  if (units == 0xFFFFFFFFu) {
    out->clear();
    *is_null = true;
    return true;
  }
  if (!CanHold(units, sizeof(char16_t)) || !Charge(units, sizeof(char16_t))) {
    ok_ = false;
    return false;
  }
  out->resize(units);
  *is_null = false;
  return Raw(out->data(), units * sizeof(char16_t));
}

bool MessageReader::CanHold(std::uint64_t count, std::size_t item_size) const {
  if (!ok_) return false;
  const std::uint64_t left = body_.size() - pos_;
  // Dividing keeps a huge count from overflowing a product: with 9 bytes left, 4 two-byte units
  // fit and 5 do not.
  return item_size == 0 ? count <= left : count <= left / item_size;
}

}  // namespace qv::remoting

namespace qv::remoting {

bool MessageReader::Charge(std::uint64_t count, std::size_t item_size) {
  if (!ok_) return false;
  if (item_size && count > allowance_ / item_size) {
    ok_ = false;
    return false;
  }
  // The check above keeps the product within allowance_, so nothing wraps. A 10-byte body starts
  // at 80; a text of 3 units costs 6 and leaves 74.
  allowance_ -= count * item_size;
  return true;
}

}  // namespace qv::remoting
