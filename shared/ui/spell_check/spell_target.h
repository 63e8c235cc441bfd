#pragma once
// The text of an edit control as spell checking and the thesaurus see it:
// plain text with positions, the selection, and replacing a range in place
// (a rich-text control keeps the formatting at the range).
#include <QString>
#include <memory>

class QWidget;

namespace qv::ui {

class TSpellTarget {
 public:
  // Null for a control that holds no editable text.
  static std::unique_ptr<TSpellTarget> For(QWidget* control);
  virtual ~TSpellTarget() = default;

  virtual QString Text() const = 0;
  // The selection; both are the caret without one.
  virtual int SelectionStart() const = 0;
  virtual int SelectionEnd() const = 0;
  virtual void Select(int start, int end) = 0;
  virtual void Replace(int start, int length, const QString& text) = 0;
};

}  // namespace qv::ui
