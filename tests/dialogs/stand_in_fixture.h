/*
 * Gives dialog tests a controllable server and ways to read what is on screen. A test first sets
 * the version and number of categories through stand_in_, then builds a dialog on api_, and
 * finally compares the widgets' texts using the helpers. Both members work on the library in the
 * same folder, so what is set through one shapes the answers the dialog gets through the other.
 */
#pragma once
// The dialogs over the in-memory flat API library: its own controls
// reached through the same loaded file, and the dialogs' helpers for
// reading what a dialog shows.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QStringList>
#include <QTreeWidget>
#include <string>

#include "dialogs/binding/qv_api.h"
#include "tests/test_paths.h"

namespace qv::dialogs::test {

// Holds one dlopen reference for its lifetime; copying is deleted because two copies would close
// the same handle twice.
struct StandIn {
  // The file name is appended directly, so the folder must end with its separator.
  explicit StandIn(const std::string& folder) : handle(dlopen((folder + "libqvclient.so").c_str(), RTLD_NOW)) {
    set = reinterpret_cast<void (*)(int32_t, int)>(dlsym(handle, "StandIn_Set"));
    last_query = reinterpret_cast<const char* (*)()>(dlsym(handle, "StandIn_LastQuery"));
    query_count = reinterpret_cast<int (*)()>(dlsym(handle, "StandIn_QueryCount"));
    last_instance_buffer_size = reinterpret_cast<int32_t (*)()>(dlsym(handle, "StandIn_LastInstanceBufferSize"));
  }
  ~StandIn() { dlclose(handle); }
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;
  void* handle;
  void (*set)(int32_t, int) = nullptr;
  const char* (*last_query)() = nullptr;
  int (*query_count)() = nullptr;
  int32_t (*last_instance_buffer_size)() = nullptr;
};

class StandInDialogTest : public ::testing::Test {
 protected:
  // Built on first use and shared by the tests of the program, while each test gets its own QvApi
  // over it.
  static QvApiLibrary& Whole() {
    static QvApiLibrary library({QV_STAND_IN_WHOLE});
    return library;
  }
  StandIn stand_in_{QV_STAND_IN_WHOLE};
  QvApi api_{Whole()};
};

// Looks at direct children only and returns the first exact match. A null node yields null, so
// lookups can be nested without checks between them.
inline QTreeWidgetItem* ChildNamed(QTreeWidgetItem* node, const QString& name) {
  for (int i = 0; node && i < node->childCount(); ++i)
    if (node->child(i)->text(0) == name) return node->child(i);
  return nullptr;
}

inline QStringList ChildTexts(QTreeWidgetItem* node) {
  QStringList texts;
  for (int i = 0; node && i < node->childCount(); ++i) texts << node->child(i)->text(0);
  return texts;
}

// Column `column` of every list entry, top to bottom.
inline QStringList ColumnTexts(QTreeWidget* list, int column = 0) {
  QStringList texts;
  for (int i = 0; i < list->topLevelItemCount(); ++i) texts << list->topLevelItem(i)->text(column);
  return texts;
}

inline QStringList HeaderTexts(QTreeWidget* list) {
  QStringList texts;
  for (int i = 0; i < list->columnCount(); ++i) texts << list->headerItem()->text(i);
  return texts;
}

// Every caption a dialog shows, joined by "|".
inline QString Captions(QDialog& dialog) {
  QStringList texts;
  // The search also goes down into nested widgets.
  for (QLabel* label : dialog.findChildren<QLabel*>())
    if (!label->text().isEmpty()) texts << label->text();
  return texts.join("|");
}

}  // namespace qv::dialogs::test
