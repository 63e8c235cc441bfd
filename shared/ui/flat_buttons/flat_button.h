#pragma once
// TFlatButton: a focusable push button that draws itself in the scheme's
// colours, with the default-button frame, the Default and Cancel roles of
// dialogs, an end ellipsis (and the caption as hint) for a caption that
// does not fit, and optional context help on click.
#include <QPointer>
#include <QPushButton>
#include <functional>
#include <vector>

#include "shared/ui/flat_buttons/button_face.h"
#include "shared/ui/flat_buttons/hot_button.h"
#include "shared/ui/flat_buttons/modal_result.h"
#include "shared/ui/style/style_object.h"

class QAction;

namespace qv::ui {

class TFlatButton : public THotButton<QPushButton>, public IFlatControl {
 public:
  explicit TFlatButton(QWidget* parent = nullptr);
  ~TFlatButton() override;

  TCustomImageList* ImageList() const { return image_list_; }
  void SetImageList(TCustomImageList* list);
  int ImageIndex() const { return image_index_; }
  void SetImageIndex(int index);
  TFlatButtStyle FlatStyle() const { return flat_style_; }
  void SetFlatStyle(TFlatButtStyle style);
  Qt::Alignment Alignment() const { return alignment_; }
  void SetAlignment(Qt::Alignment alignment);
  bool ShowAccelChar() const { return show_accel_char_; }
  void SetShowAccelChar(bool value);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool value);
  TTextLayout Layout() const { return layout_; }
  void SetLayout(TTextLayout layout);
  bool WordWrap() const { return word_wrap_; }
  void SetWordWrap(bool value);
  bool ShowHelp() const { return show_help_; }
  void SetShowHelp(bool value) { show_help_ = value; }
  bool Default() const { return default_; }
  void SetDefault(bool value);
  bool Cancel() const { return cancel_; }
  void SetCancel(bool value) { cancel_ = value; }
  TModalResult ModalResult() const { return modal_result_; }
  void SetModalResult(TModalResult result) { modal_result_ = result; }
  QString Caption() const { return text(); }
  void SetCaption(const QString& caption);
  QString Hint() const { return toolTip(); }
  void SetHint(const QString& hint) { setToolTip(hint); }
  bool ShowHint() const { return show_hint_; }
  void SetShowHint(bool value) { show_hint_ = value; }

  QAction* Action() const { return action_; }
  void SetAction(QAction* action) { action_ = action; }
  std::function<void(TFlatButton&)> OnClick;

  void SetEnabled(bool value);

  // Shows the default-button frame: the focused button, or, while no push
  // button has the focus, the Default one.
  bool Active() const { return active_; }
  // The caption as last drawn (cut with an ellipsis when it did not fit).
  QString DrawnCaption() const { return drawn_caption_; }

  // Enabled and visible, so that it may take the focus.
  bool CanFocus() const;
  // What a click does: help, the modal result, the action, the click event.
  virtual void Click();
  void Loaded();
  void ApplyStyle() override;

 protected:
  // Draws the button in its current state onto `painter`.
  virtual void DrawButton(QPainter& painter);
  void HotFont(TQvFont& font) const override;
  void ColdFont(TQvFont& font) const override;
  TButtonFace Face() const;
  void SetDrawnCaption(const QString& caption) { drawn_caption_ = caption; }

  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void WatchWindow();
  void FocusChanged(QWidget* focused);
  bool DialogKey(int key, Qt::KeyboardModifiers modifiers);

  TCustomImageList* image_list_ = nullptr;
  int image_index_ = -1;
  TFlatButtStyle flat_style_ = TFlatButtStyle::bsNormal;
  Qt::Alignment alignment_ = Qt::AlignHCenter;
  bool show_accel_char_ = true;
  bool transparent_ = false;
  TTextLayout layout_ = TTextLayout::tlCenter;
  bool word_wrap_ = false;
  bool show_help_ = false;
  bool default_ = false;
  bool cancel_ = false;
  bool show_hint_ = false;
  TModalResult modal_result_ = mrNone;
  QAction* action_ = nullptr;
  bool active_ = false;
  QString drawn_caption_;
  QPointer<QWidget> watched_window_;
  // The containers between the button and its window: when one of them
  // moves to another window, so does the key filter.
  std::vector<QPointer<QWidget>> watched_containers_;
  QMetaObject::Connection focus_connection_;
};

}  // namespace qv::ui
