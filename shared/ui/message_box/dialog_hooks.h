#pragma once
// The routines the message-dialog builder asks for the dialog's colour,
// buttons, icon and flat title strip. An empty entry gives the plain
// dialog: button-face colour, standard push buttons, no icon image, no
// title strip. MessageDialogHooks() is the table every message dialog of
// the process uses; its entries are the system's own from the first use on
// and do not change afterwards.
#include <QString>
#include <functional>

#include "shared/ui/message_box/dialog_types.h"
#include "shared/ui/style/color.h"

class QAbstractButton;
class QDialog;
class QPixmap;
class QWidget;

namespace qv::ui {

struct TMessageDialogHooks {
  std::function<TColor()> form_color;
  // A new button owned by the form.
  std::function<QAbstractButton*(QDialog& form)> button_factory;
  // Draws icon `index` into the bitmap.
  std::function<void(QPixmap& bitmap, int index)> icon_loader;
  // The title strip, owned by the form, or null.
  std::function<QWidget*(QDialog& form, const QString& caption, TMsgDlgType type)> title_panel_factory;
  std::function<int()> title_height;
};

// The system's hooks: the scheme's frame colour, transparent flat buttons,
// the icons of the dialogs' resources, the coloured title strip 21 pixels
// high.
TMessageDialogHooks SystemDialogHooks();

const TMessageDialogHooks& MessageDialogHooks();

}  // namespace qv::ui
