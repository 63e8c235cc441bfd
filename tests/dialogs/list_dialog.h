/*
 * Gives tests a concrete dialog they can drive and inspect. Selecting a tree node starts a fill,
 * whose hooks turn records or objects into rows through one shared helper. Public counters and the
 * kept error text let a test see what happened.
 */
#pragma once
// A dialog whose list shows each test's name and type, filled as a
// subclass fills it: from the query's records (id, name, steps, type by
// position) or from the object model's tests.
#include <QTreeWidget>
#include <string>

#include "dialogs/base_dialog/base_api_dialog.h"
#include "flatapi/late_binding/late_call.h"

namespace qv::dialogs::test {

// The order matters: AddRecordItem reads the name at position 1 and the type at position 3,
// counted from 0.
inline constexpr const char* kListColumns = "TS_TEST_ID,TS_NAME,TS_STEPS,TS_TYPE";

class ListDialog : public TBaseQvApiUIDlg {
 public:
  explicit ListDialog(QvApi& api) : TBaseQvApiUIDlg(api) {
    SelectColumns = kListColumns;
    InfoLV->setHeaderLabels({"Test Name", "Type"});
  }
  using TBaseQvApiUIDlg::AddFolderNode;
  using TBaseQvApiUIDlg::bt_add_subj;
  using TBaseQvApiUIDlg::CategoryCmb;
  using TBaseQvApiUIDlg::InfoLV;
  using TBaseQvApiUIDlg::InfoName;
  using TBaseQvApiUIDlg::OkBtn;
  using TBaseQvApiUIDlg::TestTypeCmb;
  using TBaseQvApiUIDlg::TestTypePanel;
  using TBaseQvApiUIDlg::TreeView;

  int selection_changes = 0;
  int fills_begun = 0;
  int fills_ended = 0;
  std::string fill_error;

 protected:
  void SelectionChanged(QObject*, QTreeWidgetItem* node) override {
    ++selection_changes;
    // A node without info counts as a change but starts no fill, so the list keeps its rows.
    if (NodeInfo(node) == nullptr) return;
    try {
      FillItems();
    } catch (const std::exception& error) {
      // Kept as text so that a test can check the failure after the selection handler returns.
      fill_error = error.what();
    }
  }
  void BeginFill() override {
    ++fills_begun;
    InfoLV->clear();
  }
  void EndFill() override { ++fills_ended; }
  void AddRecordItem(qv::shared::TQvFileRec& record) override {
    Add(std::string(record.ValueAt(1)), std::string(record.ValueAt(3)));
  }
  void AddObjectItem(IDispatch* test) override {
    using qv::flatapi::GetProperty;
    using qv::flatapi::Variant;
    Add(GetProperty(test, u"Name").AsText(), GetProperty(test, u"Field", {Variant::Text("TS_TYPE")}).AsText());
  }
  void OpenFolderItems(QTreeWidgetItem*) override {}
  void RebuildForTypeChange() override {}

 private:
  void Add(const std::string& name, const std::string& type) {
    // Constructing the item with the list as parent appends it and hands over ownership, so
    // clear() in BeginFill deletes it.
    auto* entry = new QTreeWidgetItem(InfoLV);
    entry->setText(0, QString::fromStdString(name));
    entry->setText(1, QString::fromStdString(type));
  }
};

}  // namespace qv::dialogs::test
