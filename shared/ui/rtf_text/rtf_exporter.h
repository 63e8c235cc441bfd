#pragma once
// TQvEasyRtfExporter: writes a rich-text document as rich text (RTF) that
// TQvEasyRtfImporter and word processors read. Runs are written in the
// editor's base font (face, character set, size) with no background;
// bold, italic, underline and text colour pass through. Paragraphs are
// aligned by the reading direction of the calling thread; bullet and
// numbered list items keep their list and level.
#include <QByteArray>

#include "shared/ui/style/ui_font.h"

class QTextDocument;

namespace qv::ui {

class TQvEasyRtfExporter {
 public:
  explicit TQvEasyRtfExporter(TQvFont base_font) : base_font_(std::move(base_font)) {}

  QByteArray Export(const QTextDocument& document) const;

 private:
  TQvFont base_font_;
};

}  // namespace qv::ui
