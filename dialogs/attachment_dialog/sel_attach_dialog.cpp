/*
 * Lets the user pick a folder or test in a tree, see its file attachments, and open one or save a
 * new one. PrepareOpen or PrepareSave sets the filter, captions and first selection before the
 * user acts. Selecting a node fills the list through ListAttachments. OK checks the name and,
 * where a transfer is needed, StartTransfer begins it through the flat API; the timer then polls
 * until tmTimer closes the dialog, while closing earlier stops the transfer in reject. The host
 * then reads the selection and the chosen name.
 */
#include "dialogs/attachment_dialog/sel_attach_dialog.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTimeZone>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <array>
#include <filesystem>

#include "dialogs/base_dialog/bottom_panel.h"
#include "dialogs/base_dialog/dialog_images.h"
#include "dialogs/base_dialog/dialog_layout.h"
#include "dialogs/base_dialog/not_connected_note.h"
#include "dialogs/dialect/test_image_code.h"
#include "flatapi/late_binding/late_call.h"
#include "platform/text/case.h"
#include "shared/text/string_routines.h"
#include "shared/text/translate.h"
#include "shared/ui/message_box/message_dialog.h"

namespace qv::dialogs {

namespace {

using qv::flatapi::CallMethod;
using qv::flatapi::GetObjectProperty;
using qv::flatapi::GetProperty;
using qv::flatapi::PutProperty;
using qv::flatapi::Variant;

constexpr int kGuiFilesImage = 26;
constexpr int kSizeRole = Qt::UserRole;
constexpr int kModifiedRole = Qt::UserRole + 1;
// The flat API's error texts fit in this buffer.
constexpr std::size_t kErrorBufferSize = 501;
// The name buffer an upload hands over; it tells the flat API 499 of it.
constexpr int32_t kStoredNameRoom = 499;
// The characters no attachment file name may hold, in the order the
// message lists them.
constexpr std::string_view kForbiddenFileChars = "\\/:*\"?<>|&";
// The object model's test pictures in the tree.
constexpr std::array<int, 22> kTestImages{9,  3,  4,  2,  5,  8,  10, 11, 12, 13, 14,
                                          15, 17, 18, 20, 22, 23, 9,  9,  27, 28, 29};

// Reads a leading number, so "12abc" gives 12; an empty text, one without a number and one out of
// range throw inside stoi and give 0.
int IntOrZero(std::string_view text) {
  try {
    return std::stoi(std::string(text));
  } catch (...) {
    return 0;
  }
}

// An automation date (days since 30 December 1899) as local time.
QDateTime FromAutomationDate(double value) {
  // The half added or subtracted rounds to the nearest millisecond instead of cutting off: 2.5
  // days become 216000000 ms after the epoch.
  const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0));
  return epoch.addMSecs(static_cast<qint64>(value * 86400000.0 + (value < 0 ? -0.5 : 0.5)));
}

// The reverse of FromAutomationDate. It lets the times of files on disk stand in the same column,
// and sort by the same rule, as the dates the object model answers.
double ToAutomationDate(const QDateTime& local) {
  const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0));
  return static_cast<double>(epoch.msecsTo(local)) / 86400000.0;
}

QIcon FileIcon(const std::string& name) {
  // The platform's icon for a file of that name, whether or not it is on
  // this machine; a question mark when there is none.
  static QFileIconProvider provider;
  QIcon icon = provider.icon(QFileInfo(QString::fromStdString(name)));
  if (icon.isNull()) icon = QApplication::style()->standardIcon(QStyle::SP_MessageBoxQuestion);
  return icon;
}

// The file attachments of an owner, one call per attachment.
template <typename Add>
void ForEachFileAttachment(IDispatch* owner, Add&& add) {
  // The filter must be set before NewList, which makes the list from it. Items count from 1. The
  // object handed to add is held by the loop's own variant, so add must not keep the pointer after
  // it returns. An exception ends the walk and reaches the caller.
  const Variant factory = GetObjectProperty(owner, u"Attachments");
  const Variant filter = GetObjectProperty(factory.AsObject(), u"Filter");
  PutProperty(filter.AsObject(), u"Filter", Variant::Text("File"), {Variant::Text("CR_REF_TYPE")});
  const Variant list = CallMethod(filter.AsObject(), u"NewList");
  const long count = GetProperty(list.AsObject(), u"Count").AsInt();
  for (long i = 1; i <= count; ++i) {
    const Variant item = GetObjectProperty(list.AsObject(), u"Item", {Variant::Int(i)});
    add(item.AsObject());
  }
}

}  // namespace

TSelAttachDlg::TSelAttachDlg(TMode mode, QvApi& api, QWidget* parent) : TBaseQvApiUIDlg(api, parent), mode_(mode) {
  SortColumn = 0;
  SortDirection = 1;
  setWindowTitle(Tr("Open Attachment"));
  resize(651, height());
  // Each caption keeps an accelerator of its own: "Test Type" already
  // takes T, so the tree's caption answers to P.
  Label1->setText("&" + Tr("Selected:"));
  // The name box shares the row with its long caption: it takes the larger
  // part of the room, so that a file name is seen whole, not the selection.
  AddExtraInfoPanel(NamePanel, "AttachName", "&" + Tr("Attachment Name:"), {ExtraInfoPanel, ExtraInfoLbl, AttachName},
                    2);
  // The name stays locked until PrepareOpen or PrepareSave opens it for typing.
  AttachName->setEnabled(false);
  AttachName->setReadOnly(true);
  ExtraInfoLbl->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  Label2->setText("&" + Tr("Test Type :"));
  prbar = new QProgressBar(TestTypePanel);
  prbar->setObjectName("prbar");
  prbar->setRange(0, 100);
  // Hidden until StartTransfer has a transfer running to report on.
  prbar->setVisible(false);
  cb_custom = new QCheckBox(TestTypePanel);
  cb_custom->setObjectName("cb_custom");
  cb_custom->setVisible(false);
  static_cast<QHBoxLayout*>(TestTypePanel->layout())->addWidget(prbar, 1);
  static_cast<QHBoxLayout*>(TestTypePanel->layout())->addWidget(cb_custom);

  Label3->setVisible(false);
  CategoryCmb->setVisible(false);
  QString tree_title = Tr("Test Plan Tree");
  // The accelerator mark goes before the first capital P: "Test Plan Tree" has it at index 5 and
  // becomes "Test &Plan Tree". A translation without that letter gets the mark at its start.
  const qsizetype plan = tree_title.indexOf('P');
  tree_title.insert(plan < 0 ? 0 : plan, '&');
  TreeTitle = new QLabel(tree_title, Panel4);
  TreeTitle->setObjectName("TreeTitle");
  TreeTitle->setBuddy(TreeView);
  static_cast<QHBoxLayout*>(Panel4->layout())->insertWidget(0, TreeTitle, 1);

  InfoLV->setHeaderLabels({"  " + Tr("Name"), "  " + Tr("Size"), "  " + Tr("Modified")});
  InfoLV->setColumnWidth(0, 179);
  InfoLV->setColumnWidth(1, 49);
  InfoLV->setColumnWidth(2, 110);

  lb_attach_title = new QLabel(Tr("Attachments"), Panel7);
  lb_attach_title->setObjectName("lb_attach_title");
  cb_filter = new QComboBox(Panel7);
  cb_filter->setObjectName("cb_filter");
  cb_filter->setVisible(false);
  lb_attach_title->setBuddy(cb_filter);
  auto* top_row = static_cast<QHBoxLayout*>(Panel7->layout());
  top_row->insertWidget(0, lb_attach_title);
  top_row->insertWidget(1, cb_filter, 1);

  tm = new QTimer(this);
  tm->setObjectName("tm");
  // The timer only looks at the process clock; the poll itself keeps the
  // one-second pace, so a test's clock decides when it is due.
  tm->setInterval(50);

  // Keyboard order as the form reads: the new-folder button above the
  // tree, the tree, the filter above the list, the list, the file-system
  // button, the selection and the name beside it, type, check box, OK,
  // Close.
  QWidget* const order[] = {bt_add_subj, TreeView, cb_filter, InfoLV,   BitBtn1, InfoName,
                            AttachName,  TestTypeCmb, cb_custom, OkBtn, BitBtn2};
  // Each call places one widget behind its neighbour, so the pairs must be set from front to back
  // for the whole chain to hold.
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

  connect(AttachName, &QLineEdit::textChanged, this, [this] { AttachNameChange(); });
  connect(cb_filter, &QComboBox::currentIndexChanged, this, [this] { cb_filterChange(); });
  connect(tm, &QTimer::timeout, this, [this] {
    if (qv::sys::SystemClock().Now() < next_poll_) return;
    // The next due time is set before the poll runs, because tmTimer may open a message or close
    // the dialog and ticks can arrive meanwhile.
    next_poll_ = qv::sys::SystemClock().Now() + std::chrono::milliseconds(kTransferPollMs);
    tmTimer();
  });
  connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
  connect(TreeView, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* node) { TreeViewExpanding(node); });
  connect(TreeView, &QTreeWidget::itemCollapsed, this, [this] { RefreshTreeImages(); });
  connect(TreeView, &QTreeWidget::itemDoubleClicked, this, [this] { TreeViewDblClick(); });
}

// Stopped before the members go, so that no tick can reach a dialog that is being taken down.
TSelAttachDlg::~TSelAttachDlg() { tm->stop(); }

void TSelAttachDlg::FormCreate() {
  // AddRecordItem reads the columns by position, so their order matters: 0 is the id, 1 the name,
  // 2 the steps, 3 the type and 4 the path.
  SelectColumns = "TS_TEST_ID,TS_NAME,TS_STEPS,TS_TYPE,TS_PATH";
  TBaseQvApiUIDlg::FormCreate();
  // Set once more so that this order stands whatever the base class did to it while it set up the
  // form.
  SelectColumns = "TS_TEST_ID,TS_NAME,TS_STEPS,TS_TYPE,TS_PATH";
  RefreshTreeImages();
  // The folders and attachments come from the object model alone.
  if (ServerVersion() >= kObjectModelVersion && Connection() == nullptr)
    AddNotConnectedNote(TreePanel, static_cast<QBoxLayout*>(TreePanel->layout()), 1);
}

// ---- Tree: folders and their tests ----

void TSelAttachDlg::RefreshTreeImages() { RefreshFolderImages(ltree_imgsl, 6, 1, 0); }

void TSelAttachDlg::ShowCategoryRoot(int32_t root_id) {
  TBaseQvApiUIDlg::ShowCategoryRoot(root_id);
  // The extra node is added once at most, and only in GUI files mode with a root present. During
  // the first build the mode is not yet set, so the call does the base work alone and PrepareOpen
  // calls again.
  if (!gui_files_mode_ || gui_node_shown_ || RootNode() == nullptr) return;
  TreeView->setRootIsDecorated(false);
  auto* node = new TTreeNode({kGuiFilesNodeId, Tr("Project GUI Files").toStdString(), kGuiFilesNode, true, true});
  node->setText(0, Tr("Project GUI Files"));
  node->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
  node->setIcon(0, ImageIcon(ltree_imgsl, kGuiFilesImage));
  // Inserting at the root's own index puts the node directly above the root.
  TreeView->insertTopLevelItem(TreeView->indexOfTopLevelItem(RootNode()), node);
  gui_node_shown_ = true;
}

void TSelAttachDlg::TreeViewExpanding(QTreeWidgetItem* node) {
  ExpandFolderLeaves(node);
  RefreshTreeImages();
}

void TSelAttachDlg::TreeViewDblClick() { OpenSelectedFolderLeaves(); }

void TSelAttachDlg::OpenFolderItems(QTreeWidgetItem* node) { OpenFolderLeaves(node); }

void TSelAttachDlg::BeginFill() { BeginTreeFill(); }

void TSelAttachDlg::EndFill() { EndTreeFill(); }

void TSelAttachDlg::AddTestNode(int32_t id, const std::string& name, int image, int state) {
  // A negative state means no lock picture: the state images are then left out and only the test's
  // own picture is drawn. The leaf goes under LoadingFolder, the folder being filled.
  AddTestLeaf(LoadingFolder, id, name, ImageIcon(ltree_imgsl, image, state >= 0 ? &state_imgs : nullptr, state));
}

void TSelAttachDlg::AddRecordItem(qv::shared::TQvFileRec& record) {
  // The status is passed empty because the selected columns do not include it. A code without a
  // picture falls back to the first one.
  const int code =
      GetTestTypeImageCode(record.ValueAt(3), record.ValueAt(4), "", IntOrZero(record.ValueAt(2)) != 0 ? 1 : 0);
  AddTestNode(IntOrZero(record.ValueAt(0)), std::string(record.ValueAt(1)),
              code >= 0 && code < 17 ? kTestImages[static_cast<std::size_t>(code)] : kTestImages[0], -1);
}

void TSelAttachDlg::AddObjectItem(IDispatch* test) {
  if (test == nullptr) return;
  const int code = GetTestTypeImageCode(GetProperty(test, u"Field", {Variant::Text("TS_TYPE")}).AsText(),
                                        GetProperty(test, u"FullPath").AsText(),
                                        GetProperty(test, u"Field", {Variant::Text("TS_STATUS")}).AsText(),
                                        static_cast<int>(GetProperty(test, u"DesStepsNum").AsInt()));
  // The lock state is asked for only under version control; -1 otherwise draws no lock.
  AddTestNode(static_cast<int32_t>(GetProperty(test, u"ID").AsInt()), GetProperty(test, u"Name").AsText(),
              code >= 0 && code < 22 ? kTestImages[static_cast<std::size_t>(code)] : kTestImages[0],
              VersionControlOn() ? GetLockState(test) : -1);
}

void TSelAttachDlg::RebuildForTypeChange() { RebuildTestLeaves(); }

void TSelAttachDlg::SelectTestByName(const std::string& name) {
  // Looks only at direct children of the current folder, so that folder must be selected and its
  // tests loaded first, as Preselect does. The first match without regard to case wins; with no
  // match the selection stays as it is.
  QTreeWidgetItem* folder = TreeView->currentItem();
  for (int i = 0; folder && i < folder->childCount(); ++i) {
    TTreeNodeInfo* info = NodeInfo(folder->child(i));
    if (info && info->Kind == kTestNode && qv::text::EqualsNoCase(folder->child(i)->text(0).toStdString(), name)) {
      TreeView->setCurrentItem(folder->child(i));
      TreeView->setFocus();
      return;
    }
  }
}

// ---- List: the selection's attachments ----

void TSelAttachDlg::SelectionChanged(QObject*, QTreeWidgetItem* node) {
  TTreeNodeInfo* info = NodeInfo(node);
  // A node without information clears the name and leaves the list and buttons alone.
  if (info == nullptr) {
    InfoName->clear();
    return;
  }
  InfoName->setText(node->text(0));
  ListAttachments(info->Id, info->Kind);
  bt_add_subj->setEnabled(AddFolderAllowed && info->Kind == kFolderNode);
  // The OK button depends on the selected node as well as on the name, so the check is repeated
  // although the name has not changed.
  AttachNameChange();
}

void TSelAttachDlg::ListAttachments(int32_t id, int kind) {
  BusyCursor busy;
  // Painting is held back while the list is filled and must be switched on again below. The
  // handler around the work shows an error instead of passing it on, so that line is reached after
  // a failure too, and the entries added before the failure stay listed.
  InfoLV->setUpdatesEnabled(false);
  InfoLV->clear();
  try {
    IDispatch* connection = Connection();
    if (connection == nullptr) {
      ShowError(Tr("Cannot get database connection").toStdString());
    } else if (kind == kGuiFilesNode) {
      ListGuiFiles();
    } else {
      // Stays empty for a folder that was not found and for any other kind of node, which leaves
      // the list empty without a message.
      Variant owner;
      if (kind == kFolderNode) {
        try {
          const Variant trees = GetObjectProperty(connection, u"TreeManager");
          owner = GetObjectProperty(trees.AsObject(), u"NodeById", {Variant::Int(id)});
        } catch (...) {
          // A folder that cannot be found has nothing to list.
        }
      } else if (kind == kTestNode) {
        const Variant tests = GetObjectProperty(connection, u"TestFactory");
        owner = GetObjectProperty(tests.AsObject(), u"Item", {Variant::Int(id)});
      }
      if (owner.IsObject()) {
        ForEachFileAttachment(owner.AsObject(), [this](IDispatch* attachment) {
          const std::string name = GetProperty(attachment, u"Name", {Variant::Int(1)}).AsText();
          // Tested before the size and date are read, so an attachment the filter hides costs only
          // the call for its name.
          if (!FilterState.Shows(name)) return;
          const Variant modified = GetProperty(attachment, u"LastModified");
          AddAttachmentEntry(name, static_cast<int32_t>(GetProperty(attachment, u"FileSize").AsInt()),
                             modified.Raw().vt == VT_DATE ? modified.Raw().date : 0.0);
        });
      }
    }
  } catch (const std::exception& error) {
    ShowError(error.what());
  }
  SortItems();
  InfoLV->setUpdatesEnabled(true);
}

void TSelAttachDlg::ListGuiFiles() {
  IDispatch* connection = Connection();
  std::string folder;
  // In LAN-only mode the repository is reached directly; otherwise the files are looked up under
  // the client path of the repository storage. These entries are chosen by "*.gui" alone, without
  // the dialog's filter.
  if (api_.GetLANOnlyMode() == 1) {
    folder = GetProperty(connection, u"TestRepository").AsText();
  } else {
    const Variant tests = GetObjectProperty(connection, u"TestFactory");
    const Variant storage = GetObjectProperty(tests.AsObject(), u"RepositoryStorage");
    folder = GetProperty(storage.AsObject(), u"ClientPath").AsText();
  }
  if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '/';
  folder += "GuiFiles/";
  const QDir dir(QString::fromStdString(folder));
  // Qt leaves hidden and system files out unless they are asked for. A folder that does not exist
  // simply gives no entries.
  for (const QFileInfo& file : dir.entryInfoList({"*.gui"}, QDir::Files | QDir::Hidden | QDir::System)) {
    const QDateTime written = file.lastModified();
    AddAttachmentEntry(file.fileName().toStdString(), static_cast<int32_t>(file.size()),
                       written.isValid() ? ToAutomationDate(written.toLocalTime()) : 0.0);
  }
}

void TSelAttachDlg::AddAttachmentEntry(const std::string& name, int32_t size, double modified) {
  auto* entry = new QTreeWidgetItem(InfoLV);
  entry->setText(0, QString::fromStdString(name));
  entry->setIcon(0, FileIcon(name));
  entry->setText(1, QString::fromStdString(AttachSizeText(size)));
  // The raw size and date are kept beside the shown texts for InfoLVCompare, since as text "10 KB"
  // would sort before "2 KB". A date of 0.0 stands for unknown and is shown blank.
  entry->setData(1, kSizeRole, size);
  entry->setData(2, kModifiedRole, modified);
  entry->setText(2, modified != 0.0 ? QLocale().toString(FromAutomationDate(modified), QLocale::ShortFormat)
                                    : QString());
}

int TSelAttachDlg::InfoLVCompare(QTreeWidgetItem* a, QTreeWidgetItem* b) const {
  const auto captions = [&] {
    const auto order = qv::text::CompareNoCase(a->text(0).toStdString(), b->text(0).toStdString());
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
  };
  // Column 0 leaves the result at 0 and so falls through to the names, which also decide between
  // equal sizes or dates.
  int result = 0;
  if (SortColumn == 1) {
    const int x = a->data(1, kSizeRole).toInt();
    const int y = b->data(1, kSizeRole).toInt();
    result = x < y ? -1 : (x > y ? 1 : 0);
  } else if (SortColumn == 2) {
    const double x = a->data(2, kModifiedRole).toDouble();
    const double y = b->data(2, kModifiedRole).toDouble();
    result = x < y ? -1 : (x > y ? 1 : 0);
  }
  if (result == 0) result = captions();
  // The direction turns the tie-break round too: with -1, files a and b of equal size are listed
  // as b, a.
  return result * SortDirection;
}

void TSelAttachDlg::SortItems() {
  SortListBy([this](QTreeWidgetItem* a, QTreeWidgetItem* b) { return InfoLVCompare(a, b) < 0; });
}

void TSelAttachDlg::InfoLVChange() {
  // With no current entry the name box is left alone, so a typed name survives a list being
  // cleared. Setting the text also runs AttachNameChange through the box's signal.
  if (QTreeWidgetItem* entry = InfoLV->currentItem()) AttachName->setText(entry->text(0));
}

void TSelAttachDlg::AttachNameChange() {
  // Runs on every change of the name and of the tree selection, because an attachment needs both a
  // name and a place in the tree.
  OkBtn->setEnabled(!qv::shared::IsBlank(AttachName->text().toStdString()) && TreeView->currentItem() != nullptr);
}

void TSelAttachDlg::InfoLVDblClick() {
  // In save mode a double click confirms nothing; the entry's name is merely taken over as the
  // list's current one changes.
  if (mode_ == kOpenMode) OkBtnClick();
}

void TSelAttachDlg::FillFilterBox() {
  if (FilterState.Entries().empty()) return;
  cb_filter->setVisible(true);
  {
    // Adding the first item moves the index from -1 to 0, which would list the attachments again
    // through cb_filterChange. Nothing is missed by silence: ParseFilter has already chosen the
    // first entry's extensions.
    const QSignalBlocker quiet(cb_filter);
    cb_filter->clear();
    for (const auto& [description, patterns] : FilterState.Entries())
      cb_filter->addItem(QString::fromStdString(description));
    cb_filter->setCurrentIndex(0);
  }
}

void TSelAttachDlg::cb_filterChange() {
  const int index = cb_filter->currentIndex();
  // The box holds the entries in the order of FilterState, so its index finds the patterns. An
  // index of -1, as an empty box reports, is turned away here.
  if (index < 0 || static_cast<std::size_t>(index) >= FilterState.Entries().size()) return;
  FilterState.SetExtensions(FilterState.Entries()[static_cast<std::size_t>(index)].second);
  QTreeWidgetItem* node = TreeView->currentItem();
  if (TTreeNodeInfo* info = NodeInfo(node)) ListAttachments(info->Id, info->Kind);
}

// ---- Answers ----

void TSelAttachDlg::GetSelectionPathAndKind(std::string& path, int32_t& kind) const {
  QTreeWidgetItem* node = TreeView->currentItem();
  TTreeNodeInfo* info = NodeInfo(node);
  path.clear();
  // The kind is -1 without a selection, 0 for a folder, 1 for a test and 2 for another node, such
  // as the GUI files. A test named Check in the folder path Root\Login answers Root\Login\Check
  // with kind 1.
  kind = -1;
  if (info == nullptr) return;
  path = GetSelectedPath();
  if (info->Kind == kFolderNode) {
    kind = 0;
  } else if (info->Kind == kTestNode) {
    if (path.empty() || path.back() != '\\') path += '\\';
    path += node->text(0).toStdString();
    kind = 1;
  } else {
    kind = 2;
  }
}

std::string TSelAttachDlg::ChosenAttachmentName() const {
  // When saving, the name comes from StoredName, which is set by a started upload or by a dialog
  // that only asks for a name, and so may differ from what was typed.
  return mode_ == kOpenMode ? AttachName->text().toStdString() : StoredName;
}

int32_t TSelAttachDlg::ChosenTypeIndex() const { return TestTypeCmb->currentIndex(); }
bool TSelAttachDlg::CustomChecked() const { return cb_custom->isChecked(); }
// The poll timer is started with a transfer and stopped at its end, failure or cancelling, so it
// serves as the running flag.
bool TSelAttachDlg::TransferRunning() const { return tm->isActive(); }

// ---- OK, the transfer and Close ----

bool TSelAttachDlg::AttachmentExists(const std::string& name, int32_t kind) {
  TTreeNodeInfo* info = NodeInfo(TreeView->currentItem());
  IDispatch* connection = Connection();
  // Only folders and tests are looked up here; kind -1 or 2 answers false without a call to the
  // object model.
  if (info == nullptr || connection == nullptr || (kind != 0 && kind != 1)) return false;
  Variant owner;
  try {
    if (kind == 0) {
      const Variant trees = GetObjectProperty(connection, u"TreeManager");
      owner = GetObjectProperty(trees.AsObject(), u"NodeById", {Variant::Int(info->Id)});
    } else {
      const Variant tests = GetObjectProperty(connection, u"TestFactory");
      owner = GetObjectProperty(tests.AsObject(), u"Item", {Variant::Int(info->Id)});
    }
  } catch (...) {
    return false;
  }
  bool found = false;
  try {
    ForEachFileAttachment(owner.AsObject(), [&](IDispatch* attachment) {
      // The comparison is exact, case included, and the walk goes on to the last attachment after
      // a match.
      if (GetProperty(attachment, u"Name", {Variant::Int(1)}).AsText() == name) found = true;
    });
  } catch (const std::exception& error) {
    ShowError(error.what());
    return false;
  }
  return found;
}

std::string TSelAttachDlg::FlatApiErrorText() {
  std::vector<char> buffer(kErrorBufferSize, '\0');
  try {
    api_.QvAPI_GetStackErrorString(buffer.data());
  } catch (...) {
    // No text to add: the message stays empty.
  }
  // The last byte is forced to zero, so the text ends inside the buffer even if the call filled it
  // completely.
  buffer.back() = '\0';
  return buffer.data();
}

void TSelAttachDlg::ShowError(const std::string& text) {
  qv::ui::MessageDlg(QString::fromStdString(text), qv::ui::TMsgDlgType::mtError, {qv::ui::TMsgDlgBtn::mbOK});
}

void TSelAttachDlg::StartTransfer(const std::string& path, const std::string& file, int32_t kind) {
  // An empty path or file starts nothing and shows nothing.
  if (path.empty() || file.empty()) return;
  int32_t result = 2;
  {
    BusyCursor busy;
    if (mode_ == kOpenMode) {
      result = api_.QvAPI_LoadAttach(path.c_str(), kind, file.c_str(), 2);
    } else {
      // The buffer has 501 bytes while the call is told of 499, and the last byte is set to zero
      // afterwards, so reading the name cannot run past the end.
      std::vector<char> name(kStoredNameRoom + 2, '\0');
      int32_t room = kStoredNameRoom;
      result = api_.QvAPI_AddAttach(path.c_str(), kind, file.c_str(), "", 2, &room, name.data());
      name.back() = '\0';
      // Taken over only on success, so a refused upload does not change the name the host will
      // read.
      if (result == 0) StoredName = name.data();
    }
  }
  if (result != 0) {
    ShowError(FlatApiErrorText());
    return;
  }
  // Disabled while the transfer runs, so that OK cannot start a second one. The transfer calls
  // only begin the work; its end is noticed in tmTimer.
  OkBtn->setEnabled(false);
  prbar->setValue(0);
  prbar->setVisible(true);
  prbar->repaint();
  StartTimer();
}

void TSelAttachDlg::StartTimer() {
  transfer_started_ = true;
  // The first poll is due a full interval from now, and the time is set before the timer starts so
  // that an old due time cannot trigger it at once.
  next_poll_ = qv::sys::SystemClock().Now() + std::chrono::milliseconds(kTransferPollMs);
  tm->start();
}

void TSelAttachDlg::tmTimer() {
  // A message box runs its own event loop, in which further ticks may arrive; the flag keeps such
  // a tick from polling inside a poll.
  if (timer_busy_) return;
  timer_busy_ = true;
  int32_t total = 0;
  int32_t done = 0;
  int32_t finished = 0;
  const int32_t result = api_.QvAPI_GetLoadProgress(&total, &done, &finished);
  if (result != 0) {
    // The timer is stopped before the message, so that no poll runs while the message is open.
    tm->stop();
    ShowError(FlatApiErrorText());
    timer_busy_ = false;
    // The class name is needed because the local variable done hides the method. Ending this way
    // does not pass through reject, so no stop is sent for a transfer that has already failed.
    QDialog::done(kTransferAbortResult);
    return;
  }
  // The maximum comes first because a progress bar ignores a value outside its range: with the
  // initial maximum of 100, a value of 5000 would be dropped.
  prbar->setMaximum(total);
  prbar->setValue(done);
  prbar->repaint();
  if (finished == 1) {
    tm->stop();
    // The dialog stands still for 300 ms with the last progress shown, and then closes as
    // accepted.
    qv::sys::SystemClock().Sleep(300);
    timer_busy_ = false;
    accept();
    return;
  }
  timer_busy_ = false;
}

void TSelAttachDlg::BitBtn2Click() {
  // The base dialog's Close ends the dialog; a transfer still running is
  // stopped by reject().
}

void TSelAttachDlg::reject() {
  // Escape and the close box end the dialog as Close does: a transfer
  // still running is stopped first, so that nothing goes on in the
  // background after the dialog (and its upload copy) are gone.
  if (tm->isActive()) {
    // After a finished or failed transfer the timer is no longer active, so the stop call goes out
    // only for one still under way.
    tm->stop();
    api_.QvAPI_StopLoad();
  }
  TBaseQvApiUIDlg::reject();
}

void TSelAttachDlg::OkBtnClick() {
  BusyCursor busy;
  if (mode_ == kSaveMode) {
    SaveModeOk();
    return;
  }
  cb_custom->setVisible(false);
  const std::string name = AttachName->text().toStdString();
  if (name.empty()) return;
  std::string path;
  int32_t kind = -1;
  GetSelectionPathAndKind(path, kind);
  // A GUI file was listed straight from its folder on disk, so its name goes back to the host
  // without a transfer.
  if (kind == 2) {
    accept();
    return;
  }
  QTreeWidgetItem* entry = InfoLV->currentItem();
  // Only the list's current entry, compared with its case, is transferred: with "a.txt" selected
  // and "b.txt" typed, the dialog closes and returns "b.txt".
  if (entry != nullptr && entry->text(0).toStdString() == name) {
    StartTransfer(path, name, kind);
  } else {
    // A typed name that is not the selected entry goes back to the host
    // without a transfer.
    accept();
  }
}

void TSelAttachDlg::SaveModeOk() {
  std::string name = AttachName->text().toStdString();
  // The checks run from the cheapest to the costliest: the characters, the empty name, the missing
  // extension, and only then the server's attachments. Each refusal leaves the dialog open for
  // another try.
  if (name.find_first_of(kForbiddenFileChars) != std::string::npos) {
    qv::ui::MessageDlg(QString::fromStdString(qv::shared::TranslateFmt(
                           "A file name cannot contain any of the following characters:\n%s",
                           {std::string(kForbiddenFileChars)})),
                       qv::ui::TMsgDlgType::mtInformation, {qv::ui::TMsgDlgBtn::mbOK});
    return;
  }
  if (name.empty()) {
    ShowError(qv::shared::Translate("Please enter attachment name"));
    return;
  }
  const auto& extensions = FilterState.Extensions();
  // With ".txt" as the one chosen extension, "report" becomes "report.txt". Several extensions or
  // a ".*" do not say which to add, so the name then stays as typed.
  if (FileExtension(name).empty() && extensions.size() == 1 && extensions.front().find('*') == std::string::npos) {
    name += extensions.front();
    AttachName->setText(QString::fromStdString(name));
  }
  std::string path;
  int32_t kind = -1;
  GetSelectionPathAndKind(path, kind);
  // Asked after the filter's extension was added, so that the completed name is compared.
  if (AttachmentExists(name, kind)) {
    qv::ui::MessageDlg(QString::fromStdString(qv::shared::TranslateFmt("Folder already contains attachment called <%s>",
                                                                        {name})),
                       qv::ui::TMsgDlgType::mtWarning, {qv::ui::TMsgDlgBtn::mbOK});
    return;
  }
  if (SourceFile.empty()) {
    if (!create_new_attachment_) {
      // The host makes the file itself: it only wanted the name.
      StoredName = name;
      accept();
      return;
    }
    // With no local file given, an empty one is made under the chosen name and uploaded in its
    // place.
    SourceFile = upload_copy_.CreateEmpty(name);
    if (SourceFile.empty()) {
      ShowError(qv::shared::Translate("Fail to copy file"));
      return;
    }
  } else if (!create_new_attachment_) {
    // A local file without the switch: nothing defined for it to do, so
    // the dialog stays open as the host asked.
    return;
  }
  // The upload call gets only a local path, so the file itself must bear the chosen name. For a
  // source a.log and the name report, a copy report.log is made and sent; a source that already
  // has the name, in whatever case, is sent as it is.
  if (!qv::text::EqualsNoCase(std::filesystem::path(SourceFile).filename().string(), name)) {
    if (FileExtension(name).empty()) name += FileExtension(SourceFile);
    const std::string copy = upload_copy_.CopyFrom(SourceFile, name);
    if (copy.empty()) {
      ShowError(qv::shared::Translate("Fail to copy file"));
      return;
    }
    SourceFile = copy;
  }
  GetSelectionPathAndKind(path, kind);
  StartTransfer(path, SourceFile, kind);
}

// ---- Preparation by the calls ----

void TSelAttachDlg::SetTypeIndex(uint32_t index) {
  // An index past the last type leaves the selection unchanged: with three types, 7 does nothing.
  if (index < static_cast<uint32_t>(TestTypeCmb->count())) TestTypeCmb->setCurrentIndex(static_cast<int>(index));
}

void TSelAttachDlg::Preselect(const TAttachDlgSetup& setup) {
  if (!setup.Preselect) return;
  std::string path = StripPathPrefix(setup.Path);
  // A trailing backslash is dropped, or the last part of the path would be empty and no test could
  // be found by it.
  if (!path.empty() && path.back() == '\\') path.pop_back();
  const std::size_t last = path.rfind('\\');
  // For kind 0 the whole path is a folder. For a test, "[qv]\Root\Login\Check" is stripped of its
  // prefix, Root\Login is expanded and opened so that its tests are loaded, and Check is then
  // selected among them. In save mode any other kind is treated as a test; in open mode it selects
  // nothing.
  if (setup.Kind == 0) {
    ExpandPath(path);
  } else if (mode_ == kSaveMode || setup.Kind == 1) {
    ExpandPath(last == std::string::npos ? std::string() : path.substr(0, last));
    TreeViewDblClick();
    SelectTestByName(last == std::string::npos ? path : path.substr(last + 1));
  }
}

void TSelAttachDlg::PrepareOpen(const TAttachDlgSetup& setup, bool gui_files_mode) {
  // Set first because ShowCategoryRoot reads it to decide on the extra node.
  gui_files_mode_ = gui_files_mode;
  FilterState.ParseFilter(setup.Filter);
  if (gui_files_mode_ && !gui_node_shown_ && RootNode() != nullptr) {
    // The root was shown while the tree was first built, before the mode
    // was known.
    const bool quiet = TreeView->blockSignals(true);
    // The tree's signals are blocked so that showing the root again does not count as a selection
    // by the user; the earlier blocking state is put back afterwards, whichever it was.
    ShowCategoryRoot(NodeInfo(RootNode())->Id);
    TreeView->blockSignals(quiet);
  }
  AttachName->setEnabled(true);
  AttachName->setReadOnly(false);
  BusyCursor busy;
  if (!setup.Caption.empty()) setWindowTitle(QString::fromStdString(setup.Caption));
  ShowTypes(setup);
  cb_custom->setVisible(setup.ShowCustom);
  if (setup.ShowCustom) {
    cb_custom->setText(QString::fromStdString(setup.CustomCaption));
    cb_custom->setChecked(setup.CustomChecked);
  }
  if (gui_files_mode_) {
    lb_attach_title->setText(Tr("GUI Files"));
  } else {
    ShowFilterTitle(setup.Filter);
  }
  // Comes last because selecting a node lists its attachments, and the list needs the filter that
  // was parsed above.
  PreselectOrOpenRoot(setup);
}

void TSelAttachDlg::ShowTypes(const TAttachDlgSetup& setup) {
  FSPanel->setVisible(setup.ShowFileSystem);
  SetTypeLists(setup.TypeKeys, setup.TypeNames);
  // The box must be filled from the new lists before SetTypeIndex, which checks the index against
  // the number of items.
  FillTypeCombo();
  KeepTypePanelWithoutTypes();
  SetTypeIndex(setup.TypeIndex);
  NamePanel->setVisible(true);
}

void TSelAttachDlg::ShowFilterTitle(const std::string& filter) {
  if (!filter.empty()) {
    lb_attach_title->setText(Tr("Attachments of type:"));
    // Shows the box only if the filter gave at least one entry; without entries it stays hidden
    // and the list is unfiltered.
    FillFilterBox();
  } else {
    lb_attach_title->setText(Tr("Attachments of type: All"));
  }
}

void TSelAttachDlg::PreselectOrOpenRoot(const TAttachDlgSetup& setup) {
  Preselect(setup);
  // Nothing preselected: the root's tests are shown.
  if (TreeView->currentItem() == RootNode()) TreeViewDblClick();
}

void TSelAttachDlg::PrepareSave(const TAttachDlgSetup& setup, bool create_new_attachment) {
  create_new_attachment_ = create_new_attachment;
  FilterState.ParseFilter(setup.Filter);
  // Together with create_new_attachment_ this decides what OK does: no file and no switch returns
  // just the name, no file with the switch uploads an empty one, and a file with the switch
  // uploads that file.
  SourceFile = setup.LocalFile;
  AttachName->setEnabled(true);
  AttachName->setReadOnly(false);
  // The proposed name is in place before the tree selection is made, so the OK check that follows
  // a selection already sees it.
  AttachName->setText(QString::fromStdString(setup.ProposedName));
  BusyCursor busy;
  setWindowTitle(setup.Caption.empty() ? Tr("Save Attachment") : QString::fromStdString(setup.Caption));
  ShowTypes(setup);
  ShowFilterTitle(setup.Filter);
  PreselectOrOpenRoot(setup);
  AddFolderAllowed = OfferNewFolder();
}

}  // namespace qv::dialogs
