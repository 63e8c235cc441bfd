#pragma once
// TfrmRichEditToolbar: what a rich-text editor shows while it has the
// focus: the formatting bar docked at one of its sides, the actions with
// their shortcuts (registered with the editor's form, so they work anywhere
// on it), the context menus and the find dialog. The form itself is never
// seen: it sits above its parent's visible area.
#include <QPointer>
#include <array>
#include <vector>

#include "shared/ui/bars/action.h"
#include "shared/ui/form/base_form.h"
#include "shared/ui/rich_edit/dock_control.h"
#include "shared/ui/style/color.h"

class QMenu;

namespace qv::ui {

class TQvCustomRichTextEditor;
class TdxBar;
class TdxBarEnhancedButton;
class TdxEnhancedBarManager;
class TdxPopupMenuAdapter;
class TQvFindDialog;

// The sixteen colours of the text-colour menu, in menu order.
struct TTextColor {
  const char* name;
  TColor color;
};
const std::array<TTextColor, 16>& TextColors();

class TfrmRichEditToolbar : public TQvBaseForm {
 public:
  explicit TfrmRichEditToolbar(QWidget* owner = nullptr);
  ~TfrmRichEditToolbar() override;

  // Attaches the editor (none detaches). Without a dock control the dock
  // layout is built around the editor; the form's actions join the
  // editor's form.
  void Attach(TQvCustomRichTextEditor* editor, QWidget* container, TdxBarDockControl* dock_control);
  TQvCustomRichTextEditor* Editor() const { return editor_; }
  QWidget* Container() const { return container_; }
  std::vector<TdxBarDockControl*> DockControls() const;

  // Builds the dock layout once; raises shared::Exception "Internal Error:
  // Editor no assigned!" without an editor.
  void BuildDockLayout();

  // Shows the bar docked at the toolbar position (bottom for none), or
  // hides it remembering where it was docked.
  void ShowToolbar(bool visible);
  bool ToolbarVisible() const { return toolbar_visible_; }
  // Where the bar is docked, else the stored position.
  TdxBarDockingStyle ToolbarPosition() const;
  void SetToolbarPosition(TdxBarDockingStyle position) { toolbar_position_ = position; }
  // Moves a shown bar to another side, as dragging it there does.
  void DockBar(TdxBarDockingStyle side);

  void UpdateActions();
  // Bold, underline and italic shown down as the selection has them.
  void UpdateButtons();

  // The open find or replace dialog of the process, if any.
  static TQvFindDialog* OpenFindDialog();

  TdxAction* actFontBold;
  TdxAction* actFontItalic;
  TdxAction* actFontUnderline;
  TdxAction* actBullets;
  TdxAction* actNumbering;
  TdxAction* actFontColor;
  TdxAction* actCopy;
  TdxAction* actCut;
  TdxAction* actPaste;
  TdxAction* actPasteAsPlainText;
  TdxAction* actDelete;
  TdxAction* actSelectAll;
  TdxAction* actUndo;
  TdxAction* actCopyAsHTML;
  TdxAction* actFindReplace;
  TdxAction* actFind;
  TdxAction* actHideShowToolbar;
  TdxAction* actSpellCheck;
  std::array<TdxAction*, 16> actColors{};

  TActionList* ActionList1;
  TdxEnhancedBarManager* BarManager;
  TdxBar* GridTextAttributes;
  QMenu* pmEditorPopupForRichText;
  QMenu* pmEditorPopupForPlainText;
  QMenu* pmTextColorsPopup;
  TdxPopupMenuAdapter* dxPopupMenuAdapter1;

 private:
  TdxAction* MakeAction(const char* name, const char* caption, const char* hint, int image,
                        const QKeySequence& shortcut, std::function<void()> handler);
  TdxBarEnhancedButton* AddButton(TdxAction* action, bool checked_style);
  void ToggleStyle(int bit);
  void ApplyColor(TColor color);
  void OpenFind(bool replace);
  TdxBarDockControl* CurrentDock() const;
  void RegisterActions(QWidget* form);
  void UnregisterActions();

  QPointer<TQvCustomRichTextEditor> editor_;
  QPointer<QWidget> container_;
  QPointer<QWidget> registered_form_;
  // Owned by the form, placed on the container.
  std::vector<QPointer<TdxBarDockControl>> dock_controls_;
  std::vector<TdxBarEnhancedButton*> buttons_;
  TdxBarEnhancedButton* bold_button_ = nullptr;
  TdxBarEnhancedButton* italic_button_ = nullptr;
  TdxBarEnhancedButton* underline_button_ = nullptr;
  bool toolbar_visible_ = false;
  TdxBarDockingStyle toolbar_position_ = TdxBarDockingStyle::dsNone;
  // The caret when the last search began.
  int search_start_ = 0;
  bool layout_built_ = false;
};

}  // namespace qv::ui
