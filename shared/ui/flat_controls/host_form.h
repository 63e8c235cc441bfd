#pragma once
// TfrmHost: the maximised window in which a panel is shown on its own.
#include "shared/ui/form/base_form.h"

namespace qv::ui {

class TFlatPanel;

class TfrmHost : public TQvBaseForm {
 public:
  explicit TfrmHost(QWidget* owner = nullptr);

  // Fills the client area; the shown panel goes in here.
  TFlatPanel* pnlMain;
};

}  // namespace qv::ui
