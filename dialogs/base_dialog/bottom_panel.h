#pragma once
// The row below a dialog's tree, the same in the common dialog and the
// component dialog: on the left a name box over a type box, each with its
// caption; on the right OK (the default button, off at first) over the
// button that closes the dialog. The caller places the row and connects
// its controls.
#include <QString>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace qv::dialogs {

// What differs between the dialogs: the captions (with their accelerators)
// and the type panel's and type box's names.
struct TBottomPanelTexts {
  QString NameCaption;
  const char* TypePanelName;
  const char* TypeBoxName;
  QString TypeCaption;
  QString CloseCaption;
};

// The dialog's members that receive the row's controls.
struct TBottomPanelParts {
  QFrame*& Panel2;
  QFrame*& Panel6;
  QFrame*& NamePanel;
  QLabel*& Label1;
  QLineEdit*& InfoName;
  QFrame*& TypePanel;
  QLabel*& Label2;
  QComboBox*& TypeCmb;
  QFrame*& Panel5;
  QPushButton*& OkBtn;
  QPushButton*& BitBtn2;
};

void BuildBottomPanel(QWidget* dialog, const TBottomPanelTexts& texts, const TBottomPanelParts& parts);

// The panel the test, run and attachment dialogs add beside the name box:
// a caption and an edit box (255 characters at most, named `edit_name`)
// that fill the rest of the row, taking `share` parts of its room against the
// name box's one.
struct TExtraInfoParts {
  QFrame*& ExtraInfoPanel;
  QLabel*& ExtraInfoLbl;
  QLineEdit*& Edit;
};

void AddExtraInfoPanel(QFrame* name_panel, const char* edit_name, const QString& caption,
                       const TExtraInfoParts& parts, int share = 1);

}  // namespace qv::dialogs
