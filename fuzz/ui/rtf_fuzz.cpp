// Rich text arrives from other programs through the clipboard: any bytes
// must either be refused or read within the reader's bounds, and what the
// reader accepts must come back the same after being written as rich text
// and read again.
#include <QGuiApplication>
#include <QTextDocument>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "shared/ui/html_text/html_exporter.h"
#include "shared/ui/rtf_text/rtf_exporter.h"
#include "shared/ui/rtf_text/rtf_importer.h"

namespace {

void EnsureApplication() {
  static int argc = 1;
  static char name[] = "fuzz_ui_rtf";
  static char* argv[] = {name, nullptr};
  if (QGuiApplication::instance() == nullptr) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication application(argc, argv);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  EnsureApplication();
  qv::ui::TQvFont font;
  font.name = "Arial";
  qv::ui::TRtfLimits limits;
  limits.max_input_bytes = 1 << 16;
  limits.max_depth = 32;
  limits.max_groups = 4096;
  limits.max_text_chars = 1 << 14;
  limits.max_table_entries = 256;
  const QByteArray rtf(reinterpret_cast<const char*>(data), qsizetype(size));
  QTextDocument document;
  try {
    qv::ui::TQvEasyRtfImporter(font, limits).Import(rtf, document);
  } catch (const qv::ui::ERtfError&) {
    return 0;
  }
  const QByteArray written = qv::ui::TQvEasyRtfExporter(font).Export(document);
  QTextDocument again;
  qv::ui::TQvEasyRtfImporter(font).Import(written, again);
  if (again.toPlainText() != document.toPlainText()) std::abort();
  if (qv::ui::TQvEasyHtmlExporter().Export(again) != qv::ui::TQvEasyHtmlExporter().Export(document)) std::abort();
  return 0;
}
