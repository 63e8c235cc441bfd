/*
 * Lays out, paints and drives a column of groups in which one group at a time shows its items. No
 * positions are stored: rectangles are computed from the widget's size, the active group, the font
 * heights and the scroll offset, so painting and hit testing agree. A left press selects an item
 * and a release over the same item runs its click. The derived bar puts a commit and a veto before
 * that click and can return to the earlier item. Selection, hover and press are plain pointers
 * into the groups, from which nothing is removed.
 */
#include "shared/ui/sidebar/side_bar.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QStyleOptionButton>
#include <QWheelEvent>
#include <algorithm>
#include <qdrawutil.h>

#include "shared/ui/context/application_errors.h"
#include "shared/ui/context/global_context.h"
#include "shared/ui/context/messages.h"

namespace qv::ui {
namespace {

constexpr int kItemSpacing = 6;
constexpr int kEdge = 1;
constexpr int kScrollButton = 16;

}  // namespace

// Found by comparing addresses, so a copy of an item does not count as a member; -1 means the
// group does not hold it.
int TSideBarItem::Index() const {
  for (int i = 0; i < group_->Count(); ++i)
    if (&group_->Item(i) == this) return i;
  return -1;
}

TSideBarItem& TSideGroup::AddItem(QString caption, int image_index) {
  // Each item is its own heap object, so references handed out earlier stay valid when the vector
  // grows.
  items_.push_back(std::make_unique<TSideBarItem>(*this, std::move(caption), image_index));
  bar_->LayoutChanged();
  return *items_.back();
}

// Item throws for a bad index through at(); this returns null, so DigitMessage can ask for a
// position the group may not have.
TSideBarItem* TSideGroup::ItemOrNull(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return items_[std::size_t(index)].get();
}

// ---------------------------------------------------------------------------

TSideBarBase::TSideBarBase(QWidget* parent) : QWidget(parent) {
  // Without tracking, Qt sends move events only while a button is down, and hovering would not
  // show.
  setMouseTracking(true);
  // Qt does not clear the widget before paintEvent, so PaintBackground and its overrides have to
  // cover the whole rectangle.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

TSideBarBase::~TSideBarBase() = default;

TSideGroup& TSideBarBase::AddGroup(QString caption) {
  groups_.push_back(std::make_unique<TSideGroup>(*this, std::move(caption)));
  if (active_group_ == nullptr) active_group_ = groups_.back().get();
  LayoutChanged();
  return *groups_.back();
}

void TSideBarBase::SetActiveGroup(TSideGroup* group) {
  if (group == active_group_) return;
  active_group_ = group;
  // Set directly instead of through SetHotItem, since LayoutChanged repaints the whole bar. The
  // selected item stays selected although its group closes.
  hot_ = nullptr;
  scroll_ = 0;
  LayoutChanged();
}

void TSideBarBase::SetSelectedItem(TSideBarItem* item) {
  if (item == selected_) return;
  DoSetSelectedItem(item);
}

void TSideBarBase::DoSetSelectedItem(TSideBarItem* item) {
  const TSideBarItem* previous = selected_;
  // Stored before the handler runs, so a handler that asks SelectedItem gets the new item.
  selected_ = item;
  InvalidateItem(previous);
  InvalidateItem(item);
  if (OnChangeSelectedItem) OnChangeSelectedItem(*this);
}

void TSideBarBase::SetHotItem(TSideBarItem* item) {
  if (item == hot_) return;
  const TSideBarItem* previous = hot_;
  hot_ = item;
  InvalidateItem(previous);
  InvalidateItem(item);
}

void TSideBarBase::ClickSelectedItem() {
  if (selected_ != nullptr) DoItemClick(*selected_);
}

void TSideBarBase::DoItemClick(TSideBarItem& item) {
  if (item.on_click) item.on_click(item);
  if (OnItemClick) OnItemClick(*this, item);
}

void TSideBarBase::SetItemFont(const TQvFont& font) {
  item_font_ = font;
  LayoutChanged();
}

void TSideBarBase::LayoutChanged() {
  // Less content or a larger area lowers the maximum, so the offset is clamped before the repaint;
  // updateGeometry makes the parent layout ask sizeHint again.
  scroll_ = std::clamp(scroll_, 0, MaxScrollPosition());
  updateGeometry();
  update();
}

// Runs from below the open header to above the nearest header under it. With a height of 200,
// headers of 20 and the first of three groups open, the headers start at 1, 159 and 179, so the
// area covers rows 21 to 158. If the headers leave no room, the height is 0, never negative.
QRect TSideBarBase::ItemArea() const {
  if (active_group_ == nullptr) return QRect();
  const QRect header = GroupHeaderRect(*active_group_);
  int bottom = rect().bottom() - kEdge;
  for (int i = 0; i < GroupCount(); ++i) {
    const QRect below = GroupHeaderRect(Group(i));
    if (below.top() > header.top()) bottom = std::min(bottom, below.top() - 1);
  }
  return QRect(QPoint(header.left(), header.bottom() + 1), QPoint(header.right(), std::max(header.bottom(), bottom)));
}

int TSideBarBase::MaxScrollPosition() const {
  if (active_group_ == nullptr) return 0;
  // Five items of 64 pixels need 6 + 320 = 326; in an area of 138 the offset can reach 188.
  const int content = kItemSpacing + active_group_->Count() * ItemHeight();
  return std::max(0, content - ItemArea().height());
}

void TSideBarBase::ScrollBy(int pixels) {
  const int scroll = std::clamp(scroll_ + pixels, 0, MaxScrollPosition());
  if (scroll == scroll_) return;
  scroll_ = scroll;
  // The items move under the mouse, so a press made before the scroll must not become a click on
  // release.
  pressed_ = nullptr;
  SetHotItem(nullptr);
  update();
}

QRect TSideBarBase::ScrollButtonRect(bool up) const {
  const QRect area = ItemArea();
  // QRect's right and bottom are inclusive, hence the + 1: with area.right() at 98 the button
  // covers columns 81 to 96 and leaves two free.
  const int left = area.right() - 2 - kScrollButton + 1;
  const int top = up ? area.top() + 2 : area.bottom() - 2 - kScrollButton + 1;
  return QRect(left, top, kScrollButton, kScrollButton);
}

bool TSideBarBase::ScrollButtonShown(bool up) const {
  return up ? scroll_ > 0 : scroll_ < MaxScrollPosition();
}

const TCustomImageList* TSideBarBase::ItemImages(const TSideBarItem&) const { return nullptr; }

QSize TSideBarBase::ItemImageSize() const { return QSize(32, 32); }

int TSideBarBase::HeaderHeight() const { return QFontMetrics(font()).height() + 8; }

int TSideBarBase::ItemHeight() const {
  // Three gaps: above the image, between image and caption, and below the caption. paintEvent
  // places both by the same sums, so the two must change together.
  return ItemImageSize().height() + QFontMetrics(ToQFont(item_font_)).height() + 3 * kItemSpacing;
}

// Headers up to and including the open one stack down from the top; later ones stack up from the
// bottom edge. The last group has from_bottom 1 and so ends exactly at the inner bottom.
QRect TSideBarBase::GroupHeaderRect(const TSideGroup& group) const {
  const QRect inner = rect().adjusted(kEdge, kEdge, -kEdge, -kEdge);
  const int header = HeaderHeight();
  int index = 0;
  int active = 0;
  for (int i = 0; i < GroupCount(); ++i) {
    if (&Group(i) == &group) index = i;
    if (&Group(i) == active_group_) active = i;
  }
  if (index <= active) return QRect(inner.left(), inner.top() + index * header, inner.width(), header);
  const int from_bottom = GroupCount() - index;
  return QRect(inner.left(), inner.bottom() + 1 - from_bottom * header, inner.width(), header);
}

QRect TSideBarBase::ItemRect(const TSideBarItem& item) const {
  // An empty rectangle contains no point and repaints nothing, so items of closed groups need no
  // check in the callers.
  if (&item.Group() != active_group_) return QRect();
  const QRect area = ItemArea();
  const int top = area.top() + kItemSpacing + item.Index() * ItemHeight() - scroll_;
  return QRect(area.left(), top, area.width(), ItemHeight());
}

TSideBarItem* TSideBarBase::ItemAt(const QPoint& point) const {
  if (active_group_ == nullptr || !ItemArea().contains(point)) return nullptr;
  // The arrows lie over the items, so a point on a visible arrow belongs to the arrow and not to
  // the item beneath.
  for (const bool up : {true, false})
    if (ScrollButtonShown(up) && ScrollButtonRect(up).contains(point)) return nullptr;
  for (int i = 0; i < active_group_->Count(); ++i)
    if (ItemRect(active_group_->Item(i)).contains(point)) return &active_group_->Item(i);
  return nullptr;
}

TSideGroup* TSideBarBase::HeaderAt(const QPoint& point) const {
  for (int i = 0; i < GroupCount(); ++i)
    if (GroupHeaderRect(Group(i)).contains(point)) return &Group(i);
  return nullptr;
}

// High enough to show the fullest group without scrolling, whichever group is open: three headers
// of 20 and at most five items of 64 give 2 + 60 + 6 + 320 = 388.
QSize TSideBarBase::sizeHint() const {
  int items = 0;
  for (int i = 0; i < GroupCount(); ++i) items = std::max(items, Group(i).Count());
  const int width = std::max(ItemImageSize().width() + 40, 80);
  return QSize(width, 2 * kEdge + GroupCount() * HeaderHeight() + kItemSpacing + items * ItemHeight());
}

void TSideBarBase::InvalidateItem(const TSideBarItem* item) {
  if (item != nullptr) update(ItemRect(*item) & ItemArea());
}

void TSideBarBase::PaintBackground(QPainter& painter) {
  painter.fillRect(rect(), palette().color(QPalette::Window));
}

void TSideBarBase::PaintItemBackground(QPainter&, const TSideBarItem&, const QRect&) {}

void TSideBarBase::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  PaintBackground(painter);
  painter.setFont(font());
  for (int i = 0; i < GroupCount(); ++i) {
    const TSideGroup& group = Group(i);
    QStyleOptionButton option;
    option.initFrom(this);
    option.rect = GroupHeaderRect(group);
    option.text = group.caption;
    option.state |= QStyle::State_Raised;
    if (&group == hot_group_) option.state |= QStyle::State_MouseOver;
    style()->drawControl(QStyle::CE_PushButton, &option, &painter, this);
  }
  if (active_group_ == nullptr) return;
  const QSize image = ItemImageSize();
  // Items scrolled out of the area never paint over the headers.
  painter.save();
  painter.setClipRect(ItemArea());
  painter.setFont(ToQFont(item_font_));
  painter.setPen(ToQColor(item_font_.color, palette()));
  const QFontMetrics metrics(painter.font());
  for (int i = 0; i < active_group_->Count(); ++i) {
    const TSideBarItem& item = active_group_->Item(i);
    const QRect rect = ItemRect(item);
    PaintItemBackground(painter, item, rect);
    const int image_left = rect.left() + (rect.width() - image.width()) / 2;
    const int image_top = rect.top() + kItemSpacing;
    if (const TCustomImageList* list = ItemImages(item)) list->Draw(painter, image_left, image_top, item.image_index);
    const QRect text(rect.left(), image_top + image.height() + kItemSpacing, rect.width(), metrics.height());
    painter.drawText(text, Qt::AlignHCenter | Qt::AlignTop, item.caption);
  }
  // Painted after the items so that the arrows lie on top of them.
  for (const bool up : {true, false}) {
    if (!ScrollButtonShown(up)) continue;
    QStyleOption option;
    option.initFrom(this);
    option.rect = ScrollButtonRect(up);
    option.state |= QStyle::State_Raised;
    style()->drawPrimitive(QStyle::PE_PanelButtonTool, &option, &painter, this);
    style()->drawPrimitive(up ? QStyle::PE_IndicatorArrowUp : QStyle::PE_IndicatorArrowDown, &option, &painter, this);
  }
  painter.restore();
}

void TSideBarBase::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // Headers are tried first, then arrows, then items. Only the last sets pressed_, so a release
  // after a header or arrow press runs no click.
  if (TSideGroup* group = HeaderAt(event->position().toPoint())) {
    SetActiveGroup(group);
    return;
  }
  for (const bool up : {true, false}) {
    if (ScrollButtonShown(up) && ScrollButtonRect(up).contains(event->position().toPoint())) {
      ScrollBy(up ? -ItemHeight() : ItemHeight());
      return;
    }
  }
  pressed_ = ItemAt(event->position().toPoint());
  if (pressed_ != nullptr) GuardEvent([this] { SetSelectedItem(pressed_); });
}

void TSideBarBase::mouseReleaseEvent(QMouseEvent* event) {
  // Cleared before anything can return or run. The click needs the release over the pressed item
  // and that item still selected: dragging off it leaves it selected but runs no action.
  TSideBarItem* pressed = pressed_;
  pressed_ = nullptr;
  if (event->button() != Qt::LeftButton || pressed == nullptr) return;
  // The click's commands (committing the edit, the item's action) may
  // fail: the application reports it, the event loop never sees it.
  if (ItemAt(event->position().toPoint()) == pressed && selected_ == pressed)
    GuardEvent([this, pressed] { DoItemClick(*pressed); });
}

void TSideBarBase::wheelEvent(QWheelEvent* event) {
  const int steps = event->angleDelta().y() / 120;
  if (steps == 0) return;
  // Turning the wheel away from the user gives a positive delta, which has to lower the offset,
  // hence the minus.
  ScrollBy(-steps * ItemHeight());
  event->accept();
}

void TSideBarBase::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A taller bar has a smaller maximum offset; without this, empty space would stay below the last
  // item.
  scroll_ = std::clamp(scroll_, 0, MaxScrollPosition());
}

void TSideBarBase::mouseMoveEvent(QMouseEvent* event) {
  const QPoint point = event->position().toPoint();
  SetHotItem(ItemAt(point));
  TSideGroup* group = HeaderAt(point);
  if (group != hot_group_) {
    hot_group_ = group;
    update();
  }
}

void TSideBarBase::leaveEvent(QEvent*) {
  SetHotItem(nullptr);
  if (hot_group_ != nullptr) {
    hot_group_ = nullptr;
    update();
  }
}

// ---------------------------------------------------------------------------

TNBSideBar::TNBSideBar(QWidget* parent) : TSideBarBase(parent) {
  for (int i = 0; i < kListCount; ++i) {
    links_[i].on_change = [this] { LayoutChanged(); };
    links_[i].on_destroy = [this](TCustomImageList* list) {
      // One list may fill several slots, so all of them are searched. Nothing is unregistered
      // here, because the list has already emptied its own links.
      for (TCustomImageList*& held : images_)
        if (held == list) held = nullptr;
      LayoutChanged();
    };
  }
}

TNBSideBar::~TNBSideBar() {
  // The lists hold raw pointers to links_, which die with this bar; a list that outlives it would
  // otherwise call into freed memory.
  for (int i = 0; i < kListCount; ++i)
    if (images_[i] != nullptr) images_[i]->UnRegisterChanges(&links_[i]);
}

void TNBSideBar::SetImages(int which, TCustomImageList* list) {
  if (images_[which] == list) return;
  // Each slot has its own link, so a list that is also used in another slot stays watched through
  // that one.
  if (images_[which] != nullptr) images_[which]->UnRegisterChanges(&links_[which]);
  images_[which] = list;
  if (list != nullptr) list->RegisterChanges(&links_[which]);
  LayoutChanged();
}

void TNBSideBar::DoSetSelectedItem(TSideBarItem* item) {
  // Remembers the item to return to. With A confirmed, pressing B keeps A here and selects B; a
  // revert then selects A, which equals confirmed_ and so leaves it unchanged.
  if (item != confirmed_) confirmed_ = SelectedItem();
  TSideBarBase::DoSetSelectedItem(item);
}

void TNBSideBar::DoItemClick(TSideBarItem& item) {
  // Clicking the confirmed item again asks nothing and does not repeat its action.
  if (SelectedItem() == confirmed_) return;
  auto revert = [this] {
    SetHotItem(nullptr);
    SetSelectedItem(confirmed_);
  };
  bool can_change = true;
  try {
    CommitActiveEdit(nullptr);
    if (OnCanChangeFocus) OnCanChangeFocus(*this, can_change);
  } catch (...) {
    // A failed commit counts like a veto: the earlier item is selected again before the exception
    // goes on to the caller.
    revert();
    throw;
  }
  if (!can_change) {
    revert();
    return;
  }
  // Set before the action runs, so the action already sees itself as the confirmed item.
  confirmed_ = SelectedItem();
  TSideBarBase::DoItemClick(item);
}

const TCustomImageList* TNBSideBar::ItemImages(const TSideBarItem& item) const {
  // Selection wins over hover. If the fitting list is not set, the first one present serves, in
  // the order unselected, selected, hover.
  const TCustomImageList* chosen = &item == SelectedItem() ? SelectedImages()
                                   : &item == HotItem()    ? HoverImages()
                                                           : UnSelectedImages();
  if (chosen != nullptr) return chosen;
  for (const TCustomImageList* list : images_)
    if (list != nullptr) return list;
  return nullptr;
}

QSize TNBSideBar::ItemImageSize() const {
  // The unselected list alone sets the layout; images of another size in the other lists do not
  // change the row height.
  if (UnSelectedImages() == nullptr) return QSize(32, 32);
  return QSize(UnSelectedImages()->Width(), UnSelectedImages()->Height());
}

void TNBSideBar::PaintBackground(QPainter& painter) {
  // The one-pixel sunken frame and the fill inside it together cover the whole widget, as the
  // opaque paint attribute requires.
  qDrawShadePanel(&painter, rect(), palette(), true, kEdge);
  painter.fillRect(rect().adjusted(kEdge, kEdge, -kEdge, -kEdge), palette().color(QPalette::Window));
}

void TNBSideBar::PaintItemBackground(QPainter& painter, const TSideBarItem& item, const QRect& rect) {
  if (&item == SelectedItem()) painter.fillRect(rect, ToQColor(kSelectedItemColor));
}

bool TNBSideBar::event(QEvent* event) {
  if (event->type() == QEvent::Type(kSideBarDigitMessage)) {
    const auto digit = unsigned(static_cast<TMessageEvent*>(event)->WParam() & 0xFFFF);
    GuardEvent([this, digit] { DigitMessage(digit); });
    return true;
  }
  return TSideBarBase::event(event);
}

void TNBSideBar::DigitMessage(unsigned digit_char) {
  if (digit_char < '0' || digit_char > '9' || GroupCount() == 0) return;
  // '1' to '9' pick items 0 to 8 and '0' picks item 9: for '0', (0 + 9) % 10 = 9. The first group
  // is used whichever one is open, and the click passes the same veto as a mouse click.
  TSideBarItem* item = Group(0).ItemOrNull(int((digit_char - '0' + 9) % 10));
  if (item == nullptr || item == SelectedItem()) return;
  SetSelectedItem(item);
  ClickSelectedItem();
}

}  // namespace qv::ui
