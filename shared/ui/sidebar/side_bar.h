#pragma once
// The side bar: groups of large-icon items, one group open at a time, its
// header above the items, the headers of the later groups at the bottom.
// TSideBarBase is the plain control (layout, painting, mouse, selection);
// TNBSideBar adds the confirmed item, the veto before a click is taken, the
// digit message and the three image lists.
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "shared/ui/sidebar/image_list.h"
#include "shared/ui/style/ui_font.h"

namespace qv::ui {

class TSideGroup;
class TSideBarBase;

class TSideBarItem {
 public:
  TSideBarItem(TSideGroup& group, QString caption, int image_index)
      : caption(std::move(caption)), image_index(image_index), group_(&group) {}

  QString caption;
  int image_index;
  // The item's action, run when a click on it is taken.
  std::function<void(TSideBarItem&)> on_click;

  TSideGroup& Group() const { return *group_; }
  int Index() const;

 private:
  TSideGroup* group_;
};

class TSideGroup {
 public:
  TSideGroup(TSideBarBase& bar, QString caption) : caption(std::move(caption)), bar_(&bar) {}

  QString caption;

  TSideBarItem& AddItem(QString caption, int image_index = -1);
  int Count() const { return int(items_.size()); }
  TSideBarItem& Item(int index) const { return *items_.at(std::size_t(index)); }
  TSideBarItem* ItemOrNull(int index) const;

 private:
  TSideBarBase* bar_;
  std::vector<std::unique_ptr<TSideBarItem>> items_;
};

class TSideBarBase : public QWidget {
 public:
  explicit TSideBarBase(QWidget* parent = nullptr);
  ~TSideBarBase() override;

  TSideGroup& AddGroup(QString caption);
  int GroupCount() const { return int(groups_.size()); }
  TSideGroup& Group(int index) const { return *groups_.at(std::size_t(index)); }
  TSideGroup* ActiveGroup() const { return active_group_; }
  void SetActiveGroup(TSideGroup* group);

  TSideBarItem* SelectedItem() const { return selected_; }
  // Selects the item (null: none) through the overridable step below.
  void SetSelectedItem(TSideBarItem* item);
  TSideBarItem* HotItem() const { return hot_; }
  void SetHotItem(TSideBarItem* item);
  // Runs the click step for the selected item, as a mouse click does.
  void ClickSelectedItem();

  // The font of the item captions.
  TQvFont ItemFont() const { return item_font_; }
  void SetItemFont(const TQvFont& font);

  std::function<void(TSideBarBase&)> OnChangeSelectedItem;
  std::function<void(TSideBarBase&, TSideBarItem&)> OnItemClick;

  // Where the item is, scrolled; it shows only inside ItemArea.
  QRect ItemRect(const TSideBarItem& item) const;
  // The part between the open group's header and the headers below it,
  // where its items show.
  QRect ItemArea() const;
  // How far the open group's items are scrolled up, in pixels; ScrollBy
  // keeps it between 0 and what shows the last item at the bottom.
  int ScrollPosition() const { return scroll_; }
  int MaxScrollPosition() const;
  void ScrollBy(int pixels);
  // The arrows that show while items lie above (up) or below the area.
  QRect ScrollButtonRect(bool up) const;
  bool ScrollButtonShown(bool up) const;
  QRect GroupHeaderRect(const TSideGroup& group) const;
  TSideBarItem* ItemAt(const QPoint& point) const;

  QSize sizeHint() const override;
  void LayoutChanged();

 protected:
  // Stores the item and tells OnChangeSelectedItem.
  virtual void DoSetSelectedItem(TSideBarItem* item);
  // Runs the item's action and tells OnItemClick.
  virtual void DoItemClick(TSideBarItem& item);
  // What the item draws: list and index.
  virtual const TCustomImageList* ItemImages(const TSideBarItem& item) const;
  virtual QSize ItemImageSize() const;
  virtual void PaintBackground(QPainter& painter);
  virtual void PaintItemBackground(QPainter& painter, const TSideBarItem& item, const QRect& rect);

  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

  void InvalidateItem(const TSideBarItem* item);

 private:
  friend class TSideGroup;
  int HeaderHeight() const;
  int ItemHeight() const;
  TSideGroup* HeaderAt(const QPoint& point) const;

  std::vector<std::unique_ptr<TSideGroup>> groups_;
  TSideGroup* active_group_ = nullptr;
  TSideBarItem* selected_ = nullptr;
  TSideBarItem* hot_ = nullptr;
  TSideBarItem* pressed_ = nullptr;
  TSideGroup* hot_group_ = nullptr;
  int scroll_ = 0;
  TQvFont item_font_;
};

class TNBSideBar : public TSideBarBase {
 public:
  explicit TNBSideBar(QWidget* parent = nullptr);
  ~TNBSideBar() override;

  // Asked before a click on another item is taken; leaving `can_change`
  // false keeps the confirmed item.
  std::function<void(TNBSideBar&, bool& can_change)> OnCanChangeFocus;

  TCustomImageList* UnSelectedImages() const { return images_[kUnselected]; }
  TCustomImageList* SelectedImages() const { return images_[kSelected]; }
  TCustomImageList* HoverImages() const { return images_[kHover]; }
  void SetUnSelectedImages(TCustomImageList* list) { SetImages(kUnselected, list); }
  void SetSelectedImages(TCustomImageList* list) { SetImages(kSelected, list); }
  void SetHoverImages(TCustomImageList* list) { SetImages(kHover, list); }

  // The item whose click was last taken (before any, the one selected
  // before the current one).
  TSideBarItem* ConfirmedItem() const { return confirmed_; }

  // The colour of the selected item's background, $BBGGRR.
  static constexpr TColor kSelectedItemColor = 0xD4D4D4;

 protected:
  void DoSetSelectedItem(TSideBarItem* item) override;
  void DoItemClick(TSideBarItem& item) override;
  const TCustomImageList* ItemImages(const TSideBarItem& item) const override;
  QSize ItemImageSize() const override;
  void PaintBackground(QPainter& painter) override;
  void PaintItemBackground(QPainter& painter, const TSideBarItem& item, const QRect& rect) override;
  bool event(QEvent* event) override;

 private:
  enum { kUnselected, kSelected, kHover, kListCount };
  void SetImages(int which, TCustomImageList* list);
  void DigitMessage(unsigned digit_char);

  TCustomImageList* images_[kListCount] = {nullptr, nullptr, nullptr};
  TChangeLink links_[kListCount];
  TSideBarItem* confirmed_ = nullptr;
};

}  // namespace qv::ui
