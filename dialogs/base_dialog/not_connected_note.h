#pragma once
// Why a dialog's panes are empty: with no project connection held, the
// object model's folders and items cannot be read, and an empty tree alone
// would look like an empty project.
class QBoxLayout;
class QLabel;
class QWidget;

namespace qv::dialogs {

// Puts the translated "Not connected to a project." into `column` at
// `index`, above the pane it explains, and answers it.
QLabel* AddNotConnectedNote(QWidget* parent, QBoxLayout* column, int index);

}  // namespace qv::dialogs
