/*
 * Shows folders and their tests in a tree, lists the runs of the selected test beside it and hands
 * back the chosen ids and names. PrepareOpen applies the host's arguments; SelectionChanged then
 * passes a test's id to ListRuns, which reads the runs from the object model or from an SQL
 * answer, depending on the server version. Both ways meet in AddRunEntry, which stores the run id
 * in the entry for later lookup. Order matters: types are set before the folder opens, and a test
 * must be selected before one of its runs can be.
 */
#include "dialogs/run_dialog/sel_run_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>
#include <array>

#include "dialogs/base_dialog/bottom_panel.h"
#include "dialogs/base_dialog/dialog_images.h"
#include "dialogs/base_dialog/dialog_layout.h"
#include "dialogs/dialect/test_image_code.h"
#include "dialogs/dialect/text_routines.h"
#include "dialogs/run_dialog/run_objects.h"
#include "dialogs/run_dialog/run_query.h"
#include "flatapi/late_binding/late_call.h"
#include "platform/text/case.h"
#include "shared/text/exception.h"
#include "shared/text/newline.h"
#include "shared/text/translate.h"
#include "shared/ui/message_box/message_dialog.h"

namespace qv::dialogs {

namespace {

// From this version the runs come from the object model.
constexpr int32_t kRunObjectsVersion = 1000;
// From this version a run record carries its test set's id.
constexpr int32_t kTestSetIdVersion = 800;
// Zero-based, so this is the fifth column, which exists only after EnsureInstanceColumn has run.
constexpr int kInstanceColumn = 4;
// Enough for the instance numbers of one test in one test set.
constexpr int32_t kInstanceBufferSize = 257;

// The object model's test pictures, then those of an SQL answer (which
// knows no business-process kinds).
constexpr std::array<int, 22> kObjectImages{9,  3,  4,  2,  5,  8,  10, 11, 12, 13, 14,
                                            15, 17, 18, 20, 22, 23, 9,  9,  27, 28, 29};
constexpr std::array<int, 22> kRecordImages{9,  3,  4,  2,  5,  8,  10, 11, 12, 13, 14,
                                            15, 17, 18, 20, 22, 23, 0,  0,  0,  0,  0};

// A code outside the table gets the first picture. Code 17 gives 9 from kObjectImages and 0 from
// kRecordImages, while 22 or -1 gives 9 from either.
int ImageOf(const std::array<int, 22>& table, int code) {
  return code >= 0 && code < static_cast<int>(table.size()) ? table[code] : table[0];
}

// An empty, non-numeric or overflowing text gives 0, because std::stoi throws for these. Trailing
// characters are ignored: "12x" gives 12.
int IntOrZero(std::string_view text) {
  try {
    return std::stoi(std::string(text));
  } catch (...) {
    return 0;
  }
}

// Reduces the ordering to -1, 0 or 1, so that InfoLVCompare can reverse it by multiplication.
int CompareCaptions(const QString& a, const QString& b) {
  const auto order = qv::text::CompareNoCase(a.toStdString(), b.toStdString());
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// Shows the wait cursor and stops the list from repainting for the length of a scope. The
// destructor undoes both, also when an exception leaves the scope.
class BusyList {
 public:
  explicit BusyList(QWidget* list) : list_(list) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    list_->setUpdatesEnabled(false);
  }
  ~BusyList() {
    list_->setUpdatesEnabled(true);
    QApplication::restoreOverrideCursor();
  }
  // Qt stacks override cursors, so a copy would restore one more than was set.
  BusyList(const BusyList&) = delete;
  BusyList& operator=(const BusyList&) = delete;

 private:
  QWidget* list_;
};

}  // namespace

// Both the status and the known texts pass through the same replacement before they are compared,
// so they meet in the same form. "Failed" gives 2; a status matching none of the four gives 1.
int RunStatusImage(const std::string& status) {
  using qv::shared::ReplaceTitlesAndNewLines;
  const std::string shown = ReplaceTitlesAndNewLines(status);
  const std::array<std::pair<const char*, int>, 4> known{
      {{"Passed", 0}, {"Failed", 2}, {"Not Completed", 3}, {"No Run", 4}}};
  for (const auto& [text, image] : known)
    if (qv::text::EqualsNoCase(shown, ReplaceTitlesAndNewLines(text))) return image;
  return 1;
}

TSelRunDlg::TSelRunDlg(QvApi& api, QWidget* parent)
    : TBaseQvApiUIDlg(api, parent), ListView_imgs(15, 15, this), state_imgs(9, 11, this) {
  FillRunStatusImages(ListView_imgs);
  FillStateImages(state_imgs);
  AddExtraInfoPanel(NamePanel, "RunName", Tr("Run Name :"), {ExtraInfoPanel, ExtraInfoLbl, RunName});
  RunName->setReadOnly(true);
  RunName->setEnabled(false);
  Label2->setText("&" + QString::fromStdString(qv::shared::Translate("Test Type :")));

  InfoLV->setHeaderLabels({QString::fromStdString(qv::shared::Translate("Run Name")),
                           QString::fromStdString(qv::shared::Translate("Test Set")),
                           QString::fromStdString(qv::shared::Translate("Status")),
                           QString::fromStdString(qv::shared::Translate("Run Date"))});
  InfoLV->setColumnWidth(0, 90);
  InfoLV->setColumnWidth(1, 90);
  InfoLV->setColumnWidth(2, 60);
  InfoLV->setColumnWidth(3, 120);
  // Tests of a folder are read while it opens, so the statement's columns
  // must be there before the first folder opens.
  SelectColumns = "TS_TEST_ID,TS_NAME,TS_STEPS,TS_TYPE,TS_PATH";
  connect(TreeView, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* node) { TreeViewExpanding(node); });
  connect(TreeView, &QTreeWidget::itemCollapsed, this, [this] { RefreshTreeImages(); });
  connect(TreeView, &QTreeWidget::itemDoubleClicked, this, [this] { TreeViewDblClick(); });
}

void TSelRunDlg::FormCreate() {
  TBaseQvApiUIDlg::FormCreate();
  // AddRecordItem reads these columns by position: 0 id, 1 name, 2 steps, 3 type, 4 path. A change
  // of order here must be made there too.
  SelectColumns = "TS_TEST_ID,TS_NAME,TS_STEPS,TS_TYPE,TS_PATH";
  RefreshTreeImages();
}

void TSelRunDlg::RefreshTreeImages() { RefreshFolderImages(ltree_imgsl, 6, 1, 0); }

void TSelRunDlg::TreeViewExpanding(QTreeWidgetItem* node) {
  // The base dialog has read the child folders by now; the folder's tests
  // follow.
  ExpandFolderLeaves(node);
  RefreshTreeImages();
}

void TSelRunDlg::TreeViewDblClick() { OpenSelectedFolderLeaves(); }

void TSelRunDlg::OpenFolderItems(QTreeWidgetItem* node) { OpenFolderLeaves(node); }

void TSelRunDlg::BeginFill() { BeginTreeFill(); }

void TSelRunDlg::EndFill() { EndTreeFill(); }

// The leaf goes under LoadingFolder, the folder being filled at the moment. A negative state means
// no state picture is drawn over the icon.
void TSelRunDlg::AddTestNode(int32_t id, const std::string& name, int image, int state) {
  AddTestLeaf(LoadingFolder, id, name, ImageIcon(ltree_imgsl, image, state >= 0 ? &state_imgs : nullptr, state));
}

// An SQL record has no status column, so the image code is worked out with an empty one, and the
// step count is reduced to 1 or 0. No lock state is known here, hence -1.
void TSelRunDlg::AddRecordItem(qv::shared::TQvFileRec& record) {
  const int steps = IntOrZero(record.ValueAt(2));
  const int code = GetTestTypeImageCode(record.ValueAt(3), record.ValueAt(4), "", steps != 0 ? 1 : 0);
  AddTestNode(IntOrZero(record.ValueAt(0)), std::string(record.ValueAt(1)), ImageOf(kRecordImages, code), -1);
}

void TSelRunDlg::AddObjectItem(IDispatch* test) {
  using qv::flatapi::GetProperty;
  using qv::flatapi::Variant;
  if (test == nullptr) return;
  const int code = GetTestTypeImageCode(GetProperty(test, u"Field", {Variant::Text("TS_TYPE")}).AsText(),
                                        GetProperty(test, u"FullPath").AsText(),
                                        GetProperty(test, u"Field", {Variant::Text("TS_STATUS")}).AsText(),
                                        static_cast<int>(GetProperty(test, u"DesStepsNum").AsInt()));
  // The lock state is asked for only under version control; otherwise -1 leaves the state picture
  // out.
  AddTestNode(static_cast<int32_t>(GetProperty(test, u"ID").AsInt()), GetProperty(test, u"Name").AsText(),
              ImageOf(kObjectImages, code), VersionControlOn() ? GetLockState(test) : -1);
}

void TSelRunDlg::RebuildForTypeChange() { RebuildTestLeaves(); }

void TSelRunDlg::SelectionChanged(QObject*, QTreeWidgetItem* node) {
  // The old runs, the run name and OK are reset before anything is read, so a folder, or no node
  // at all, leaves the list empty and OK disabled.
  InfoLV->clear();
  RunName->clear();
  OkBtn->setEnabled(false);
  TTreeNodeInfo* info = NodeInfo(node);
  if (info != nullptr && info->Kind == kTestNode) {
    InfoName->setText(node->text(0));
    ListRuns(info->Id);
    // Listed runs are not enough: OK also needs a current one. InfoLVChange updates the button
    // again for the current entry.
    OkBtn->setEnabled(InfoLV->topLevelItemCount() > 0 && InfoLV->currentItem() != nullptr);
  } else {
    InfoName->clear();
  }
}

// Adds the column once and returns early on later calls. AddRunEntry checks the column count, so
// this must come before the first entry that should show an instance.
void TSelRunDlg::EnsureInstanceColumn() {
  if (InfoLV->columnCount() >= 5) return;
  InfoLV->setColumnCount(5);
  InfoLV->headerItem()->setText(kInstanceColumn, QString::fromStdString(qv::shared::Translate("Test Instance")));
  InfoLV->setColumnWidth(kInstanceColumn, 80);
}

void TSelRunDlg::ListRuns(int32_t test_id) {
  // Cached instances serve one listing only; clearing them here makes each new listing ask the
  // server again.
  InstanceCache.clear();
  if (ServerVersion() >= kRunObjectsVersion) {
    BusyList busy(InfoLV);
    InfoLV->clear();
    EnsureInstanceColumn();
    try {
      // Without a connection the list stays empty and no message appears.
      if (IDispatch* connection = Connection())
        ForEachTestRun(connection, test_id, [this](IDispatch* run) { AddRunFromObject(run); });
    } catch (const std::exception& error) {
      qv::ui::MessageDlg(QString::fromStdString(error.what()), qv::ui::TMsgDlgType::mtInformation,
                         {qv::ui::TMsgDlgBtn::mbOK});
    }
  } else {
    // The statement is kept in a variable because its text is searched further down to decide on
    // the instance column.
    const std::string sql = TestRunsQuery(ServerVersion(), test_id);
    BusyList busy(InfoLV);
    InfoLV->clear();
    try {
      QueryRecordCount = -1;
      AnswerSize = 0;
      // The query runs in two steps: this call passes no buffer and only learns the answer's size,
      // the second fetches the data into a buffer of that size.
      CheckQvAPIResult(api_, api_.QvAPI_RunQuery(sql.c_str(), &QueryRecordCount, 0, nullptr, nullptr, &AnswerSize,
                                                 nullptr));
      // One byte more than the answer keeps room for a NUL, and a size of 0 or less still gives a
      // valid empty text. An answer of 100 bytes gets 101.
      std::vector<char> data(static_cast<std::size_t>(std::max<int32_t>(AnswerSize, 0)) + 1, '\0');
      if (AnswerSize > 0)
        CheckQvAPIResult(api_, api_.QvAPI_RunQuery(nullptr, &QueryRecordCount, 0, nullptr, data.data(), &AnswerSize,
                                                   nullptr));
      data.back() = '\0';
      // The statement itself tells whether instances are selected, so the column always agrees
      // with what TestRunsQuery chose for this version.
      if (sql.find("RN_TEST_INSTANCE") != std::string::npos) EnsureInstanceColumn();
      // Declared after data, so the record is destroyed before the buffer it was opened on.
      qv::shared::TQvFileRec record(false);
      record.OpenString(data.data());
      while (record.ReadRecord()) AddRunFromRecord(record);
    } catch (...) {
      // A listing that fails keeps what it listed.
    }
  }
  // Measured last, because the widths depend on the entries just added.
  FitRunColumns();
}

void TSelRunDlg::FitRunColumns() {
  // The first widths suit a narrower font than the platform's: a status
  // such as "Not Completed" or a run's date and time would be cut.
  auto* view = static_cast<QAbstractItemView*>(InfoLV);
  for (int column = 0; column < InfoLV->columnCount(); ++column) {
    // The hint is called through the QAbstractItemView pointer because QTreeView declares it
    // protected; being virtual, it still measures the tree's own cells.
    const int needed = std::max(view->sizeHintForColumn(column), InfoLV->header()->sectionSizeHint(column));
    // Columns only grow: one 60 wide that needs 95 becomes 95, and one that needs 40 stays at 60.
    if (InfoLV->columnWidth(column) < needed) InfoLV->setColumnWidth(column, needed);
  }
}

// Answers from the cache when the same test and test set were asked before in this listing. The
// set's name is lowered for the key, so test "12" in "Root\Smoke" is kept under "12~root\smoke".
std::string TSelRunDlg::InstancesOf(const std::string& test_set, const std::string& test_id) {
  const std::string key = test_id + "~" + qv::text::ToLower(test_set);
  if (auto found = InstanceCache.find(key); found != InstanceCache.end()) return found->second;
  // The function is told the buffer's real size, so that it writes within
  // it and leaves room for the terminator.
  std::array<char, kInstanceBufferSize> buffer{};
  int32_t size = kInstanceBufferSize;
  // A failed call gives an empty text that is not cached, so the next run of the same set asks
  // again. An empty answer from a successful call is cached.
  if (api_.QvAPI_GetInstOfTestInCycle(test_set.c_str(), IntOrZero(test_id), &size, buffer.data()) != 0) return {};
  buffer.back() = '\0';
  return InstanceCache[key] = buffer.data();
}

void TSelRunDlg::AddRunFromRecord(qv::shared::TQvFileRec& record) {
  // From version 800 field 2 holds the test set's id, which has to be turned into a text; before
  // that the field is shown as it stands.
  const std::string test_set = ServerVersion() >= kTestSetIdVersion
                                   ? GetTestSetText(IntOrZero(record.ValueAt(2)))
                                   : std::string(record.ValueAt(2));
  std::string instance;
  // More than six fields means the statement selected the instance and the test id, fields 6 and
  // 7, which TestRunsQuery adds together.
  if (record.AttrCount() > 6) {
    std::string instances;
    try {
      instances = InstancesOf(test_set, std::string(record.ValueAt(7)));
    } catch (...) {
      // The instances are a help for the reader; the run is listed anyway.
    }
    // The run's own instance number stands in when the server gave no list of instances.
    instance = instances.empty() ? std::string(record.ValueAt(6)) : instances;
  }
  AddRunEntry(IntOrZero(record.ValueAt(0)), std::string(record.ValueAt(1)), test_set, std::string(record.ValueAt(3)),
              std::string(record.ValueAt(4)) + " " + std::string(record.ValueAt(5)), instance);
}

void TSelRunDlg::AddRunFromObject(IDispatch* run) {
  using qv::flatapi::GetProperty;
  using qv::flatapi::Variant;
  std::string date;
  // Date and time are read as a pair: if either fails, the run is still listed with an empty date.
  try {
    date = GetProperty(run, u"Field", {Variant::Text("RN_EXECUTION_DATE")}).AsText() + " " +
           GetProperty(run, u"Field", {Variant::Text("RN_EXECUTION_TIME")}).AsText();
  } catch (...) {
    date.clear();
  }
  // These reads are not guarded, so a failure leaves through ForEachTestRun and ends the listing
  // in ListRuns; runs already added stay.
  AddRunEntry(static_cast<int32_t>(GetProperty(run, u"Id").AsInt()), GetProperty(run, u"Name").AsText(),
              GetTestSetText(static_cast<int32_t>(GetProperty(run, u"TestSetID").AsInt())),
              GetProperty(run, u"Status").AsText(), date, GetProperty(run, u"TestInstance").AsText());
}

void TSelRunDlg::AddRunEntry(int32_t id, const std::string& name, const std::string& test_set,
                             const std::string& status, const std::string& date, const std::string& instance) {
  auto* entry = new QTreeWidgetItem(InfoLV);
  // SelectRunById and ChosenRunId read the id back from this role of column 0, so all three must
  // use the same place.
  entry->setData(0, Qt::UserRole, id);
  entry->setText(0, QString::fromStdString(name));
  entry->setText(1, QString::fromStdString(test_set));
  entry->setText(2, QString::fromStdString(status));
  entry->setText(3, QString::fromStdString(date));
  if (InfoLV->columnCount() > kInstanceColumn) entry->setText(kInstanceColumn, QString::fromStdString(instance));
  entry->setIcon(0, ImageIcon(ListView_imgs, RunStatusImage(status)));
}

std::string TSelRunDlg::GetTestSetText(int32_t test_set_id) {
  IDispatch* connection = Connection();
  return connection ? TestSetText(connection, test_set_id) : std::string();
}

// With no current entry, OK is disabled and the run name emptied, so ChosenRunName does not keep
// an old answer.
void TSelRunDlg::InfoLVChange() {
  QTreeWidgetItem* entry = InfoLV->currentItem();
  OkBtn->setEnabled(entry != nullptr);
  RunName->setText(entry ? entry->text(0) : QString());
}

// Compares by the sorted column, applies the direction, then settles ties.
int TSelRunDlg::InfoLVCompare(QTreeWidgetItem* a, QTreeWidgetItem* b) const {
  int result = 0;
  if (SortColumn == 0) {
    result = CompareCaptions(a->text(0), b->text(0));
  } else if ((SortColumn == 1 || SortColumn == 2) && !a->text(SortColumn).isEmpty() &&
             !b->text(SortColumn).isEmpty()) {
    result = CompareCaptions(a->text(SortColumn), b->text(SortColumn));
  } else if (SortColumn == 3) {
    DATE first = 0;
    DATE second = 0;
    if (TryTextToDateTime(a->text(3).toStdString(), first) && TryTextToDateTime(b->text(3).toStdString(), second))
      result = first < second ? -1 : (first > second ? 1 : 0);
  }
  // With SortDirection -1, "Passed" against "Failed" turns from 1 into -1, so "Passed" comes
  // first.
  result *= SortDirection;
  // The tie-break comes after the direction and so ascends either way: by run name, or by test set
  // when the run name is the sorted column.
  if (result == 0) result = SortColumn != 0 ? CompareCaptions(a->text(0), b->text(0)) : CompareCaptions(a->text(1), b->text(1));
  return result;
}

void TSelRunDlg::SortItems() {
  // Testing for below 0 makes entries that compare equal precede each other in neither direction,
  // as a sort predicate requires.
  SortListBy([this](QTreeWidgetItem* a, QTreeWidgetItem* b) { return InfoLVCompare(a, b) < 0; });
}

// An id of -1, or one that is not in the list, leaves the current entry as it was.
void TSelRunDlg::SelectRunById(int32_t id) {
  if (id == -1) return;
  for (int i = 0; i < InfoLV->topLevelItemCount(); ++i) {
    if (InfoLV->topLevelItem(i)->data(0, Qt::UserRole).toInt() == id) {
      InfoLV->setCurrentItem(InfoLV->topLevelItem(i));
      return;
    }
  }
}

// Searches only the direct children of the current folder, so ExpandPath must have made that
// folder current and its tests must be loaded.
void TSelRunDlg::SelectTestById(int32_t id) {
  QTreeWidgetItem* folder = TreeView->currentItem();
  if (folder == nullptr || id == -1) return;
  for (int i = 0; i < folder->childCount(); ++i) {
    TTreeNodeInfo* info = NodeInfo(folder->child(i));
    if (info && info->Kind == kTestNode && info->Id == id) {
      TreeView->setCurrentItem(folder->child(i));
      return;
    }
  }
}

void TSelRunDlg::PrepareOpen(const TRunDlgSetup& setup) {
  setWindowTitle(QString::fromStdString(setup.Caption));
  Panel7->setVisible(setup.ShowFileSystem);
  SetTypeLists(setup.TypeKeys, setup.TypeNames);
  FillTypeCombo();
  // An index outside the list, such as -1, keeps the entry that FillTypeCombo left selected.
  if (setup.TypeIndex >= 0 && setup.TypeIndex < TestTypeCmb->count()) TestTypeCmb->setCurrentIndex(setup.TypeIndex);
  SelectCategoryByField(setup.CategoryField);
  NamePanel->setVisible(true);
  // Tests read while the tree was first built knew no type yet.
  {
    // Blocks the tree's signals while leaves are removed, so that no handler reacts to a selection
    // that is only passing; the block ends with this scope.
    const QSignalBlocker quiet(TreeView);
    DropTestLeaves();
  }
  ExpandPath(setup.Path);
  // The test goes before the run: SelectRunById searches the listed runs, and those are listed
  // only for a selected test.
  SelectTestById(setup.TestId);
  SelectRunById(setup.RunId);
  // If the root is still the current node, its tests are opened as a double click would do.
  if (TreeView->currentItem() == RootNode()) TreeViewDblClick();
}

std::string TSelRunDlg::ChosenTestName() const { return InfoName->text().toStdString(); }
std::string TSelRunDlg::ChosenRunName() const { return RunName->text().toStdString(); }

// Reads the id that AddRunEntry stored; without a current entry the answer is -1.
int32_t TSelRunDlg::ChosenRunId() const {
  QTreeWidgetItem* entry = InfoLV->currentItem();
  return entry ? entry->data(0, Qt::UserRole).toInt() : -1;
}

// A folder has an id too, so the node's kind is checked and anything but a test answers -1.
int32_t TSelRunDlg::ChosenTestId() const {
  TTreeNodeInfo* info = NodeInfo(TreeView->currentItem());
  return info && info->Kind == kTestNode ? info->Id : -1;
}

}  // namespace qv::dialogs
