#pragma once
// TQvEasyHtmlImporter: reads stored HTML into a rich-text document. Text
// takes the editor's base font (face, size) and no background; black text
// becomes the automatic colour; paragraphs are aligned by the reading
// direction of the calling thread. The document never fetches what the
// HTML names (images, style sheets): only resources added to it by the
// program are used. Scripts are dropped.
#include <QString>
#include <QTextDocument>

#include "shared/ui/style/ui_font.h"

namespace qv::ui {

// The right-to-left editing flag of the calling thread (false until set).
bool RightToLeftEditing();
void SetRightToLeftEditing(bool value);

// A document that loads no resource by itself.
class TQvRichTextDocument : public QTextDocument {
 public:
  using QTextDocument::QTextDocument;

 protected:
  QVariant loadResource(int type, const QUrl& name) override;
};

class TQvEasyHtmlImporter {
 public:
  explicit TQvEasyHtmlImporter(TQvFont base_font) : base_font_(std::move(base_font)) {}

  // Replaces the document's content by the HTML.
  void Import(const QString& html, QTextDocument& document) const;

 private:
  TQvFont base_font_;
};

}  // namespace qv::ui
