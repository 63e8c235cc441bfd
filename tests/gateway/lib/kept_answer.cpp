/*
 * Decides whether a scripted exchange finishes its answer and, if it does, copies it with the
 * delivery faults removed.
 */
#include "tests/gateway/lib/kept_answer.h"

#include "platform/text/case.h"
#include "tests/gateway/lib/body_plan.h"

namespace qv::gateway {

bool CompletesTheAnswer(const Exchange& exchange) {
  // A prepared exchange carries its own verdict, which takes precedence over the packets.
  if (exchange.prepared) return exchange.prepared->completesTheAnswer;
  // The emptiness test also protects back() below, which needs at least one packet.
  if (exchange.rawBody || exchange.packets.empty()) return false;
  const Packet& last = exchange.packets.back();
  if (last.kind != 'R' || last.announcedSize) return false;
  for (const auto& [name, value] : last.params)
    if (text::EqualsNoCase(name, "HasProgress") && text::EqualsNoCase(value, "Y")) return false;
  return true;
}

std::optional<Exchange> KeptAnswer(const Exchange& exchange) {
  if (!CompletesTheAnswer(exchange)) return std::nullopt;
  // Works on a copy, so the caller's exchange keeps its faults.
  Exchange kept = exchange;
  kept.delayBeforeHeaders = {};
  kept.gateBeforeHeaders.clear();
  kept.pauses.clear();
  kept.dropAfter.reset();
  kept.closeBeforeStatus = false;
  kept.closeWhenIdle = false;
  kept.packetDelay.reset();
  return kept;
}

}  // namespace qv::gateway
