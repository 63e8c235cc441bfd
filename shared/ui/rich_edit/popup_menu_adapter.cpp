/*
 * Lets a callback choose the context menu, then opens it without blocking.
 */
#include "shared/ui/rich_edit/popup_menu_adapter.h"

#include <QMenu>

namespace qv::ui {

void TdxPopupMenuAdapter::Popup(int x, int y) {
  if (OnPopup) OnPopup(*this);
  if (popup_menu_ != nullptr) popup_menu_->popup(QPoint(x, y));
}

}  // namespace qv::ui
