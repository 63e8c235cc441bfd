#include "platform/system/debug_output.h"

#include <cstdio>

#include "platform/system/environment.h"
#include "platform/text/utf.h"

namespace qv::sys {
namespace {

struct SinkState {
  std::mutex mutex;
  DebugOutputSink sink;
};

SinkState& State() {
  static SinkState* state = new SinkState;
  return *state;
}

bool DefaultSinkWrites() { return GetEnv("QV_DEBUG_OUTPUT").has_value(); }

// The text is made only when somebody takes it.
template <class MakeText>
void Emit(MakeText&& make) {
  SinkState& state = State();
  std::lock_guard<std::mutex> guard(state.mutex);
  if (state.sink) {
    state.sink(make());
  } else if (DefaultSinkWrites()) {
    const std::string text = make();
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  }
}

}  // namespace

bool DebugOutputWanted() {
  SinkState& state = State();
  std::lock_guard<std::mutex> guard(state.mutex);
  return static_cast<bool>(state.sink) || DefaultSinkWrites();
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
