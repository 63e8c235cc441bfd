/*
 * Adds to a tab widget a guard on page changes, close and maximise buttons in the corner, and
 * colours taken from the scheme. User clicks, Ctrl+digit, SetActivePage and closing a page go
 * through CanChange, which commits the form's pending edit first. The corner and its buttons are
 * created on demand, and LayoutCorner must run after one is added or removed. Settings of the
 * maximise button are stored here so that they outlive it. ApplyStyle fills colors_, and
 * ApplyColors turns that into a style sheet.
 */
#include "shared/ui/flat_controls/flat_page_control.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QTabBar>
#include <QToolButton>

#include "shared/ui/context/application_errors.h"
#include "shared/ui/context/global_context.h"
#include "shared/ui/flat_controls/flat_panel.h"
#include "shared/ui/sidebar/image_list.h"

namespace qv::ui {
namespace {

constexpr int kMaxButtonHeight = 18;
constexpr int kButtonGap = 2;

// Gives the #rrggbb form that style sheets accept.
QString Css(TColor color) { return ToQColor(color).name(); }

}  // namespace

TFlatPageControl::TFlatPageControl(QWidget* parent) : QTabWidget(parent) {
  tabBar()->setDrawBase(false);
  setDocumentMode(false);
  // A click on another tab commits the form's edit first; when that fails
  // the page goes back.
  connect(tabBar(), &QTabBar::tabBarClicked, this, [this](int index) {
    if (index >= 0 && index != currentIndex() && !CanChange()) reverting_ = true;
  });
  // The flag is cleared before setCurrentIndex, because that call raises currentChanged again. If
  // a click on tab 2 fails to commit on page 0, the first signal (2) goes back to 0, and the
  // nested one (0) just records 0 as the previous page.
  connect(this, &QTabWidget::currentChanged, this, [this](int index) {
    if (reverting_) {
      reverting_ = false;
      setCurrentIndex(previous_index_);
      return;
    }
    previous_index_ = index;
  });
  ApplyStyle();
}

// Commits the edit in progress in the window. A failure is reported to the user and turned into
// false, so no exception leaves through a Qt signal. With no current page there is nothing to hold
// back.
bool TFlatPageControl::CanChange() {
  if (currentIndex() < 0) return true;
  try {
    CommitActiveEdit(window());
  } catch (...) {
    // The page stays; the user is told why.
    HandleApplicationException(std::current_exception());
    return false;
  }
  return true;
}

// For changes made by code and the keyboard: the commit comes before the switch, so a failure
// leaves the page alone and nothing has to be reverted.
bool TFlatPageControl::SetActivePage(int index) {
  if (index == currentIndex()) return true;
  if (!CanChange()) return false;
  setCurrentIndex(index);
  return true;
}

void TFlatPageControl::SetLevel(TQvFlatTabControlLevel level) {
  if (level == level_) return;
  level_ = level;
  if (max_button_ != nullptr) max_button_->SetLevel(level);
  ApplyStyle();
}

void TFlatPageControl::SetInsidePageControl(bool value) {
  if (value == inside_page_control_) return;
  inside_page_control_ = value;
  ApplyStyle();
}

// Also sets show_card_frame_, which keyPressEvent checks: without the border, Ctrl+digit no longer
// changes pages.
void TFlatPageControl::SetNoBorder(bool value) {
  if (value == no_border_) return;
  no_border_ = value;
  show_card_frame_ = !value;
  ApplyStyle();
}

void TFlatPageControl::SetShowCloseButton(bool value) {
  if (value == (close_button_ != nullptr)) return;
  if (value) {
    close_button_ = new QToolButton(Corner());
    close_button_->setObjectName("CloseButton");
    close_button_->setAutoRaise(true);
    close_button_->setFixedSize(16, 16);
    close_button_->setFocusPolicy(Qt::NoFocus);
    connect(close_button_, &QToolButton::clicked, this, [this] { GuardEvent([this] { CloseActivePage(); }); });
    UpdateCloseButtonImage();
    close_button_->show();
  } else {
    delete close_button_;
    close_button_ = nullptr;
  }
  LayoutCorner();
}

void TFlatPageControl::CloseActivePage() {
  const int index = currentIndex();
  // A failed commit keeps the tab visible.
  if (index < 0 || !CanChange()) return;
  // The page is kept: its tab goes, and another page becomes the active one.
  setTabVisible(index, false);
}

QWidget* TFlatPageControl::Corner() {
  if (corner_ == nullptr) {
    // The buttons sit in the corner beside the tabs, which the tab bar
    // leaves free for them.
    corner_ = new QWidget(this);
    corner_->setObjectName("ButtonCorner");
    auto* row = new QHBoxLayout(corner_);
    row->setContentsMargins(0, 2, kButtonGap, 0);
    row->setSpacing(kButtonGap);
    setCornerWidget(corner_, Qt::TopRightCorner);
  }
  return corner_;
}

void TFlatPageControl::LayoutCorner() {
  if (corner_ == nullptr) return;
  // Empties the row and fills it again, which keeps the button order whichever was created first.
  // Deleting a layout item does not delete its widget.
  auto* row = static_cast<QHBoxLayout*>(corner_->layout());
  while (QLayoutItem* item = row->takeAt(0)) delete item;
  // The maximise button left of the close button.
  if (max_button_ != nullptr) row->addWidget(max_button_, 0, Qt::AlignTop);
  if (close_button_ != nullptr) row->addWidget(close_button_, 0, Qt::AlignTop);
  corner_->adjustSize();
  // The tab widget lays its corner out again for the new size (and hides
  // the corner while doing so).
  setCornerWidget(corner_, Qt::TopRightCorner);
  // Has to follow setCornerWidget, which would otherwise leave the corner hidden.
  corner_->setVisible(max_button_ != nullptr || close_button_ != nullptr);
}

void TFlatPageControl::UpdateCloseButtonImage() {
  if (close_button_ == nullptr) return;
  if (images_ != nullptr && close_button_image_index_ >= 0 && close_button_image_index_ < images_->Count()) {
    QPixmap image(images_->Width(), images_->Height());
    // A new pixmap has undefined contents, so it is cleared before the image is drawn over it.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    images_->Draw(painter, 0, 0, close_button_image_index_);
    // The painter must let go of the pixmap before the icon takes it.
    painter.end();
    close_button_->setIcon(QIcon(image));
  } else {
    close_button_->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton, nullptr, this));
  }
}

QString TFlatPageControl::CloseButtonHint() const {
  return close_button_ != nullptr ? close_button_->toolTip() : QString();
}

// The hint lives on the button itself: it is dropped while there is no button and lost when the
// button is removed.
void TFlatPageControl::SetCloseButtonHint(const QString& hint) {
  if (close_button_ != nullptr) close_button_->setToolTip(hint);
}

int TFlatPageControl::CloseButtonImageIndex() const { return close_button_ != nullptr ? close_button_image_index_ : -1; }

// Ignored while there is no close button. Once set, the index survives removal and is used again
// when the button comes back.
void TFlatPageControl::SetCloseButtonImageIndex(int index) {
  if (close_button_ == nullptr) return;
  close_button_image_index_ = index;
  UpdateCloseButtonImage();
}

void TFlatPageControl::SetImages(TCustomImageList* images) {
  images_ = images;
  if (max_button_ != nullptr) max_button_->SetImageList(images);
  UpdateCloseButtonImage();
}

void TFlatPageControl::SetMaxButtonHint(const QString& hint) {
  max_button_hint_ = hint;
  if (max_button_ != nullptr) max_button_->SetHint(hint);
}

void TFlatPageControl::SetMaxButtonLevel(TQvFlatTabControlLevel level) {
  if (level == max_button_level_) return;
  max_button_level_ = level;
  if (max_button_ != nullptr) max_button_->SetLevel(level);
  update();
}

void TFlatPageControl::SetMaxButtonPanel(TFlatPanel* panel) {
  max_button_panel_ = panel;
  if (max_button_ != nullptr) max_button_->SetPanel(panel);
}

// An index of -1 removes the maximise button; any other value creates it if needed. The index is
// stored first because CreateMaxButton reads it.
void TFlatPageControl::SetMaxButtonImageIndex(int index) {
  max_button_image_index_ = index;
  if (index == -1) {
    delete max_button_;
    max_button_ = nullptr;
    LayoutCorner();
    return;
  }
  if (max_button_ == nullptr) CreateMaxButton();
  max_button_->SetImageIndex(index);
}

// Copies the stored settings to the new button, so they may be set before it exists. LayoutCorner
// comes last, when the button's size is final.
void TFlatPageControl::CreateMaxButton() {
  max_button_ = new TMaxButton(Corner());
  max_button_->setFixedSize(max_button_->width(), kMaxButtonHeight);
  max_button_->SetPanel(max_button_panel_);
  max_button_->SetLevel(level_);
  max_button_->SetCustomBackground(colors_.background);
  max_button_->SetWindowCaption(max_button_form_caption_);
  max_button_->setEnabled(max_button_enabled_);
  max_button_->SetHint(max_button_hint_);
  max_button_->SetShowHint(!max_button_hint_.isEmpty());
  max_button_->SetImageList(images_);
  max_button_->SetImageIndex(max_button_image_index_);
  max_button_->show();
  LayoutCorner();
}

// Ctrl+3 gives digit 3 and opens page index 2, if there are at least three pages. The key is
// accepted even when no page changes, so it does not travel on to the parent.
void TFlatPageControl::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  const bool ctrl_digit = (modifiers & Qt::ControlModifier) && !(modifiers & Qt::AltModifier) && key >= Qt::Key_1 &&
                          key <= Qt::Key_9;
  if (!ctrl_digit) return QTabWidget::keyPressEvent(event);
  // The key came to the control or to something on it.
  event->accept();
  const int digit = key - Qt::Key_0;
  if (count() >= digit && show_card_frame_) SetActivePage(digit - 1);
}

void TFlatPageControl::Loaded() { ApplyStyleFont(*this, this); }

// At the custom level the background, unselected tab and page colours stay as they are; text,
// frame and hover colours still follow the scheme.
void TFlatPageControl::ApplyStyle() {
  const TQvStyleObject& style = StyleObject();
  if (level_ != TQvFlatTabControlLevel::tcl_custom) {
    if (inside_page_control_) {
      colors_.unselected_tab = colors_.background = style.TabColorActiveEar();
      colors_.control = no_border_ ? style.TabColorActiveEar() : style.FrameColorBackground1();
    } else {
      colors_.unselected_tab = colors_.background = style.TabColorBackground();
      colors_.control = no_border_ ? style.TabColorBackground() : style.TabColorActiveEar();
    }
  }
  colors_.selected_text = style.TabColorTextActive();
  colors_.unselected_text = style.TabColorTextCold();
  colors_.disabled_text = style.TabColorTextDisabled();
  colors_.frame = style.TabColorActiveBorder();
  colors_.hot_track = style.TabColorTextHot();
  ApplyColors();
}

// The selected tab and its bottom border use the page colour (%2), and the pane is moved up one
// pixel, so that tab and page look joined. The single arg() call fills the eight places in one
// pass, so their order must match the numbers in the text.
void TFlatPageControl::ApplyColors() {
  const QString frame = show_card_frame_ ? QString("1px solid %1").arg(Css(colors_.frame)) : QString("none");
  setStyleSheet(QString("QTabWidget::pane { border: %1; background: %2; top: -1px; }"
                        "QTabBar::tab { background: %3; color: %4; border: 1px solid %5; padding: 3px 12px; "
                        "margin-right: 1px; }"
                        "QTabBar::tab:selected { background: %2; color: %6; border-bottom-color: %2; }"
                        "QTabBar::tab:hover:!selected { color: %7; }"
                        "QTabBar::tab:disabled { color: %8; }")
                    .arg(frame, Css(colors_.control), Css(colors_.unselected_tab), Css(colors_.unselected_text),
                         Css(colors_.frame), Css(colors_.selected_text), Css(colors_.hot_track),
                         Css(colors_.disabled_text)));
}

}  // namespace qv::ui
