#pragma once
// The images of the message dialogs: the close glyph of the title strip
// (16 by 16) and the four type icons (32 by 32: warning, error,
// information, confirmation). One per process, owned by the application,
// made on first use; when the application destroys it the reference is
// cleared and the next use makes it again.
#include <QObject>

#include "shared/ui/sidebar/image_list.h"

namespace qv::ui {

class TDialogsDM : public QObject {
 public:
  explicit TDialogsDM(QObject* owner);

  TCustomImageList Buttons{16, 16};
  TCustomImageList Icons{32, 32};
};

TDialogsDM& DialogsDM();

}  // namespace qv::ui
