/*
 * Runs the texts of a control tree through the title replacer, parents before children.
 * ReplaceInComponents first treats a control's own string properties, then either hands a table,
 * tree, list or side bar to its helper and stops there, or calls itself for each child. The texts
 * pass through Replace, which converts them to UTF-8 and back.
 */
#include "shared/ui/form/replace_in_components.h"

#include <QListWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "shared/ui/form/utilities.h"
#include "shared/ui/sidebar/side_bar.h"

namespace qv::ui {
namespace {

QString Replace(const shared::TQvReplaceTitleObject& replacer, const QString& text) {
  const std::string utf8 = text.toStdString();
  return QString::fromStdString(replacer.ReplaceTitles(utf8));
}

// A header item exists only where one was set, so null is passed over and default numbering stays.
// The body cells keep their text.
void ReplaceInTable(const shared::TQvReplaceTitleObject& replacer, QTableWidget& table) {
  // The header cells are the grid's fixed cells.
  for (int row = 0; row < table.rowCount(); ++row)
    if (QTableWidgetItem* cell = table.verticalHeaderItem(row)) cell->setText(Replace(replacer, cell->text()));
  for (int column = 0; column < table.columnCount(); ++column)
    if (QTableWidgetItem* cell = table.horizontalHeaderItem(column)) cell->setText(Replace(replacer, cell->text()));
}

void ReplaceInTree(const shared::TQvReplaceTitleObject& replacer, QTreeWidget& tree) {
  const bool sorting = tree.isSortingEnabled();
  const bool updates = tree.updatesEnabled();
  // With sorting on, a changed text could move its item while the iterator walks the tree, and
  // items could be skipped or met twice.
  tree.setSortingEnabled(false);
  tree.setUpdatesEnabled(false);
  struct Restore {
    QTreeWidget& tree;
    bool sorting, updates;
    ~Restore() {
      // Switching sorting back on sorts the tree by the new texts, so it comes before updates are
      // allowed again. The destructor does both even when a replacement throws.
      tree.setSortingEnabled(sorting);
      tree.setUpdatesEnabled(updates);
    }
  } restore{tree, sorting, updates};
  for (QTreeWidgetItemIterator it(&tree); *it != nullptr; ++it)
    for (int column = 0; column < (*it)->columnCount(); ++column)
      (*it)->setText(column, Replace(replacer, (*it)->text(column)));
}

void ReplaceInList(const shared::TQvReplaceTitleObject& replacer, QListWidget& list) {
  const bool sorting = list.isSortingEnabled();
  const bool updates = list.updatesEnabled();
  // Rows are addressed by number, so they must not move during the loop: if row 0 changed from
  // "Alpha" to "Zeta" and sorted to the end, the old row 1 would become row 0 and be missed.
  list.setSortingEnabled(false);
  list.setUpdatesEnabled(false);
  struct Restore {
    QListWidget& list;
    bool sorting, updates;
    ~Restore() {
      list.setSortingEnabled(sorting);
      list.setUpdatesEnabled(updates);
    }
  } restore{list, sorting, updates};
  for (int row = 0; row < list.count(); ++row) list.item(row)->setText(Replace(replacer, list.item(row)->text()));
}

void ReplaceInSideBar(const shared::TQvReplaceTitleObject& replacer, TNBSideBar& bar) {
  for (int g = 0; g < bar.GroupCount(); ++g) {
    TSideGroup& group = bar.Group(g);
    group.caption = Replace(replacer, group.caption);
    for (int i = 0; i < group.Count(); ++i) group.Item(i).caption = Replace(replacer, group.Item(i).caption);
  }
  // The captions are written straight into the groups and items, so the bar is told once, after
  // the last of them.
  bar.LayoutChanged();
}

}  // namespace

void ReplaceInProperty(const shared::TQvReplaceTitleObject& replacer, QObject* component, std::string_view name) {
  if (component == nullptr) return;
  const std::optional<QMetaProperty> property = FindPublishedProperty(*component, name);
  // A missing property or one that is not a string is passed over quietly, which lets the caller
  // try all three names on any control.
  if (!property || property->metaType().id() != QMetaType::QString) return;
  const QString text = property->read(component).toString();
  property->write(component, Replace(replacer, text));
}

void ReplaceInComponents(const shared::TQvReplaceTitleObject& replacer, QObject* component) {
  // Without old titles there is nothing to replace, so the whole tree walk is spared.
  if (replacer.OldTitles().empty() || component == nullptr) return;
  try {
    for (std::string_view name : {"Hint", "Caption", "Text"}) ReplaceInProperty(replacer, component, name);
    // These four kinds return before the child loop, so widgets inside them are not visited.
    if (auto* table = qobject_cast<QTableWidget*>(component)) return ReplaceInTable(replacer, *table);
    if (auto* tree = qobject_cast<QTreeWidget*>(component)) return ReplaceInTree(replacer, *tree);
    if (auto* list = qobject_cast<QListWidget*>(component)) return ReplaceInList(replacer, *list);
    if (auto* bar = dynamic_cast<TNBSideBar*>(component)) return ReplaceInSideBar(replacer, *bar);
    const QObjectList children = component->children();
    for (QObject* child : children) ReplaceInComponents(replacer, child);
  } catch (...) {
    // One control's failure must not keep the rest of the form unreplaced.
  }
}

}  // namespace qv::ui
