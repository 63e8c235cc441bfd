/*
 * Builds the row of controls at the foot of a dialog and, on request, a second captioned edit box
 * beside the name box. Each control is stored straight into the dialog's own pointer through the
 * references in the parts structs, so the caller can use it as soon as the call returns. The
 * widgets are made with parents, so Qt deletes them along with the dialog. BuildBottomPanel must
 * run before AddExtraInfoPanel, which relies on the name panel and the layout set on it.
 */
#include "dialogs/base_dialog/bottom_panel.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogs/base_dialog/dialog_layout.h"

namespace qv::dialogs {

void BuildBottomPanel(QWidget* dialog, const TBottomPanelTexts& texts, const TBottomPanelParts& parts) {
  parts.Panel2 = NewPanel("Panel2", dialog);
  parts.Panel2->setFixedHeight(67);
  parts.Panel6 = NewPanel("Panel6", parts.Panel2);

  parts.NamePanel = NewPanel("NamePanel", parts.Panel6);
  parts.InfoName = new QLineEdit(parts.NamePanel);
  parts.InfoName->setObjectName("InfoName");
  parts.InfoName->setReadOnly(true);
  parts.InfoName->setMaxLength(255);
  // The box is made before its caption, because NewCaption needs the finished control as the
  // accelerator's target.
  parts.Label1 = NewCaption("Label1", texts.NameCaption, parts.InfoName, parts.NamePanel);
  auto* name_row = new QHBoxLayout(parts.NamePanel);
  name_row->setContentsMargins(0, 0, 0, 0);
  name_row->addWidget(parts.Label1);
  name_row->addWidget(parts.InfoName, 1);

  parts.TypePanel = NewPanel(texts.TypePanelName, parts.Panel6);
  parts.TypeCmb = new QComboBox(parts.TypePanel);
  parts.TypeCmb->setObjectName(texts.TypeBoxName);
  parts.Label2 = NewCaption("Label2", texts.TypeCaption, parts.TypeCmb, parts.TypePanel);
  auto* type_row = new QHBoxLayout(parts.TypePanel);
  type_row->setContentsMargins(0, 0, 0, 0);
  type_row->addWidget(parts.Label2);
  type_row->addWidget(parts.TypeCmb, 1);

  auto* fields = new QVBoxLayout(parts.Panel6);
  fields->setContentsMargins(4, 4, 4, 4);
  fields->addWidget(parts.NamePanel);
  fields->addWidget(parts.TypePanel);

  parts.Panel5 = NewPanel("Panel5", parts.Panel2);
  parts.OkBtn = new QPushButton(Tr("OK"), parts.Panel5);
  parts.OkBtn->setObjectName("OkBtn");
  parts.OkBtn->setDefault(true);
  // While OK is disabled, Enter does not accept the dialog; the dialog's own code has to enable
  // it.
  parts.OkBtn->setEnabled(false);
  parts.BitBtn2 = new QPushButton(texts.CloseCaption, parts.Panel5);
  parts.BitBtn2->setObjectName("BitBtn2");
  // Buttons in a QDialog are auto-default and would take over Enter while focused; this keeps OK
  // the default.
  parts.BitBtn2->setAutoDefault(false);
  auto* buttons = new QVBoxLayout(parts.Panel5);
  buttons->setContentsMargins(4, 4, 4, 4);
  buttons->addWidget(parts.OkBtn);
  buttons->addWidget(parts.BitBtn2);

  auto* bottom = new QHBoxLayout(parts.Panel2);
  bottom->setContentsMargins(0, 0, 0, 0);
  bottom->addWidget(parts.Panel6, 1);
  bottom->addWidget(parts.Panel5);
}

void AddExtraInfoPanel(QFrame* name_panel, const char* edit_name, const QString& caption,
                       const TExtraInfoParts& parts, int share) {
  parts.ExtraInfoPanel = NewPanel("ExtraInfoPanel", name_panel);
  parts.Edit = new QLineEdit(parts.ExtraInfoPanel);
  parts.Edit->setObjectName(edit_name);
  parts.Edit->setMaxLength(255);
  parts.ExtraInfoLbl = NewCaption("ExtraInfoLbl", caption, parts.Edit, parts.ExtraInfoPanel);
  auto* extra_row = new QHBoxLayout(parts.ExtraInfoPanel);
  extra_row->setContentsMargins(4, 0, 0, 0);
  extra_row->addWidget(parts.ExtraInfoLbl);
  extra_row->addWidget(parts.Edit, 1);
  // The cast is unchecked: the panel must already carry the QHBoxLayout from BuildBottomPanel. The
  // name box has stretch 1, so a share of 2 gives this panel about two thirds of the spare width.
  static_cast<QHBoxLayout*>(name_panel->layout())->addWidget(parts.ExtraInfoPanel, share);
}

}  // namespace qv::dialogs
