/*
 * Ties a dialog type to its icon and caption, and fills the table of routines that the dialog
 * builder calls. SystemDialogHooks makes a new table at each call, while MessageDialogHooks keeps
 * one for the process. The entries are routines, not stored values, so colour and icons are looked
 * up when a dialog is built.
 */
#include "shared/ui/message_box/dialog_hooks.h"

#include <QDialog>
#include <QPainter>
#include <QPixmap>

#include "shared/ui/flat_buttons/flat_button.h"
#include "shared/ui/flat_controls/flat_panel.h"
#include "shared/ui/message_box/dialogs_res.h"
#include "shared/ui/message_box/title_panel.h"
#include "shared/ui/style/style_object.h"

namespace qv::ui {

// The enum values double as positions in the icon list: mtError is 1, so the error disc must be
// the second icon TDialogsDM adds.
int DialogIconIndex(TMsgDlgType type) { return type == TMsgDlgType::mtCustom ? -1 : int(type); }

QString DialogTypeCaption(TMsgDlgType type) {
  switch (type) {
    case TMsgDlgType::mtWarning: return "Warning";
    case TMsgDlgType::mtError: return "Error";
    case TMsgDlgType::mtInformation: return "Information";
    case TMsgDlgType::mtConfirmation: return "Confirm";
    case TMsgDlgType::mtCustom: break;
  }
  return QString();
}

TMessageDialogHooks SystemDialogHooks() {
  TMessageDialogHooks hooks;
  hooks.form_color = [] { return StyleObject().FrameColorBackground1(); };
  hooks.button_factory = [](QDialog& form) -> QAbstractButton* {
    auto* button = new TFlatButton(&form);
    button->SetTransparent(true);
    return button;
  };
  hooks.icon_loader = [](QPixmap& bitmap, int index) {
    QPainter painter(&bitmap);
    DialogsDM().Icons.Draw(painter, 0, 0, index);
  };
  hooks.title_panel_factory = [](QDialog& form, const QString& caption, TMsgDlgType type) -> QWidget* {
    return CreateDialogTitlePanel(form, caption, type);
  };
  hooks.title_height = [] { return kDialogTitleHeight; };
  return hooks;
}

const TMessageDialogHooks& MessageDialogHooks() {
  static const TMessageDialogHooks hooks = SystemDialogHooks();
  return hooks;
}

}  // namespace qv::ui
