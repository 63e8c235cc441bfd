#pragma once
// TFlatMemo: the rich-text memo of the forms: the rich-text editor in the
// scheme's colours, spell checking on F7 and the thesaurus on Shift+F7,
// and a plain text interface for host components.
#include "platform/automation/guid.h"
#include "shared/ui/rich_edit/rich_text_editor.h"
#include "shared/ui/style/style_object.h"

namespace qv::ui {

// How hosts read and write a memo's content as a string.
class IFlatTextControl {
 public:
  static constexpr IID kIid{0xA34A9151, 0x710A, 0x11D4, {0x92, 0xAA, 0x00, 0x10, 0x5A, 0x73, 0xD9, 0x54}};
  virtual void SetText(const QString& text) = 0;
  virtual QString GetText() = 0;

 protected:
  ~IFlatTextControl() = default;
};

class TFlatMemo : public TQvRichTextEditor, public IFlatControl, public IFlatTextControl {
 public:
  explicit TFlatMemo(QWidget* parent = nullptr);

  bool WantEscapes() const { return want_escapes_; }
  void SetWantEscapes(bool value) { want_escapes_ = value; }
  // Kept for the forms; the memo does not enforce it.
  int MaxLength() const { return max_length_; }
  void SetMaxLength(int value) { max_length_ = value; }
  bool IgnoreReadonlyColor() const { return ignore_readonly_color_; }
  void SetIgnoreReadonlyColor(bool value) { ignore_readonly_color_ = value; }

  // The background (read-only or not), the border and the font of the
  // scheme.
  void ApplyStyle() override;
  void Loaded() override;
  // The content survives the change of direction.
  void SetBiDiMode(Qt::LayoutDirection direction) override;

  // IFlatTextControl: the memo's Text; setting fires OnChange when the
  // text differs.
  void SetText(const QString& text) override;
  QString GetText() override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  bool want_escapes_ = false;
  int max_length_ = 0;
  bool ignore_readonly_color_ = false;
  bool styled_on_show_ = false;
};

}  // namespace qv::ui
