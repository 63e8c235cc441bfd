// Stored memo texts may be written by other programs: any text must be
// read without running anything, within the bound on nested tables, and
// what is read must be written back as stored HTML without scripts.
#include <QGuiApplication>
#include <QTextFrame>
#include <QTextTable>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "shared/ui/html_text/html_exporter.h"
#include "shared/ui/html_text/html_guard.h"
#include "shared/ui/html_text/html_importer.h"

namespace {

void EnsureApplication() {
  static int argc = 1;
  static char name[] = "fuzz_ui_html";
  static char* argv[] = {name, nullptr};
  if (QGuiApplication::instance() == nullptr) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication application(argc, argv);
  }
}

int TableDepth(QTextFrame* frame) {
  int deepest = 0;
  for (QTextFrame* child : frame->childFrames()) deepest = std::max(deepest, TableDepth(child));
  return deepest + (qobject_cast<QTextTable*>(frame) != nullptr ? 1 : 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  EnsureApplication();
  if (size > (1u << 16)) return 0;
  qv::ui::TQvFont font;
  font.name = "Arial";
  font.size = 8;
  const QString html = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  qv::ui::TQvRichTextDocument document;
  qv::ui::TQvEasyHtmlImporter(font).Import(html, document);
  if (TableDepth(document.rootFrame()) > qv::ui::kMaxTableNesting) std::abort();
  const QString stored = qv::ui::TQvEasyHtmlExporter().Export(document);
  if (stored.contains(QStringLiteral("<script"), Qt::CaseInsensitive)) std::abort();
  qv::ui::TQvRichTextDocument again;
  qv::ui::TQvEasyHtmlImporter(font).Import(stored, again);
  if (TableDepth(again.rootFrame()) != 0) std::abort();
  return 0;
}
