#pragma once
// The message dialogs of the system: every message box goes through
// MessageDlg, which builds the dialog with the hook table and shows it in
// the modal loop below.
#include <QDialog>
#include <QString>

#include "shared/ui/message_box/dialog_hooks.h"
#include "shared/ui/message_box/dialog_types.h"

class QAbstractButton;

namespace qv::ui {

class TMessageForm : public QDialog {
 public:
  TMessageForm(TMsgDlgType type, QWidget* parent = nullptr);

  TMsgDlgType Type() const { return type_; }
  // The body colour, $BBGGRR.
  TColor Color() const { return color_; }
  void SetColor(TColor color);
  // The button that Escape and closing the window answer with.
  void SetCancelButton(QAbstractButton* button) { cancel_button_ = button; }

  void reject() override;

 private:
  TMsgDlgType type_;
  TColor color_ = 0;
  QAbstractButton* cancel_button_ = nullptr;
};

// The body colour of a dialog type.
TColor DialogBodyColor(TMsgDlgType type);

// Builds the dialog, not shown. Its controls: "Message" (the text),
// "Image" (the icon, when the type has one), one button per entry of
// `buttons` named after it ("OK", "Cancel", "Yes" ...), and what the title
// hook adds ("Title").
TMessageForm* CreateMessageDialog(const QString& message, TMsgDlgType type, const TMsgDlgButtons& buttons,
                                  const TMessageDialogHooks& hooks = MessageDialogHooks());

// Shows the form modally and answers its modal result. While a web
// browser control newer than version 6 is installed, the window that was
// active before is disabled for that time (an unreadable version counts as
// none).
int ExecModal(QDialog& form);

// Builds, shows and frees a message dialog; answers the modal result of
// the button that closed it. `help_context` is what the Help button shows.
int MessageDlg(const QString& message, TMsgDlgType type, const TMsgDlgButtons& buttons, int help_context = 0);

}  // namespace qv::ui
