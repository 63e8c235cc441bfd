// Answer framing reads whatever the network delivers, split wherever TCP
// split it: "<kind,size[,items]>payload" packets must never be read out of
// bounds, loop, or take a payload larger than what was announced. The
// first byte picks the session-opening flag and where the bytes are split.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "transport/request/logical_packet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qv::transport;
  if (size == 0) return 0;
  const bool sessionOpening = data[0] & 1;
  const std::size_t step = 1 + (data[0] >> 1);
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  TLogicalPacketReader reader;
  std::size_t payloads = 0;
  for (std::size_t at = 0; at < bytes.size() || at == 0; at += step) {
    reader.Append(bytes.substr(at, step));
    // Each step consumes a header or a packet, so a round ends within as
    // many steps as there are bytes.
    for (std::size_t guard = 0; guard <= bytes.size() + 1; ++guard) {
      const TLogicalPacketReader::Result result = reader.ParsePacket(sessionOpening, [&](std::string_view payload) {
        if (reader.Size() >= 0 && payload.size() > static_cast<std::uint64_t>(reader.Size()) &&
            reader.Kind() != PacketKind::kFinal)
          __builtin_trap();
        ++payloads;
      });
      if (result != TLogicalPacketReader::Result::kCompleted) break;
      if (guard == bytes.size() + 1) __builtin_trap();
    }
    if (reader.Kind() == PacketKind::kFinal) break;
    if (bytes.empty()) break;
  }
  (void)reader.Parameters();
  (void)reader.Parameter(u"HasProgress");
  if (payloads > bytes.size() + 1) __builtin_trap();
  return 0;
}
