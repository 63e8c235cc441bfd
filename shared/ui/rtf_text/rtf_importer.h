#pragma once
// TQvEasyRtfImporter: reads rich text (RTF, as word processors and the
// clipboard hand it over) into a rich-text document. Only what memo texts
// keep is read: runs with bold, italic, underline and text colour,
// paragraphs, line breaks, tabs and bullet or numbered lists. Every run takes
// the editor's base font (face, size) with no background, strike-out,
// raised or lowered script or link; every paragraph has no indents and is
// aligned by the reading direction of the calling thread. Embedded pictures,
// objects, fields' instructions, headers and document information are
// skipped.
//
// The input comes from outside (other programs' clipboard data, stored
// files), so the reader is bounded: its size, the nesting of groups, the
// number of groups, the text it produces and the entries of its font and
// colour tables. Text beyond a bound is refused as a whole with ERtfError,
// never cut.
#include <QByteArray>
#include <cstddef>

#include "shared/text/exception.h"
#include "shared/ui/style/ui_font.h"

class QTextCursor;
class QTextDocument;

namespace qv::ui {

class ERtfError : public shared::Exception {
 public:
  using shared::Exception::Exception;
};

struct TRtfLimits {
  std::size_t max_input_bytes = 32u << 20;
  int max_depth = 128;
  std::size_t max_groups = 1u << 20;
  std::size_t max_text_chars = 8u << 20;
  std::size_t max_table_entries = 4096;
};

class TQvEasyRtfImporter {
 public:
  explicit TQvEasyRtfImporter(TQvFont base_font, TRtfLimits limits = {})
      : base_font_(std::move(base_font)), limits_(limits) {}

  // Replaces the document's content by the rich text. Raises ERtfError for
  // text that is not rich text or exceeds a bound; the document is then
  // left as it was.
  void Import(const QByteArray& rtf, QTextDocument& document) const;
  // Inserts the rich text at the cursor (replacing its selection).
  void Insert(const QByteArray& rtf, QTextCursor& cursor) const;

 private:
  TQvFont base_font_;
  TRtfLimits limits_;
};

// Whether the bytes start as rich text does ("{\rtf", blanks before it
// allowed).
bool LooksLikeRtf(const QByteArray& data);

}  // namespace qv::ui
