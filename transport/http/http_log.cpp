#include "transport/http/http_log.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/text/utf.h"
#include "shared/log/transport_log.h"
#include "platform/locks/ranked.h"

namespace qv::transport {

namespace {

struct SinkSlot {
  qv::locks::Mutex mutex{qv::locks::Rank::kLog, "http log"};
  std::shared_ptr<const HttpLogSink> sink;
  std::atomic<bool> enabled{false};
};

SinkSlot& Slot() {
  static SinkSlot slot;
  return slot;
}

void Write(HttpLogLevel level, std::u16string_view line) {
  SinkSlot& slot = Slot();
  if (!slot.enabled.load(std::memory_order_acquire)) {
    // Without a sink of its own the component writes the transport's log.
    shared::TQvLoger& log = shared::TransportLog();
    if (!log.Enabled()) return;
    if (level == HttpLogLevel::kError) {
      log.LogError(line);
    } else {
      log.Log(line);
    }
    return;
  }
  std::shared_ptr<const HttpLogSink> sink;
  {
    std::lock_guard<qv::locks::Mutex> lock(slot.mutex);
    sink = slot.sink;
  }
  if (sink && *sink) (*sink)(level, line);
}

}  // namespace

HttpLogSink SetHttpLogSink(HttpLogSink sink) {
  SinkSlot& slot = Slot();
  std::lock_guard<qv::locks::Mutex> lock(slot.mutex);
  HttpLogSink previous = slot.sink ? *slot.sink : HttpLogSink();
  const bool enabled = static_cast<bool>(sink);
  slot.sink = enabled ? std::make_shared<const HttpLogSink>(std::move(sink)) : nullptr;
  slot.enabled.store(enabled, std::memory_order_release);
  return previous;
}

bool HttpLogEnabled() {
  return Slot().enabled.load(std::memory_order_acquire) || shared::TransportLog().Enabled();
}

void HttpLog(std::u16string_view line) { Write(HttpLogLevel::kInfo, line); }

void HttpLogError(std::u16string_view line) { Write(HttpLogLevel::kError, line); }

std::u16string LogNumber(std::int64_t value) { return text::Utf8ToUtf16(std::to_string(value)); }

std::u16string LogHex8(std::uint32_t value) {
  static const char16_t kDigits[] = u"0123456789ABCDEF";
  std::u16string out(8, u'0');
  for (int i = 7; i >= 0; --i) {
    out[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
    value >>= 4;
  }
  return out;
}

std::u16string LogBool(bool value) { return value ? u"True" : u"False"; }

std::u16string LogText(std::string_view utf8) { return text::Utf8ToUtf16(utf8); }

}  // namespace qv::transport
