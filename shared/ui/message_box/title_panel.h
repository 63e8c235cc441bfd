#pragma once
// The flat title strip of message dialogs, which stand without a system
// caption bar: the caption in white bold on the type's colour, a close
// glyph that cancels, and dragging the dialog by the strip.
#include <QString>

#include "shared/ui/message_box/dialog_types.h"
#include "shared/ui/style/color.h"

class QDialog;
class QWidget;

namespace qv::ui {

class TFlatPanel;

inline constexpr int kDialogTitleHeight = 21;

TColor TitleColor(TMsgDlgType type);

// Builds the strip "Title" on the form: the label "TitleLabel", the close
// button "Close" and the panel "Separator" at its right.
TFlatPanel* CreateDialogTitlePanel(QDialog& form, const QString& caption, TMsgDlgType type);

// Pressing any mouse button but the right one on `strip` and moving drags
// the strip's window.
void MakeDragHandle(QWidget& strip);

}  // namespace qv::ui
