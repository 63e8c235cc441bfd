#pragma once
// The images of the component dialogs, one set per process: made by the
// first component dialog (pictures need the application, which the first
// dialog call makes), owned by the application, and freed when the library
// is unloaded unless the application has freed it first (a host's own
// application object that ends before the process does).
#include <QObject>

#include "shared/ui/sidebar/image_list.h"

namespace qv::dialogs {

class Tdat_bp_res : public QObject {
 public:
  explicit Tdat_bp_res(QObject* owner);
  ~Tdat_bp_res() override;

  // The tree's pictures: 0 a folder, then components by status
  // (ComponentStatusImage), 37 in all.
  qv::ui::TCustomImageList imgs_comp;
  // Parameters: 0 input, 1 output.
  qv::ui::TCustomImageList imgs_param;
  // Toolbar: 0 a new folder.
  qv::ui::TCustomImageList imgs_toolbar;
  // States: 0 off, 1 on.
  qv::ui::TCustomImageList imgs_state;
};

// The process's set, made on first use. Call on the dialogs' thread with
// the application made.
Tdat_bp_res& BpRes();
// Frees the set (nothing when none was made or the application has freed
// it); the next BpRes makes a new one.
void FreeBpRes();

}  // namespace qv::dialogs
