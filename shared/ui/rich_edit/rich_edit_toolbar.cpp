/*
 * Builds the actions, button bar and context menus for one text editor at a time and carries their
 * commands to it. The constructor makes them all with no editor present; Attach then brings one
 * in, builds or takes over the dock controls around it and adds the actions to its window.
 * Commands that act on the editor check its guarded pointer when they are triggered. Caret and
 * selection changes come back through UpdateButtons, while ShowToolbar and DockBar place the bar.
 * The find dialog sits in one slot shared by all toolbars.
 */
#include "shared/ui/rich_edit/rich_edit_toolbar.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QSplitter>
#include <QToolButton>

#include "shared/text/exception.h"
#include "shared/text/translate.h"
#include "shared/ui/bars/bar_manager.h"
#include "shared/ui/bars/enhanced_button.h"
#include "shared/ui/flat_controls/flat_panel.h"
#include "shared/ui/message_box/message_dialog.h"
#include "shared/ui/rich_edit/find_dialog.h"
#include "shared/ui/rich_edit/popup_menu_adapter.h"
#include "shared/ui/rich_edit/rich_text_editor.h"
#include "shared/ui/spell_check/spell_checker.h"
#include "shared/ui/context/application_errors.h"

namespace qv::ui {
namespace {

// Marks the panel made around an editor, so that later toolbars of the
// same editor dock into it rather than wrapping it again.
constexpr char kEditorContainerProperty[] = "qvRichEditContainer";

QString Tr(const char* text) { return QString::fromStdString(shared::Translate(text)); }

// The bar's pictures, drawn rather than loaded: a letter in the style it
// stands for, the text colour's letter over a colour bar, the spelling
// check's letters over a tick, and a swatch for each colour of the colour
// menu. Drawn in logical pixels onto a picture of `ratio` device pixels
// per pixel, so that they are sharp on a screen of any density.
bool DrawButtonImage(QPainter& painter, int image) {
  painter.setRenderHint(QPainter::Antialiasing);
  // Images from 11 on map straight into TextColors: image 20 is entry 9, Red. With sixteen colours
  // the range ends at 26, just below the spelling picture at 27, so a longer table would hide that
  // picture.
  if (image >= 11 && image < 11 + int(TextColors().size())) {
    // Smoothing is turned off here because a one-pixel outline on whole coordinates would
    // otherwise blur.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QColor(0x80, 0x80, 0x80));
    painter.setBrush(ToQColor(TextColors()[std::size_t(image - 11)].color));
    painter.drawRect(QRect(1, 1, 13, 13));
    return true;
  }
  QFont font("Arial");
  font.setPixelSize(13);
  QString letter;
  switch (image) {
    case 0: font.setBold(true); letter = "B"; break;
    case 1: font.setUnderline(true); letter = "U"; break;
    case 2: font.setItalic(true); letter = "I"; break;
    case 5:
      font.setBold(true);
      letter = "A";
      painter.fillRect(QRect(1, 13, 14, 3), QColor(0xFF, 0x00, 0x00));
      break;
    case 27:
      font.setPixelSize(7);
      font.setBold(true);
      painter.setFont(font);
      painter.drawText(QRect(0, 0, 16, 8), Qt::AlignCenter, "ABC");
      painter.setPen(QPen(QColor(0x00, 0x80, 0x00), 2));
      painter.drawPolyline(QPolygon({QPoint(3, 11), QPoint(6, 14), QPoint(13, 8)}));
      return true;
    // Numbers without a picture, such as 3, 4 and -1, answer false, and ButtonImage turns that
    // into a null icon.
    default: return false;
  }
  painter.setFont(font);
  // The colour letter is moved up two pixels to make room for the bar filled at rows 13 to 15.
  painter.drawText(QRect(0, image == 5 ? -2 : 0, 16, 16), Qt::AlignCenter, letter);
  return true;
}

QIcon ButtonImage(int image) {
  QIcon icon;
  // The usual densities and that of every screen the program has.
  QList<qreal> ratios{1.0, 2.0};
  for (const QScreen* screen : QGuiApplication::screens())
    if (!ratios.contains(screen->devicePixelRatio())) ratios << screen->devicePixelRatio();
  for (const qreal ratio : ratios) {
    QPixmap picture(QSize(16, 16) * ratio);
    picture.setDevicePixelRatio(ratio);
    // A new pixmap holds undefined pixels, so it is cleared before anything is drawn on it.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    if (!DrawButtonImage(painter, image)) return {};
    // Painting has to end before the icon takes the pixmap, as a pixmap should not be copied while
    // a painter is active on it.
    painter.end();
    icon.addPixmap(picture);
  }
  return icon;
}

// The one find dialog of the process. The guarded pointer turns null by itself when the dialog is
// destroyed, so a reader never gets a dangling one.
QPointer<TQvFindDialog>& OpenFindDialogSlot() {
  static QPointer<TQvFindDialog> dialog;
  return dialog;
}

// Closes the open dialog, if there is one, and empties the slot at once, so that OpenFindDialog no
// longer answers it even if the closed object still exists.
void CloseFindDialog() {
  if (TQvFindDialog* dialog = OpenFindDialogSlot()) dialog->close();
  OpenFindDialogSlot() = nullptr;
}

}  // namespace

// Values hold red in the lowest byte and blue in the highest, the reverse of the usual web order:
// Red is 0x0000FF and Maroon 0x000080. The index of an entry is also the tag of its action, and 11
// plus the index is its image number, so reordering the table changes all three together.
const std::array<TTextColor, 16>& TextColors() {
  static const std::array<TTextColor, 16> colors{{
      {"Black", 0x000000}, {"Maroon", 0x000080}, {"Green", 0x008000}, {"Olive", 0x008080},
      {"Navy", 0x800000}, {"Purple", 0x800080}, {"Teal", 0x808000}, {"Gray", 0x808080},
      {"Silver", 0xC0C0C0}, {"Red", 0x0000FF}, {"Lime", 0x00FF00}, {"Yellow", 0x00FFFF},
      {"Blue", 0xFF0000}, {"Fuchsia", 0xFF00FF}, {"Aqua", 0xFFFF00}, {"White", 0xFFFFFF},
  }};
  return colors;
}

TQvFindDialog* TfrmRichEditToolbar::OpenFindDialog() { return OpenFindDialogSlot(); }

// Creates everything in order of dependence: the actions first, then the menus and buttons that
// show them, and last the adapter that picks between the two context menus. No editor is known
// yet, so handlers look it up when they run.
TfrmRichEditToolbar::TfrmRichEditToolbar(QWidget* owner) : TQvBaseForm(owner) {
  setObjectName("frmRichEditToolbar");
  SetOldCreateOrder(true);
  setWindowFlags(Qt::Tool);
  QFont arial = font();
  arial.setFamily("Arial");
  setFont(arial);

  ActionList1 = new TActionList(this);
  ActionList1->setObjectName("ActionList1");
  BarManager = new TdxEnhancedBarManager(this);
  BarManager->setObjectName("BarManager");
  BarManager->SetButtonHeight(24);
  BarManager->SetButtonWidth(24);
  BarManager->SetUseCustomColorScheme(true);
  const TColor common[TdxEnhancedBarManager::kSchemeColorCount] = {0xEEEEEE, 0xADA7A0, 0x8F8278, 0xD0CBC8, 0xB9B1AC,
                                                                  0x645448, 0xADA7A0, 0x83766D, 0x9F948C, 0xB9B1AC};
  for (int i = 0; i < TdxEnhancedBarManager::kSchemeColorCount; ++i) BarManager->SetSchemeColor(i, common[i]);
  GridTextAttributes = new TdxBar(*BarManager, this);
  GridTextAttributes->setObjectName("GridTextAttributes");
  GridTextAttributes->setWindowTitle("TextAttributes");
  GridTextAttributes->setMovable(false);
  GridTextAttributes->setFloatable(false);
  GridTextAttributes->hide();

  // Wraps a plain QTextEdit command in a handler that reads the editor at the time of the trigger,
  // so the same action serves whichever editor is attached then and does nothing without one.
  auto editor_call = [this](void (QTextEdit::*member)()) {
    return [this, member] {
      if (editor_ != nullptr) (editor_.data()->*member)();
    };
  };
  // The number given to ToggleStyle is not the image number: italic is style 1 with image 2,
  // underline is style 2 with image 1.
  actFontBold = MakeAction("actFontBold", "Bold", "Bold", 0, {}, [this] { ToggleStyle(0); });
  actFontItalic = MakeAction("actFontItalic", "Italic", "Italic", 2, {}, [this] { ToggleStyle(1); });
  actFontUnderline = MakeAction("actFontUnderline", "Underline", "Underline", 1, {}, [this] { ToggleStyle(2); });
  // Lists are kept in stored texts but not made here: both commands stay
  // hidden.
  actBullets = MakeAction("actBullets", "Bullets", "Bullets", 3, {}, nullptr);
  actNumbering = MakeAction("actNumbering", "Numbering", "Numbering", 4, {}, nullptr);
  // A click on the button itself applies black; the other colours are reached through its
  // drop-down menu.
  actFontColor = MakeAction("actFontColor", "Text Color", "Text Color", 5, {}, [this] { ApplyColor(0x000000); });
  actCopy = MakeAction("actCopy", "Copy", "Copy selected text", 7, QKeySequence("Ctrl+C"), editor_call(&QTextEdit::copy));
  actCut = MakeAction("actCut", "Cut", "Cut selected text", 6, QKeySequence("Ctrl+X"), editor_call(&QTextEdit::cut));
  // Goes through the editor's own Paste rather than QTextEdit's, because that one first clears the
  // flag left for pasting as plain text.
  actPaste = MakeAction("actPaste", "Paste", "Paste", 8, QKeySequence("Ctrl+V"), [this] {
    if (editor_ != nullptr) editor_->Paste();
  });
  actPasteAsPlainText = MakeAction("actPasteAsPlainText", "Paste as Plain Text", "Paste as Plain Text", -1, {}, [this] {
    if (editor_ != nullptr) editor_->PasteAsPlainText();
  });
  actDelete = MakeAction("actDelete", "Delete", "Delete", 9, {}, [this] {
    // The check for read-only is needed here: a text cursor changes the document directly and does
    // not heed the widget's read-only state, unlike the cut command.
    if (editor_ == nullptr || editor_->isReadOnly()) return;
    QTextCursor cursor = editor_->textCursor();
    cursor.removeSelectedText();
    editor_->setTextCursor(cursor);
  });
  actSelectAll = MakeAction("actSelectAll", "Select All", "Select All", -1, {}, editor_call(&QTextEdit::selectAll));
  actUndo = MakeAction("actUndo", "Undo", "Undo", 10, QKeySequence("Ctrl+Z"), [this] {
    if (editor_ != nullptr) editor_->Undo();
  });
  actCopyAsHTML = MakeAction("actCopyAsHTML", "Copy All as HTML", "Copy as HTML", -1, {}, [this] {
    if (editor_ != nullptr) QApplication::clipboard()->setText(editor_->Text());
  });
  actCopyAsHTML->setVisible(false);
  actFindReplace = MakeAction("actFindReplace", "actFindReplace", "", -1, QKeySequence("Ctrl+F"), [this] { OpenFind(true); });
  actFind = MakeAction("actFind", "actFind", "", -1, {}, [this] { OpenFind(false); });
  actHideShowToolbar = MakeAction("actHideShowToolbar", "Toolbar Visible", "Toolbar Visible", -1, {},
                                  [this] { ShowToolbar(!toolbar_visible_); });
  actHideShowToolbar->setCheckable(true);
  actSpellCheck = MakeAction("actSpellCheck", "Check Spelling", "Check Spelling", 27, QKeySequence(Qt::Key_F7),
                             [] { SpellChecker().CheckFocusedControl(); });
  // Makes one action per colour, with tag, image and table entry all derived from the same index:
  // tag 9 gives actColorRed with image 20. The handler captures the tag by value, since the loop
  // variable is gone when it runs.
  for (int tag = 0; tag < 16; ++tag) {
    const TTextColor& color = TextColors()[std::size_t(tag)];
    TdxAction* action =
        MakeAction((QString("actColor") + color.name).toUtf8().constData(), color.name, "", 11 + tag, {},
                   [this, tag] { ApplyColor(TextColors()[std::size_t(tag)].color); });
    action->tag = tag;
    // The colour menu shows each colour's swatch.
    action->setIcon(ButtonImage(11 + tag));
    actColors[std::size_t(tag)] = action;
  }
  // Hidden before the buttons are made, because AddButton copies the action's visibility to the
  // button's place on the bar when it adds it.
  actBullets->setVisible(false);
  actNumbering->setVisible(false);
  for (TdxAction* style : {actFontBold, actFontItalic, actFontUnderline}) style->setCheckable(true);

  pmTextColorsPopup = new QMenu(this);
  pmTextColorsPopup->setObjectName("pmTextColorsPopup");
  for (TdxAction* action : actColors) pmTextColorsPopup->addAction(action);

  // These three buttons are kept in members because UpdateButtons must press or release them as
  // the caret moves.
  bold_button_ = AddButton(actFontBold, true);
  underline_button_ = AddButton(actFontUnderline, true);
  italic_button_ = AddButton(actFontItalic, true);
  GridTextAttributes->addSeparator();
  AddButton(actBullets, true)->SetIsVisible(false);
  AddButton(actNumbering, true)->SetIsVisible(false);
  TdxBarEnhancedButton* color = AddButton(actFontColor, false);
  color->SetButtonStyle(TdxBarButtonStyle::bsDropDown);
  color->SetDropDownMenu(pmTextColorsPopup);
  color->SetDropDownAlwaysEnabled(false);
  GridTextAttributes->addSeparator();
  AddButton(actSpellCheck, false);

  pmEditorPopupForRichText = new QMenu(this);
  pmEditorPopupForRichText->setObjectName("pmEditorPopupForRichText");
  pmEditorPopupForRichText->addAction(actUndo);
  pmEditorPopupForRichText->addSeparator();
  for (QAction* action : {actCut, actCopy, actCopyAsHTML, actPaste, actPasteAsPlainText, actDelete, actSelectAll})
    pmEditorPopupForRichText->addAction(action);
  pmEditorPopupForRichText->addSeparator();
  pmEditorPopupForRichText->addAction(actHideShowToolbar);
  pmEditorPopupForRichText->addSeparator();
  for (QAction* action : {actFontBold, actFontUnderline, actFontItalic}) pmEditorPopupForRichText->addAction(action);
  pmEditorPopupForRichText->addSeparator();
  for (QAction* action : {actBullets, actNumbering}) pmEditorPopupForRichText->addAction(action);
  pmEditorPopupForRichText->addSeparator();
  pmEditorPopupForRichText->addAction(actFontColor);
  // The check mark is set from the real state each time the menu opens, since Qt flips a checkable
  // action by itself when it is triggered.
  connect(pmEditorPopupForRichText, &QMenu::aboutToShow, this,
          [this] { actHideShowToolbar->setChecked(toolbar_visible_); });

  pmEditorPopupForPlainText = new QMenu(this);
  pmEditorPopupForPlainText->setObjectName("pmEditorPopupForPlainText");
  pmEditorPopupForPlainText->addAction(actUndo);
  pmEditorPopupForPlainText->addSeparator();
  for (QAction* action : {actCut, actCopy, actPaste, actDelete}) pmEditorPopupForPlainText->addAction(action);
  pmEditorPopupForPlainText->addSeparator();
  pmEditorPopupForPlainText->addAction(actSelectAll);

  dxPopupMenuAdapter1 = new TdxPopupMenuAdapter(this);
  dxPopupMenuAdapter1->setObjectName("dxPopupMenuAdapter1");
  dxPopupMenuAdapter1->SetPopupMenu(pmEditorPopupForRichText);
  // The choice is made at every pop-up rather than once, so an editor that is switched between
  // plain and rich text gets the matching menu the next time.
  dxPopupMenuAdapter1->OnPopup = [this](TdxPopupMenuAdapter& adapter) {
    adapter.SetPopupMenu(editor_ != nullptr && editor_->PlainText() ? pmEditorPopupForPlainText
                                                                    : pmEditorPopupForRichText);
  };
  DoCreate();
}

// Detaching comes first, while the actions and the adapter still exist, so that the editor and its
// window are left with no menu, callback or action of this form.
TfrmRichEditToolbar::~TfrmRichEditToolbar() {
  Attach(nullptr, nullptr, nullptr);
  // The bar is taken back before the dock controls go, so that deleting them cannot delete it too.
  // Controls that already died with their container read as null, and deleting null does nothing.
  GridTextAttributes->setParent(this);
  for (const QPointer<TdxBarDockControl>& dock : dock_controls_) delete dock.data();
}

// Makes one action, owned by the form, and enters it in ActionList1, from which Attach later
// registers it with the editor's window. An empty hint leaves Qt's default tool tip, and an empty
// handler, as for the two list commands, leaves the trigger unconnected.
TdxAction* TfrmRichEditToolbar::MakeAction(const char* name, const char* caption, const char* hint, int image,
                                           const QKeySequence& shortcut, std::function<void()> handler) {
  auto* action = new TdxAction(this);
  action->setObjectName(name);
  action->setText(Tr(caption));
  if (*hint != '\0') action->setToolTip(Tr(hint));
  action->image_index = image;
  action->setShortcut(shortcut);
  // Registered with the editor's form: the shortcut works anywhere on it.
  action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  // The handler runs inside GuardEvent because the trigger is a Qt signal, through which an
  // exception must not pass.
  if (handler)
    connect(action, &QAction::triggered, this, [handler = std::move(handler)] { GuardEvent(handler); });
  ActionList1->Add(action);
  return action;
}

// Puts a button for the action at the end of the bar, so the order of calls is the order on
// screen. The action has to be fully set up by then, as its image and visibility are read here.
TdxBarEnhancedButton* TfrmRichEditToolbar::AddButton(TdxAction* action, bool checked_style) {
  auto* button = new TdxBarEnhancedButton(this, BarManager);
  // Drops the leading "act" of the name: actFontBold gives btnFontBold.
  button->setObjectName("btn" + action->objectName().mid(3));
  button->SetAction(action);
  if (checked_style) button->SetButtonStyle(TdxBarButtonStyle::bsChecked);
  TdxBarEnhancedButtonControl* control = button->CreateControl(GridTextAttributes);
  control->setObjectName(button->objectName());
  // The editor keeps the focus while its bar is used.
  control->setFocusPolicy(Qt::NoFocus);
  // An action whose number has no picture keeps its text on the button.
  if (const QIcon image = ButtonImage(action->image_index); !image.isNull()) {
    control->setIcon(image);
    control->setToolButtonStyle(Qt::ToolButtonIconOnly);
  }
  // A tool bar shows or hides an embedded widget through the action that addWidget returns, so
  // hiding the control itself would not be enough.
  QAction* place = GridTextAttributes->addWidget(control);
  // The bar shows the places of visible actions only.
  place->setVisible(action->isVisible());
  buttons_.push_back(button);
  return button;
}

// Leaves out controls that have been destroyed meanwhile, so callers need not test for null.
std::vector<TdxBarDockControl*> TfrmRichEditToolbar::DockControls() const {
  std::vector<TdxBarDockControl*> docks;
  for (const auto& dock : dock_controls_)
    if (dock != nullptr) docks.push_back(dock);
  return docks;
}

// Switches the form to an editor, or to none. The layout is built before the actions are
// registered, because wrapping an editor that has no parent makes the new panel its window, and
// registering earlier would pick the wrong form.
void TfrmRichEditToolbar::Attach(TQvCustomRichTextEditor* editor, QWidget* container,
                                 TdxBarDockControl* dock_control) {
  if (editor_ != nullptr && editor == nullptr) {
    // Only the adapter of this form is removed; a menu that the host gave the editor stays.
    if (editor_->PopupMenu() == dxPopupMenuAdapter1) editor_->SetPopupMenu(nullptr);
    editor_->OnSelectionChange = nullptr;
  }
  // An open dialog works on the editor it was made for, so it is closed before the editor changes.
  CloseFindDialog();
  editor_ = editor;
  container_ = container;
  if (editor != nullptr) {
    if (dock_control != nullptr)
      dock_controls_.emplace_back(dock_control);
    else
      BuildDockLayout();
    // A menu the host has already set takes precedence over the toolbar's own.
    if (editor->PopupMenu() == nullptr) editor->SetPopupMenu(dxPopupMenuAdapter1);
    editor->OnSelectionChange = [this] { UpdateButtons(); };
  }
  // Runs on every call, so the actions never stay on the former window, where their shortcuts
  // would go on working.
  UnregisterActions();
  if (editor != nullptr) RegisterActions(editor->window());
}

void TfrmRichEditToolbar::RegisterActions(QWidget* form) {
  registered_form_ = form;
  for (QAction* action : ActionList1->Actions()) form->addAction(action);
}

void TfrmRichEditToolbar::UnregisterActions() {
  // The window may have been destroyed since the actions joined it; the guarded pointer is then
  // null and there is nothing to remove.
  if (registered_form_ != nullptr)
    for (QAction* action : ActionList1->Actions()) registered_form_->removeAction(action);
  registered_form_ = nullptr;
}

// Surrounds the editor with four dock controls in a grid of three by three cells, with the editor
// in the middle. A container given to Attach, or a panel that an earlier toolbar left around the
// editor, is used again; otherwise a new panel is put in the editor's place. Later calls return at
// once.
void TfrmRichEditToolbar::BuildDockLayout() {
  if (layout_built_) return;
  if (editor_ == nullptr) throw shared::Exception("Internal Error: Editor no assigned!");
  QWidget* parent = editor_->parentWidget();
  if (container_ == nullptr && parent != nullptr && parent->property(kEditorContainerProperty).toBool())
    container_ = parent;
  if (container_ == nullptr) {
    // The panel takes the editor's place wherever it is held: a splitter's
    // pane, a layout's item, or its bounds. Made without a parent, as a
    // splitter would make a new child a pane of its own.
    auto* panel = new TFlatPanel(nullptr);
    panel->setObjectName(editor_->objectName() + "Container");
    panel->setProperty(kEditorContainerProperty, true);
    panel->setSizePolicy(editor_->sizePolicy());
    auto* splitter = qobject_cast<QSplitter*>(parent);
    if (splitter != nullptr && splitter->indexOf(editor_) >= 0) {
      // The pane sizes are saved and set again, so that swapping the widget does not move the
      // splitter's handles.
      const QList<int> sizes = splitter->sizes();
      splitter->replaceWidget(splitter->indexOf(editor_), panel);
      splitter->setSizes(sizes);
    } else if (parent != nullptr && parent->layout() != nullptr && parent->layout()->indexOf(editor_) >= 0) {
      // The layout hands back the item that held the editor, and the caller owns it, hence the
      // delete.
      delete parent->layout()->replaceWidget(editor_, panel);
    } else {
      panel->setParent(parent);
      panel->setGeometry(editor_->geometry());
    }
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    editor_->setParent(panel);
    grid->addWidget(editor_, 1, 1);
    // Qt hides a widget when its parent changes, so the editor has to be shown again.
    editor_->show();
    panel->show();
    container_ = panel;
  }
  // Null when a given container has no grid layout; the dock controls are then still made as its
  // children but placed in no cell.
  auto* grid = qobject_cast<QGridLayout*>(container_->layout());
  // Bottom comes first on purpose of order: ShowToolbar takes the first live control when no
  // position is stored. The top and bottom controls span all three columns, the side ones only the
  // editor's row.
  for (const TdxBarDockingStyle side : {TdxBarDockingStyle::dsBottom, TdxBarDockingStyle::dsLeft,
                                        TdxBarDockingStyle::dsRight, TdxBarDockingStyle::dsTop}) {
    auto* dock = new TdxBarDockControl(side, container_);
    if (grid != nullptr) {
      switch (side) {
        case TdxBarDockingStyle::dsTop: grid->addWidget(dock, 0, 0, 1, 3); break;
        case TdxBarDockingStyle::dsLeft: grid->addWidget(dock, 1, 0); break;
        case TdxBarDockingStyle::dsRight: grid->addWidget(dock, 1, 2); break;
        default: grid->addWidget(dock, 2, 0, 1, 3); break;
      }
    }
    dock_controls_.emplace_back(dock);
  }
  layout_built_ = true;
}

// Asks the controls themselves which one holds the bar, so the answer stays right after the bar
// has been moved. Null when none does.
TdxBarDockControl* TfrmRichEditToolbar::CurrentDock() const {
  for (const auto& dock : dock_controls_)
    if (dock != nullptr && dock->Bar() == GridTextAttributes) return dock;
  return nullptr;
}

// Does nothing when the state already matches. To show, every control gets the bar manager before
// one of them docks the bar; to hide, they all lose it.
void TfrmRichEditToolbar::ShowToolbar(bool visible) {
  if (visible == toolbar_visible_) return;
  toolbar_visible_ = visible;
  actHideShowToolbar->setChecked(visible);
  if (visible) {
    for (const auto& dock : dock_controls_)
      if (dock != nullptr) dock->SetBarManager(BarManager);
    TdxBarDockControl* target = nullptr;
    for (const auto& dock : dock_controls_) {
      if (dock == nullptr) continue;
      // With no stored position the first live control is taken, otherwise the one on the stored
      // side.
      if (toolbar_position_ == TdxBarDockingStyle::dsNone || dock->Side() == toolbar_position_) {
        target = dock;
        break;
      }
    }
    if (target != nullptr) target->Dock(GridTextAttributes);
  } else {
    // The side is read before the controls lose their manager, while the bar can still be found in
    // one of them.
    if (TdxBarDockControl* dock = CurrentDock()) toolbar_position_ = dock->Side();
    for (const auto& dock : dock_controls_)
      if (dock != nullptr) dock->SetBarManager(nullptr);
  }
}

// The editor reads this when it loses the focus and hands it to its next toolbar, which is how the
// bar comes back on the same side.
TdxBarDockingStyle TfrmRichEditToolbar::ToolbarPosition() const {
  const TdxBarDockControl* dock = CurrentDock();
  return dock != nullptr ? dock->Side() : toolbar_position_;
}

// The side is stored even while the bar is hidden, so the next ShowToolbar uses it. A shown bar
// leaves its present control before it enters the new one.
void TfrmRichEditToolbar::DockBar(TdxBarDockingStyle side) {
  toolbar_position_ = side;
  if (!toolbar_visible_) return;
  for (const auto& dock : dock_controls_) {
    if (dock == nullptr || dock->Side() != side) continue;
    if (TdxBarDockControl* current = CurrentDock()) current->Undock();
    dock->Dock(GridTextAttributes);
    return;
  }
}

// The three conditions build on each other: rich needs editable, and editable needs an editor, so
// the pointer is never followed when null. A read-only editor keeps copying, selecting and finding
// but loses the commands that change text.
void TfrmRichEditToolbar::UpdateActions() {
  const bool has_editor = editor_ != nullptr;
  const bool editable = has_editor && !editor_->isReadOnly();
  const bool rich = editable && !editor_->PlainText();
  for (TdxAction* action : {actFontBold, actFontItalic, actFontUnderline, actBullets, actNumbering, actFontColor,
                            actPasteAsPlainText})
    action->SetEnabled(rich);
  for (TdxAction* action : actColors) action->SetEnabled(rich);
  for (TdxAction* action : {actCopy, actSelectAll, actFind, actFindReplace}) action->SetEnabled(has_editor);
  actCopyAsHTML->SetEnabled(has_editor && !editor_->PlainText());
  for (TdxAction* action : {actCut, actPaste, actDelete, actUndo}) action->SetEnabled(editable);
  actHideShowToolbar->SetEnabled(editable);
  UpdateButtons();
}

// Reads the format at the caret and copies it to both the buttons and the menu actions. Setting a
// check mark this way does not emit triggered, so no style is toggled in return.
void TfrmRichEditToolbar::UpdateButtons() {
  if (editor_ == nullptr) return;
  const QTextCharFormat format = editor_->currentCharFormat();
  const bool bold = format.fontWeight() >= QFont::Bold;
  const bool italic = format.fontItalic();
  const bool underline = format.fontUnderline();
  bold_button_->SetDown(bold);
  italic_button_->SetDown(italic);
  underline_button_->SetDown(underline);
  actFontBold->setChecked(bold);
  actFontItalic->setChecked(italic);
  actFontUnderline->setChecked(underline);
}

// Turns one style on or off: 0 is bold, 1 italic, any other value underline. The current format
// decides for the whole selection, so a partly bold one becomes uniform.
void TfrmRichEditToolbar::ToggleStyle(int bit) {
  if (editor_ == nullptr) return;
  const QTextCharFormat current = editor_->currentCharFormat();
  // Holds just the property that changes; merging it leaves the font, colour and other styles of
  // the text as they are.
  QTextCharFormat change;
  switch (bit) {
    case 0: change.setFontWeight(current.fontWeight() >= QFont::Bold ? QFont::Normal : QFont::Bold); break;
    case 1: change.setFontItalic(!current.fontItalic()); break;
    default: change.setFontUnderline(!current.fontUnderline()); break;
  }
  editor_->mergeCurrentCharFormat(change);
  UpdateButtons();
}

void TfrmRichEditToolbar::ApplyColor(TColor color) {
  if (editor_ == nullptr) return;
  QTextCharFormat change;
  change.setForeground(ToQColor(color));
  editor_->mergeCurrentCharFormat(change);
}

// Replaces any open dialog with a new one and remembers the caret, so that a search that runs out
// can put it back where it began.
void TfrmRichEditToolbar::OpenFind(bool replace) {
  if (editor_ == nullptr) return;
  CloseFindDialog();
  search_start_ = editor_->textCursor().position();
  auto* dialog = new TQvFindDialog(*editor_, replace, editor_->window());
  dialog->setObjectName(replace ? "ReplaceDialog" : "FindDialog");
  QPointer<TQvCustomRichTextEditor> editor = editor_;
  const int start = search_start_;
  // The dialog may outlive this toolbar: it answers with what it needs.
  dialog->OnTextNotFound = [editor, start](const QString& text) {
    MessageDlg(QString::fromStdString(shared::TranslateFmt("Search complete.", {text.toStdString()})),
               TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK});
    if (editor == nullptr) return;
    QTextCursor cursor = editor->textCursor();
    // The text may have become shorter through replacing. The character count includes the final
    // paragraph mark, so the last valid position is one less: with 12 characters left the count is
    // 13, and a start of 40 becomes 12.
    cursor.setPosition(std::min(start, editor->document()->characterCount() - 1));
    editor->setTextCursor(cursor);
  };
  OpenFindDialogSlot() = dialog;
  dialog->show();
}

}  // namespace qv::ui
