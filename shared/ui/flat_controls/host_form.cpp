/*
 * Builds a maximised form filled to its edges by pnlMain, whose own margin-free layout receives
 * the shown panel. The old creation order makes AfterConstruction skip DoCreate, so the
 * constructor calls it last.
 */
#include "shared/ui/flat_controls/host_form.h"

#include <QVBoxLayout>

#include "shared/ui/flat_controls/flat_panel.h"

namespace qv::ui {

TfrmHost::TfrmHost(QWidget* owner) : TQvBaseForm(owner) {
  SetOldCreateOrder(true);
  setObjectName("frmHost");
  setWindowTitle("frmHost");
  setWindowState(Qt::WindowMaximized);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  pnlMain = new TFlatPanel(this);
  pnlMain->setObjectName("pnlMain");
  // With pl_custom, a later ApplyStyle keeps the fixed grey set next.
  pnlMain->SetLevel(TQvFlatPanelLevel::pl_custom);
  pnlMain->SetColor(0xEEEEEE);
  auto* inner = new QVBoxLayout(pnlMain);
  inner->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(pnlMain);
  DoCreate();
}

}  // namespace qv::ui
