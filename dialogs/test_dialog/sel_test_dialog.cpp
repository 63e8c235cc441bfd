/*
 * Lets the user open an existing test or name a new one, with one dialog whose name box decides
 * the mode. PrepareOpen or PrepareSave fills the captions, types, category and path, and must run
 * before the dialog is shown. Selecting a folder then refills the list through the BeginFill,
 * AddRecordItem or AddObjectItem, and EndFill overrides, with both item sources ending in
 * AddEntry. OK passes through OkBtnClick, which in save mode checks the name's characters and
 * looks for a duplicate on the server before it accepts.
 */
#include "dialogs/test_dialog/sel_test_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <array>

#include "dialogs/base_dialog/bottom_panel.h"
#include "dialogs/base_dialog/dialog_images.h"
#include "dialogs/base_dialog/dialog_layout.h"
#include "dialogs/base_dialog/test_query.h"
#include "dialogs/dialect/test_image_code.h"
#include "dialogs/dialect/text_routines.h"
#include "flatapi/late_binding/late_call.h"
#include "platform/text/case.h"
#include "shared/text/string_routines.h"
#include "shared/text/translate.h"
#include "shared/ui/message_box/message_dialog.h"

namespace qv::dialogs {

namespace {

// The characters a test name may not hold: the file systems' reserved ones,
// plus the apostrophe and the percent sign that the server's statements
// and patterns would read.
constexpr std::string_view kForbiddenNameChars = "\\/:\"?<>|*'%";

// Indexed by the image code that GetTestTypeImageCode returns; the value is the picture's index in
// the list. The order matters: code 0 gives picture 4, code 1 gives 3 and code 4 gives 5.
constexpr std::array<int, 22> kListImages{4,  3,  4,  2,  5,  8,  10, 11, 12, 13, 14,
                                          15, 17, 18, 20, 22, 23, 25, 24, 27, 28, 29};

// Folder-list entries stand for tests of these types.
bool IsFolderListType(const std::string& key) {
  // Decides which table HasDuplicateName searches; case does not matter.
  return qv::text::EqualsNoCase(key, "BRISKEL") || qv::text::EqualsNoCase(key, "Wendmark Workspace");
}

// "m\d\yyyy" (or with "/") as the locale's short date; anything else as
// stored.
std::string CreationDateText(const std::string& stored, const char* separator) {
  std::vector<std::string> parts;
  qv::shared::SplitString(stored, separator, parts);
  // A date needs exactly three parts, so "3\7\2024" splits into 3, 7 and 2024, while an empty text
  // or one with a time in a fourth part is shown as stored.
  if (parts.size() != 3) return stored;
  int numbers[3] = {};
  for (int i = 0; i < 3; ++i) {
    const std::string part = TrimBoth(parts[i]);
    // Digits alone and at most four of them may pass, which also means that std::stoi below can
    // neither throw nor overflow.
    if (part.empty() || !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        part.size() > 4)
      return stored;
    numbers[i] = std::stoi(part);
  }
  const std::string shown = ShortDateText(numbers[0], numbers[1], numbers[2]);
  return shown.empty() ? stored : shown;
}

// Empty, non-numeric and overflowing texts all give 0. Leading digits are enough for std::stoi, so
// "12abc" gives 12.
int IntOrZero(const std::string& text) {
  try {
    return std::stoi(text);
  } catch (...) {
    return 0;
  }
}

}  // namespace

int TestListImage(int image_code) {
  // Codes outside 0 to 21 fall back to picture 4, the same as code 0.
  return image_code >= 0 && image_code < static_cast<int>(kListImages.size()) ? kListImages[image_code] : 4;
}

TSelTestDlg::TSelTestDlg(QvApi& api, THostEnvironment host, QWidget* parent)
    : TBaseQvApiUIDlg(api, parent), tree_imgs(16, 16, this), state_imgs(9, 11, this), host_(std::move(host)) {
  FillItemImages(tree_imgs);
  FillStateImages(state_imgs);
  // Has to come before the tab order below, which uses the ExtraInfoEdit pointer handed over here.
  AddExtraInfoPanel(NamePanel, "ExtraInfoEdit", QString(), {ExtraInfoPanel, ExtraInfoLbl, ExtraInfoEdit});
  Label1->setFixedWidth(70);
  cb_custom = new QCheckBox(TestTypePanel);
  cb_custom->setObjectName("cb_custom");
  cb_custom->setVisible(false);
  static_cast<QHBoxLayout*>(TestTypePanel->layout())->addWidget(cb_custom);
  // Each call places its second widget right after its first, so the chain is built front to back:
  // name, extra info, type, check box, OK.
  setTabOrder(InfoName, ExtraInfoEdit);
  setTabOrder(ExtraInfoEdit, TestTypeCmb);
  setTabOrder(TestTypeCmb, cb_custom);
  setTabOrder(cb_custom, OkBtn);

  InfoLV->setHeaderLabels({Tr("Test Name"), Tr("Status"), Tr("Created")});
  InfoLV->setColumnWidth(0, 140);
  InfoLV->setColumnWidth(1, 100);
  InfoLV->setColumnWidth(2, 70);
  connect(TreeView, &QTreeWidget::itemExpanded, this, [this] { RefreshTreeImages(); });
  connect(TreeView, &QTreeWidget::itemCollapsed, this, [this] { RefreshTreeImages(); });
}

void TSelTestDlg::FormCreate() {
  TBaseQvApiUIDlg::FormCreate();
  // AddRecordItem reads these columns by position, so the order here and the indexes there must
  // change together.
  SelectColumns = "TS_TEST_ID,TS_NAME,TS_STEPS,TS_TYPE,TS_PATH,TS_STATUS,TS_CREATION_DATE";
  RefreshTreeImages();
}

bool TSelTestDlg::IsSaveMode() const { return !InfoName->isReadOnly(); }

bool TSelTestDlg::IsFolderSelected() const {
  QTreeWidgetItem* selected = TreeView->currentItem();
  // The root does not count as a folder, which keeps save mode from accepting a test there.
  return selected != nullptr && selected != RootNode();
}

void TSelTestDlg::RefreshTreeImages() {
  // A folder's picture follows whether it is open; the folder of tests in no
  // folder has its own.
  RefreshFolderImages(tree_imgs, 3, 0, 1);
}

void TSelTestDlg::showEvent(QShowEvent* event) {
  TBaseQvApiUIDlg::showEvent(event);
  // The name box is disabled while the root is selected, and a disabled box cannot take the focus.
  if (IsSaveMode() && InfoName->isEnabled()) InfoName->setFocus();
}

void TSelTestDlg::SelectionChanged(QObject*, QTreeWidgetItem* node) {
  if (node == nullptr) return;
  RefreshTreeImages();
  try {
    // Refills the list for the new folder. A failure is reported and the code goes on, so the
    // buttons below still follow the selection.
    FillItems();
  } catch (const std::exception& error) {
    // The selection signal cannot carry the failure on: it is shown.
    qv::ui::MessageDlg(QString::fromStdString(error.what()), qv::ui::TMsgDlgType::mtError,
                       {qv::ui::TMsgDlgBtn::mbOK});
  }
  if (IsSaveMode()) {
    const bool root = node == RootNode();
    InfoName->setEnabled(!root);
    // Applies the same rule as InfoNameChange, because changing the folder can turn OK on or off
    // without any typing.
    OkBtn->setEnabled(!root && !qv::shared::IsBlank(InfoName->text().toStdString()));
  }
  TTreeNodeInfo* info = NodeInfo(node);
  bt_add_subj->setEnabled(AddFolderAllowed && info != nullptr && info->Kind == kFolderNode);
}

// Must be paired with EndFill: Qt stacks override cursors, so each one set here needs its own
// restore, and the list does not repaint until updates are enabled again.
void TSelTestDlg::BeginFill() {
  InfoLV->clear();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  InfoLV->setUpdatesEnabled(false);
}

void TSelTestDlg::EndFill() {
  InfoLV->setUpdatesEnabled(true);
  QApplication::restoreOverrideCursor();
}

void TSelTestDlg::AddEntry(int32_t id, const std::string& name, const std::string& status, const std::string& created,
                           int image_code, int state) {
  auto* entry = new QTreeWidgetItem(InfoLV);
  // The test's id travels with the entry as user data, since no column shows it.
  entry->setData(0, Qt::UserRole, id);
  entry->setText(0, QString::fromStdString(name));
  entry->setText(1, QString::fromStdString(status));
  entry->setText(2, QString::fromStdString(created));
  // The state picture is drawn only under version control; otherwise no state list is passed and
  // the state has no list to index.
  entry->setIcon(0, ImageIcon(ltree_imgsl, TestListImage(image_code), VersionControlOn() ? &state_imgs : nullptr,
                              state));
}

// Positions follow SelectColumns: 0 id, 1 name, 2 steps, 3 type, 4 path, 5 status, 6 creation
// date. Records use backslashes in the date, and no lock state is read for them, hence the -1.
void TSelTestDlg::AddRecordItem(qv::shared::TQvFileRec& record) {
  std::array<std::string, 7> values;
  for (int i = 0; i < 7; ++i) values[i] = std::string(record.ValueAt(i));
  const int steps = IntOrZero(values[2]);
  AddEntry(IntOrZero(values[0]), values[1], values[5], CreationDateText(values[6], "\\"),
           GetTestTypeImageCode(values[3], values[4], values[5], steps != 0 ? 1 : 0), -1);
}

// The counterpart of AddRecordItem for items that arrive as automation objects. Here the date is
// split at "/", the step count is passed on as it is, and the lock state is asked for only when
// version control is on.
void TSelTestDlg::AddObjectItem(IDispatch* test) {
  using qv::flatapi::GetProperty;
  using qv::flatapi::Variant;
  if (test == nullptr) return;
  const int32_t id = GetProperty(test, u"ID").AsInt();
  const std::string name = GetProperty(test, u"Name").AsText();
  const int steps = GetProperty(test, u"DesStepsNum").AsInt();
  const std::string type = GetProperty(test, u"Field", {Variant::Text("TS_TYPE")}).AsText();
  const std::string path = GetProperty(test, u"FullPath").AsText();
  const std::string status = GetProperty(test, u"Field", {Variant::Text("TS_STATUS")}).AsText();
  const std::string created = GetProperty(test, u"Field", {Variant::Text("TS_CREATION_DATE")}).AsText();
  AddEntry(id, name, status, CreationDateText(created, "/"), GetTestTypeImageCode(type, path, status, steps),
           VersionControlOn() ? GetLockState(test) : -1);
}

int TSelTestDlg::InfoLVCompare(QTreeWidgetItem* a, QTreeWidgetItem* b) const {
  const auto compare_text = [](const QString& x, const QString& y) {
    const auto order = qv::text::CompareNoCase(x.toStdString(), y.toStdString());
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
  };
  int result = 0;
  if (SortColumn == 0) {
    result = compare_text(a->text(0), b->text(0));
  } else if (SortColumn == 1 && !a->text(1).isEmpty() && !b->text(1).isEmpty()) {
    result = compare_text(a->text(1), b->text(1));
  } else if (SortColumn == 2 && !a->text(2).isEmpty() && !b->text(2).isEmpty()) {
    result = CompareDateTexts(a->text(2).toStdString(), b->text(2).toStdString());
  }
  // The direction is applied before the tie-break, so entries with equal status or date stay in
  // ascending name order even when the column is sorted descending.
  result *= SortDirection;
  if (result == 0 && SortColumn != 0) result = compare_text(a->text(0), b->text(0));
  return result;
}

void TSelTestDlg::SortItems() {
  SortListBy([this](QTreeWidgetItem* a, QTreeWidgetItem* b) { return InfoLVCompare(a, b) < 0; });
}

void TSelTestDlg::InfoNameChange() {
  // The base handler runs first so that the OK state set below is the one that stands.
  TBaseQvApiUIDlg::InfoNameChange();
  OkBtn->setEnabled(!qv::shared::IsBlank(InfoName->text().toStdString()) && IsFolderSelected());
}

void TSelTestDlg::InfoLVDblClick() {
  // In save mode a double click on a listed test does nothing, because that name is already taken
  // in the folder.
  if (!IsSaveMode() && OkBtn->isEnabled()) OkBtnClick();
}

bool TSelTestDlg::HasDuplicateName(const std::string& name) {
  const int index = TestTypeCmb->currentIndex();
  // The combo's index is also the index into TypeKeys. PrepareSave removes at most the last combo
  // entry, so the remaining indexes still match.
  const std::string key = index >= 0 && index < static_cast<int>(TypeKeys.size()) ? TypeKeys[index] : std::string();
  if (key.empty()) return false;
  TTreeNodeInfo* folder = NodeInfo(TreeView->currentItem());
  // With no folder node the search uses id 0.
  const std::string folder_id = std::to_string(folder ? folder->Id : 0);
  // The name goes in as a literal (apostrophes doubled) so that the
  // statement is safe whatever the character rule lets through.
  const std::string sql =
      IsFolderListType(key)
          ? " SELECT AL_ITEM_ID FROM ALL_LISTS WHERE AL_DESCRIPTION = " + SqlLiteral(name) + " AND AL_FATHER_ID = " +
                folder_id
          : " SELECT TS_TEST_ID FROM TEST WHERE TS_NAME = " + SqlLiteral(name) + " AND " + GetCategoryField() +
                " = " + folder_id;
  int32_t count = 1;
  int32_t data_length = 100;
  int32_t header_length = 100;
  // A check that cannot run does not block saving.
  try {
    // No result buffers are passed, so the answer is judged from data_length alone: 2 or more
    // means that a row was found.
    if (api_.QvAPI_RunQuery(sql.c_str(), &count, 0, nullptr, nullptr, &data_length, &header_length) != 0) return false;
  } catch (...) {
    return false;
  }
  return data_length >= 2;
}

void TSelTestDlg::OkBtnClick() {
  // Repeats the enabling rule of the button, so a call that arrives by another way cannot accept a
  // blank name or the root.
  if (IsSaveMode() && (qv::shared::IsBlank(InfoName->text().toStdString()) || !IsFolderSelected())) return;
  const std::string name = TrimBoth(InfoName->text().toStdString());
  // The trimmed name is written back first, so the checks, the messages and whoever reads the box
  // after closing all see the same text.
  InfoName->setText(QString::fromStdString(name));
  if (IsSaveMode() && name.find_first_of(kForbiddenNameChars) != std::string::npos) {
    qv::ui::MessageDlg(QString::fromStdString(qv::shared::TranslateFmt(
                           "A test name cannot contain any of the following characters:\n%s",
                           {std::string(kForbiddenNameChars)})),
                       qv::ui::TMsgDlgType::mtInformation, {qv::ui::TMsgDlgBtn::mbOK});
    return;
  }
  // The order spares a server query: open mode and Japanese systems accept at once, and only the
  // remaining case calls HasDuplicateName. A duplicate leaves the dialog open for another name.
  if (!IsSaveMode() || host_.JapaneseSystem || !HasDuplicateName(name)) {
    accept();
    return;
  }
  qv::ui::MessageDlg(
      QString::fromStdString(qv::shared::TranslateFmt("This folder already contains a test called <%s>", {name})),
      qv::ui::TMsgDlgType::mtInformation, {qv::ui::TMsgDlgBtn::mbOK});
}

void TSelTestDlg::PrepareOpen(const TTestDlgSetup& setup) {
  setWindowTitle(QString::fromStdString(setup.Caption));
  Panel7->setVisible(setup.ShowFileSystem);
  SetTypeLists(setup.TypeKeys, setup.TypeNames);
  // The load-testing controllers open their own kind of test as well.
  const bool load_host = qv::text::EqualsNoCase(host_.ExeFileName, "ostwick.exe") ||
                         qv::text::EqualsNoCase(host_.ExeFileName, "harrowctl.exe");
  const bool has_scenario = std::any_of(TypeKeys.begin(), TypeKeys.end(), [](const std::string& key) {
    return qv::text::EqualsNoCase(key, "HF-SCENARIO");
  });
  if (load_host && !has_scenario) {
    // Brings the names to the length of the keys, so the pair added next shares one index. With 3
    // keys and 1 name, two empty names are filled in and the new type gets index 3 in both lists.
    TypeNames.resize(TypeKeys.size());
    TypeKeys.push_back("KOLV-XP-TEST");
    TypeNames.push_back("Kolv-Xp Test");
  }
  // Runs after the extra type is added, so the combo offers it and the index check below counts
  // it.
  FillTypeCombo();
  ShowCheckBox(setup);
  ExtraInfoLbl->setText(QString::fromStdString(setup.ExtraInfoCaption));
  ExtraInfoEdit->setText(QString::fromStdString(setup.ExtraInfoText));
  ExtraInfoPanel->setVisible(!setup.ExtraInfoText.empty());
  // An index out of range leaves the combo's own selection in place.
  if (setup.TypeIndex >= 0 && setup.TypeIndex < TestTypeCmb->count()) TestTypeCmb->setCurrentIndex(setup.TypeIndex);
  SelectCategoryByField(setup.CategoryField);
  NamePanel->setVisible(true);
  ExpandPath(setup.Path);
}

void TSelTestDlg::PrepareSave(const TTestDlgSetup& setup) {
  setWindowTitle(QString::fromStdString(setup.Caption));
  Panel7->setVisible(setup.ShowFileSystem);
  SetTypeLists(setup.TypeKeys, setup.TypeNames);
  FillTypeCombo();
  // A new test has one type: "All tests" is no choice here.
  const int last = TestTypeCmb->count() - 1;
  // Only the last entry is examined, by its translated text, and a sole entry is kept so that the
  // combo is not emptied.
  if (TestTypeCmb->count() > 1 && TestTypeCmb->itemText(last).compare(Tr("All tests"), Qt::CaseInsensitive) == 0)
    TestTypeCmb->removeItem(last);
  ExtraInfoPanel->setVisible(false);
  // This is the switch to save mode: from here on IsSaveMode answers true, so it comes before the
  // category and path are selected.
  InfoName->setReadOnly(false);
  InfoName->setBackgroundRole(QPalette::Base);
  // Checked against the count after the removal: with 4 entries cut to 3, an index of 3 no longer
  // selects anything.
  if (setup.TypeIndex >= 0 && setup.TypeIndex < TestTypeCmb->count()) TestTypeCmb->setCurrentIndex(setup.TypeIndex);
  SelectCategoryByField(setup.CategoryField);
  ExpandPath(setup.Path);
  InfoName->setText(QString::fromStdString(setup.ProposedName));
  AddFolderAllowed = OfferNewFolder();
  ShowCheckBox(setup);
}

// Both preparations call this after FillTypeCombo, so that the type panel's visibility can still
// be overruled for the box.
void TSelTestDlg::ShowCheckBox(const TTestDlgSetup& setup) {
  cb_custom->setVisible(setup.ShowCustom);
  cb_custom->setText(QString::fromStdString(setup.CustomCaption));
  cb_custom->setChecked(setup.CustomChecked);
  // The box sits on the type panel, which hides when no type is offered;
  // a box the host asked for shows all the same.
  if (setup.ShowCustom) KeepTypePanelWithoutTypes();
}

}  // namespace qv::dialogs
