#pragma once
// The process's global UI context, as the forms and the styling routines see
// it. The context object registers itself here when it is made (and clears
// itself when it goes); until then the reference is empty.
#include <memory>
#include <string>

#include "platform/automation/guid.h"

class QWidget;

namespace qv::ui {

class IUIGlobalNBContext {
 public:
  static constexpr IID kIid{0x0935F7CA, 0xF211, 0x4F7E, {0x89, 0x80, 0xF1, 0xE3, 0x8E, 0xA3, 0xBD, 0xDF}};
  virtual ~IUIGlobalNBContext() = default;

  // The text value the context holds.
  virtual std::string GetText() const = 0;
  // Ends the editing in the active control of `form`, or of the focused
  // window when `form` is null.
  virtual void ExitActiveControl(QWidget* form) = 0;
};

// The context, or null after writing "Warning: global NB context is not
// initialized!" to the debugger output (on every such call).
std::shared_ptr<IUIGlobalNBContext> GetGlobalNBContext();
// Installs the context (null clears it); returns the one it replaces.
std::shared_ptr<IUIGlobalNBContext> SetGlobalNBContext(std::shared_ptr<IUIGlobalNBContext> context);

// Asks the context to end the editing in `form`'s active control (null: the
// focused window's). Nothing happens without a context; what the context
// raises goes to the caller.
void CommitActiveEdit(QWidget* form);

}  // namespace qv::ui
