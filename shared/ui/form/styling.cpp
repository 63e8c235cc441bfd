#include "shared/ui/form/styling.h"

#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QSplitterHandle>

#include "shared/ui/sidebar/side_bar.h"
#include "shared/ui/style/style_object.h"

namespace qv::ui {

void ApplySplitterRule(QSplitterHandle& splitter) {
  // A handle of a horizontal splitter stands between a left and a right
  // pane (a splitter aligned left or right): its thickness is its width.
  const QSplitter* owner = splitter.splitter();
  const int thickness = owner != nullptr ? owner->handleWidth() : 0;
  if (thickness > 2) {
    // Inheriting the palette again is how a widget takes its parent's colour.
    splitter.setPalette(QPalette());
    splitter.setAttribute(Qt::WA_SetPalette, false);
    splitter.setAutoFillBackground(false);
    return;
  }
  QPalette colors = splitter.palette();
  colors.setColor(QPalette::Window, ToQColor(kThinSplitterColor));
  splitter.setPalette(colors);
  splitter.setAutoFillBackground(true);
}

void StyleComponentTree(QObject* component) {
  if (component == nullptr) return;
  if (auto* flat = dynamic_cast<IFlatControl*>(component)) flat->ApplyStyle();
  if (auto* splitter = qobject_cast<QSplitterHandle*>(component)) ApplySplitterRule(*splitter);
  if (auto* side_bar = dynamic_cast<TNBSideBar*>(component)) {
    TQvFont font = side_bar->ItemFont();
    ApplyStyleFont(font, nullptr);
    side_bar->SetItemFont(font);
  }
  if (auto* label = qobject_cast<QLabel*>(component)) ApplyStyleFont(*label, nullptr);
  // Pop-up menus of the bars are Qt menus.
  if (auto* menu = qobject_cast<QMenu*>(component)) ApplyStyleFont(*menu, nullptr);
  // A child may add children while it is styled; walk the list as it was.
  const QObjectList children = component->children();
  for (QObject* child : children) StyleComponentTree(child);
}

}  // namespace qv::ui
