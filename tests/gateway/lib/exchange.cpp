/*
 * Builds the packets, file parts and exchanges that tests script as replies. The static functions
 * create a value, and the chainable calls on Exchange then change it in place and return it.
 * Nothing is sent or checked here: pauses, drop points and headers are just recorded for the code
 * that writes the answer.
 */
#include "tests/gateway/lib/exchange.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace qv::gateway {

Packet Packet::Progress(std::string text) { return Packet{'P', std::move(text), {}, {}}; }

Packet Packet::Final(std::string payload, HeaderList params) {
  return Packet{'R', std::move(payload), std::move(params), {}};
}

Packet Packet::Switch() { return Packet{'S', {}, {}, {}}; }

Packet Packet::Retry() { return Packet{'T', {}, {}, {}}; }

FilePart FilePart::Bytes(std::string bytes) {
  // The fill function shares ownership of the bytes, so copies of the part use one buffer and it
  // lives as long as any of them.
  auto data = std::make_shared<const std::string>(std::move(bytes));
  FilePart part;
  part.size = data->size();
  part.fill = [data](std::uint64_t offset, char* out, std::size_t count) {
    // There is no bounds check: offset plus count must stay within size.
    std::memcpy(out, data->data() + offset, count);
  };
  return part;
}

std::uint8_t PatternByte(std::uint64_t offset) {
  // Not periodic at any power of two, so misplaced blocks show.
  return static_cast<std::uint8_t>((offset * 131) ^ (offset >> 9) ^ (offset >> 17));
}

FilePart FilePart::Pattern(std::uint64_t size) {
  FilePart part;
  part.size = size;
  part.fill = [](std::uint64_t offset, char* out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<char>(PatternByte(offset + i));
  };
  return part;
}

Exchange& Exchange::Split(std::uint64_t at, std::chrono::milliseconds delay) {
  // Pauses can be added in any order, since WriteBody sorts its own copy.
  pauses.push_back(BodyPause{at, delay, {}});
  return *this;
}

Exchange& Exchange::GateAt(std::uint64_t at, std::string gate) {
  pauses.push_back(BodyPause{at, std::chrono::milliseconds(0), std::move(gate)});
  return *this;
}

Exchange& Exchange::DropAfter(std::uint64_t bytes) {
  dropAfter = bytes;
  return *this;
}

Exchange& Exchange::CloseBeforeStatus() {
  closeBeforeStatus = true;
  return *this;
}

Exchange& Exchange::CloseWhenIdle() {
  closeWhenIdle = true;
  return *this;
}

Exchange& Exchange::Header(std::string name, std::string value) {
  // Appends without looking for the name, so repeated calls keep several entries of one header.
  headers.emplace_back(std::move(name), std::move(value));
  return *this;
}

Exchange Exchange::Packets(std::vector<Packet> packets) {
  Exchange e;
  e.packets = std::move(packets);
  return e;
}

Exchange Exchange::Final(std::string payload) { return Packets({Packet::Final(std::move(payload))}); }

Exchange Exchange::Raw(std::string body, int status) {
  Exchange e;
  e.status = status;
  e.rawBody = std::move(body);
  return e;
}

}  // namespace qv::gateway
