#include "setup/routines/messages.h"

#include <mutex>
#include <utility>

#include "platform/locks/ranked.h"

namespace qv::setup {
namespace {

struct SinkSlot {
  // A leaf: the sink is copied out and called with no lock held.
  qv::locks::Mutex lock{qv::locks::Rank::kLeaf, "set-up message sink"};
  MessageSink sink;
};

SinkSlot& Slot() {
  static SinkSlot slot;
  return slot;
}

}  // namespace

MessageSink SetMessageSink(MessageSink sink) {
  SinkSlot& slot = Slot();
  std::lock_guard guard(slot.lock);
  std::swap(slot.sink, sink);
  return sink;
}

void ShowMessage(const std::string& text, MessageKind kind) {
  MessageSink sink;
  {
    SinkSlot& slot = Slot();
    std::lock_guard guard(slot.lock);
    sink = slot.sink;
  }
  if (sink) sink(text, kind);
}

}  // namespace qv::setup
