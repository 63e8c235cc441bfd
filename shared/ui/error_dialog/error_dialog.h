#pragma once
// The error box with an expandable details area, and how an exception is
// shown to the user.
#include <QString>
#include <exception>

#include "shared/ui/form/base_form.h"

class QLabel;

namespace qv::ui {

class TFlatButton;
class TFlatMemo;
class TFlatPanel;

class TZephExceptionDlg : public TQvBaseForm {
 public:
  static constexpr int kMinTextWidth = 230;
  static constexpr int kDetailsHeight = 200;
  // Details of more lines than this get a vertical scroll bar.
  static constexpr int kLinesWithoutScrollBar = 4;

  explicit TZephExceptionDlg(QWidget* owner = nullptr);

  // Fills the dialog: translated details, the message with its full stop,
  // the layout, the caption (the translated "Error" when empty).
  void Prepare(const QString& message, const QString& details, const QString& caption);
  // Shows the details area once; the button is disabled after.
  void ShowDetails();

  QLabel* MessageLabel() const { return message_; }
  TFlatButton* CloseButton() const { return close_; }
  TFlatButton* DetailsButton() const { return details_button_; }
  TFlatMemo* DetailsMemo() const { return memo_; }
  TFlatPanel* TopPanel() const { return top_; }
  TFlatPanel* BottomPanel() const { return bottom_; }

 protected:
  // The dialog's own colours go on after the scheme styled the controls.
  void DoCreate() override;

 private:
  void Layout(const QString& message);

  TFlatPanel* title_ = nullptr;
  TFlatPanel* top_ = nullptr;
  TFlatPanel* bottom_ = nullptr;
  QLabel* image_ = nullptr;
  QLabel* message_ = nullptr;
  TFlatButton* close_ = nullptr;
  TFlatButton* details_button_ = nullptr;
  TFlatMemo* memo_ = nullptr;
};

// The message with the translated full stop appended, unless it is empty
// or already ends with one.
QString WithFullStop(const QString& message);

// Builds the filled dialog, not shown; the caller owns it.
TZephExceptionDlg* CreateDetailedErrorDialog(const QString& message, const QString& details,
                                             const QString& caption = {});
// Shows the dialog modally and frees it.
void ShowDetailedError(const QString& message, const QString& details, const QString& caption = {});

// Exceptions with details go to the details dialog; aborts without a
// message show nothing; anything else shows a standard error box.
void ShowZephException(std::exception_ptr error, const QString& caption = {});

// True only while the standard error box of ShowZephException is open.
bool ErrorBoxShowing();

}  // namespace qv::ui
