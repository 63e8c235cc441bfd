#pragma once
// TdxPopupMenuAdapter: lets a bar pop-up menu serve as a control's context
// menu. Its pop-up event may choose the menu before it is shown.
#include <QObject>
#include <functional>

class QMenu;

namespace qv::ui {

class TdxPopupMenuAdapter : public QObject {
 public:
  explicit TdxPopupMenuAdapter(QObject* owner) : QObject(owner) {}

  QMenu* PopupMenu() const { return popup_menu_; }
  void SetPopupMenu(QMenu* menu) { popup_menu_ = menu; }

  std::function<void(TdxPopupMenuAdapter&)> OnPopup;

  // Fires OnPopup, then shows the menu (when there is one) at the global
  // position; the call returns while the menu is open.
  void Popup(int x, int y);

 private:
  QMenu* popup_menu_ = nullptr;
};

}  // namespace qv::ui
