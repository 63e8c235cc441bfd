#pragma once
// The shared resource module of the client's forms: its image lists by
// name and size, and the grid styles coloured from the style object. One
// per process, owned by the application, made on first use; when the
// application destroys it the reference is cleared and the next use makes
// it again.
#include <QObject>
#include <QString>
#include <map>
#include <memory>

#include "shared/ui/sidebar/image_list.h"
#include "shared/ui/style/color.h"
#include "shared/ui/style/ui_font.h"

namespace qv::ui {

struct TGridStyle {
  TColor Color = 0;
  TColor TextColor = 0;
  TQvFont Font;
};

// The styles a grid view takes together.
struct TGridViewStyleSheet {
  const TGridStyle* Content = nullptr;
  const TGridStyle* ContentOdd = nullptr;
  const TGridStyle* ContentEven = nullptr;
  const TGridStyle* Selection = nullptr;
  const TGridStyle* Inactive = nullptr;
  const TGridStyle* IncSearch = nullptr;
  const TGridStyle* Background = nullptr;
  const TGridStyle* Group = nullptr;
  const TGridStyle* Header = nullptr;
};

class TResourceForm : public QObject {
 public:
  explicit TResourceForm(QObject* owner);

  // The list of that name ("ltree_imgs", "ilsImages", "SideBar_Hover" ...);
  // null for another name.
  TCustomImageList* ImageList(const QString& name) const;

  // Colours and fonts of the grid styles from the style object; run when
  // the module is made.
  void ApplyGridStyles();

  TGridStyle cxStyleContent, cxStyleContentOdd, cxStyleContentEven, cxStyleSelection, cxStyleInactive,
      cxStyleIncSearch, cxStyleBackground, cxStyleGroup, cxStyleHeader;
  const TGridViewStyleSheet cxGridViewStyleSheet{&cxStyleContent,   &cxStyleContentOdd, &cxStyleContentEven,
                                                 &cxStyleSelection, &cxStyleInactive,   &cxStyleIncSearch,
                                                 &cxStyleBackground, &cxStyleGroup,     &cxStyleHeader};

 private:
  std::map<QString, std::unique_ptr<TCustomImageList>> lists_;
};

TResourceForm& ResourceForm();

}  // namespace qv::ui
