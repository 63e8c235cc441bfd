#pragma once
// Where the set-up's messages go. The program shows them in message boxes;
// without a sink (a test, a run with no window) they are dropped. Any
// thread may show a message; the sink is called outside the lock.
#include <functional>
#include <string>
#include <string_view>

namespace qv::setup {

// kNote: a line of the run's record (what it put back), never asked of
// the user: written to standard error, not shown in a box.
enum class MessageKind { kInformation, kWarning, kError, kNote };

using MessageSink = std::function<void(const std::string& text, MessageKind kind)>;

// Installs the sink and returns the one it replaces.
MessageSink SetMessageSink(MessageSink sink);
void ShowMessage(const std::string& text, MessageKind kind);

}  // namespace qv::setup
