#pragma once
// Marks the application's main forms: an active global UI context makes
// every open one a key target (message 1267) when it comes up.
namespace qv::ui {

class IMainForm {
 public:
  virtual ~IMainForm() = default;
};

// The notification an edit control receives when the editing in it ends.
inline constexpr int kExitControlMessage = 45083;

}  // namespace qv::ui
