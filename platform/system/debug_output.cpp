#include "platform/system/debug_output.h"

#include <cstdio>

#include "platform/system/environment.h"
#include "platform/text/utf.h"

namespace qv::sys {
namespace {

struct SinkState {
  std::mutex mutex;
  DebugOutputSink sink;
  // The variable's presence as last read, and the count of environment
  // changes it was read at: the busy paths ask several times per server
  // call, and a look-up without case walks the whole environment.
  std::uint64_t readAt = ~std::uint64_t{0};
  bool defaultWrites = false;
};

SinkState& State() {
  static SinkState* state = new SinkState;
  return *state;
}

// Under the state's mutex.
bool DefaultSinkWrites(SinkState& state) {
  const std::uint64_t changes = EnvironmentChanges();
  if (state.readAt != changes) {
    state.defaultWrites = GetEnv("QV_DEBUG_OUTPUT").has_value();
    state.readAt = changes;
  }
  return state.defaultWrites;
}

// The text is made only when somebody takes it.
template <class MakeText>
void Emit(MakeText&& make) {
  SinkState& state = State();
  std::lock_guard<std::mutex> guard(state.mutex);
  if (state.sink) {
    state.sink(make());
  } else if (DefaultSinkWrites(state)) {
    const std::string text = make();
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  }
}

}  // namespace

bool DebugOutputWanted() {
  SinkState& state = State();
  std::lock_guard<std::mutex> guard(state.mutex);
  return static_cast<bool>(state.sink) || DefaultSinkWrites(state);
}

DebugOutputSink SetDebugOutputSink(DebugOutputSink sink) {
  SinkState& state = State();
  std::lock_guard<std::mutex> guard(state.mutex);
  DebugOutputSink previous = std::move(state.sink);
  state.sink = std::move(sink);
  return previous;
}

DebugOutputCapture::DebugOutputCapture() {
  previous_ = SetDebugOutputSink([this](std::string_view text) {
    std::lock_guard<std::mutex> guard(mutex_);
    texts_.emplace_back(text);
  });
}

DebugOutputCapture::~DebugOutputCapture() { SetDebugOutputSink(std::move(previous_)); }

std::vector<std::string> DebugOutputCapture::Texts() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return texts_;
}

std::string DebugOutputCapture::Joined() const {
  std::lock_guard<std::mutex> guard(mutex_);
  std::string all;
  for (const auto& text : texts_) all += text;
  return all;
}

}  // namespace qv::sys

void OutputDebugStringA(const char* text) {
  if (text != nullptr) qv::sys::Emit([text] { return std::string(text); });
}

void OutputDebugStringW(LPCWSTR text) {
  if (text != nullptr) qv::sys::Emit([text] { return qv::text::Utf16ToUtf8(text); });
}
