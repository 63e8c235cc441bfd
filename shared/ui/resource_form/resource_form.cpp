/*
 * Builds one shared object with a fixed set of named image lists and the grid styles. The
 * constructor creates the lists from a table and then takes colours and fonts from the style
 * object. ResourceForm() makes the object on demand and hands out the same one while it lives.
 */
#include "shared/ui/resource_form/resource_form.h"

#include <QCoreApplication>
#include <QPointer>

#include "shared/text/color.h"
#include "shared/ui/style/style_object.h"

namespace qv::ui {
namespace {

struct ListSize {
  const char* name;
  int width;
  int height;
};

// The names are the keys ImageList looks up, so each must be unique: emplace would ignore a second
// entry with the same name.
constexpr ListSize kLists[] = {
    {"ltree_imgs", 16, 16},         {"menu_imgs", 7, 20},           {"side_menu_imgs", 12, 16},
    {"vcs_tree_imgs", 10, 10},      {"users_imgs", 16, 16},         {"ilsImages", 16, 16},
    {"MainToolbar", 26, 26},        {"LargeIcons_Regular", 32, 32}, {"LargeIcons_Selected", 32, 32},
    {"LargeIcons_Hover", 32, 32},   {"SideBar_Regular", 45, 45},    {"SideBar_Selected", 45, 45},
    {"SideBar_Hover", 45, 45},      {"imglstTypes", 16, 16},        {"ds_Images", 16, 16},
};

// Odd rows stand out from even ones by this much in each of red, green and
// blue.
constexpr int kOddRowBrightening = 32;

// QPointer turns null when the object is destroyed, which is how ResourceForm() notices that it
// must make a new one.
QPointer<TResourceForm>& Module() {
  static QPointer<TResourceForm> module;
  return module;
}

}  // namespace

TResourceForm::TResourceForm(QObject* owner) : QObject(owner) {
  setObjectName("ResourceForm");
  for (const ListSize& list : kLists) {
    lists_.emplace(list.name, std::make_unique<TCustomImageList>(list.width, list.height));
  }
  ApplyGridStyles();
}

// The list stays owned by lists_, so the pointer is valid only as long as the module.
TCustomImageList* TResourceForm::ImageList(const QString& name) const {
  const auto found = lists_.find(name);
  return found == lists_.end() ? nullptr : found->second.get();
}

// Writes into the existing style members. cxGridViewStyleSheet points at them, so whoever holds
// the sheet sees new values after another run without fetching it again.
void TResourceForm::ApplyGridStyles() {
  const TQvStyleObject& style = StyleObject();
  const TColor text = style.GridColorText();
  const auto set = [&style](TGridStyle& target, TColor color, TColor text_color) {
    target.Color = color;
    target.TextColor = text_color;
    style.ApplyFont(target.Font);
  };
  set(cxStyleContent, style.GridColorBackground(), text);
  set(cxStyleContentEven, style.GridColorBackground(), text);
  set(cxStyleContentOdd, TColor(qv::shared::AdjustColorBrightness(style.GridColorBackground(), kOddRowBrightening)),
      text);
  set(cxStyleSelection, style.GridColorSelectionBackground(), style.GridColorSelectionText());
  set(cxStyleInactive, style.GridColorInactiveBackground(), style.GridColorInactiveText());
  set(cxStyleIncSearch, style.GridColorIncSearchColor(), style.GridColorIncSearchText());
  set(cxStyleBackground, style.FrameColorBackground1(), text);
  set(cxStyleGroup, style.GridColorGroup(), text);
  set(cxStyleHeader, style.GridColorHeader(), text);
}

TResourceForm& ResourceForm() {
  if (!Module()) Module() = new TResourceForm(QCoreApplication::instance());
  return *Module();
}

}  // namespace qv::ui
