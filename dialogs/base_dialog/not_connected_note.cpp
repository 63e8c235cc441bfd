/*
 * Makes a word-wrapping label with the translated not-connected text and inserts it into the given
 * layout; Qt deletes it with its parent widget.
 */
#include "dialogs/base_dialog/not_connected_note.h"

#include <QBoxLayout>
#include <QLabel>

#include "shared/text/translate.h"

namespace qv::dialogs {

QLabel* AddNotConnectedNote(QWidget* parent, QBoxLayout* column, int index) {
  auto* note = new QLabel(QString::fromStdString(qv::shared::Translate("Not connected to a project.")), parent);
  note->setObjectName("NotConnectedLbl");
  note->setWordWrap(true);
  note->setContentsMargins(4, 4, 4, 4);
  column->insertWidget(index, note);
  return note;
}

}  // namespace qv::dialogs
