// Loading a stored memo into a shown editor, beside Qt's bare document
// reading the same HTML, for memos as the program writes them and for
// memos crafted by another program: tables nested 18 and 30 deep, and
// 320 000 characters of unclosed script tags. Each load must stay under
// 50 ms whatever the memo holds; the counters give the milliseconds of a
// load and its ratio to the bare document's.
#include <benchmark/benchmark.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QString>
#include <QTextDocument>
#include <chrono>
#include <functional>

#include "shared/ui/rich_edit/rich_text_editor.h"

namespace {

void EnsureApplication() {
  static int argc = 1;
  static char name[] = "bench_ui_memo_load";
  static char* argv[] = {name, nullptr};
  if (QApplication::instance() == nullptr) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication application(argc, argv);
  }
}

QString Stored() {
  QString body;
  for (int i = 0; i < 40; ++i)
    body += QString("Step %1: open the <b>test set</b> and run it with <font color=\"#ff0000\">care</font>.<br>"
                    "&nbsp;&nbsp;&nbsp;&nbsp;indented detail line<br>")
                .arg(i);
  return "<html><body><div>" + body + "<ul><li>one</li><li>two</li></ul></div></body></html>";
}

QString NestedTables(int levels) {
  QString html = "<html><body>";
  for (int level = 1; level <= levels; ++level) html += QString("<table><tr><td>w%1 ").arg(level);
  for (int level = 1; level <= levels; ++level) html += "</td></tr></table>";
  return html + "</body></html>";
}

QString ScriptTags() {
  QString html = "<html><body>x";
  while (html.size() < 320000) html += "<script>";
  return html + "</body></html>";
}

QString Memo(int kind) {
  switch (kind) {
    case 0: return Stored();
    case 1: return NestedTables(18);
    case 2: return NestedTables(30);
    default: return ScriptTags();
  }
}

const char* MemoName(int kind) {
  switch (kind) {
    case 0: return "stored memo";
    case 1: return "tables 18 deep";
    case 2: return "tables 30 deep";
    default: return "320K of script tags";
  }
}

double Seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One load into a shown editor, laid out, alternating with a bare
// document's reading of the same text.
void BM_MemoLoad(benchmark::State& state) {
  EnsureApplication();
  const QString html = Memo(int(state.range(0)));
  qv::ui::TQvRichTextEditor editor;
  editor.resize(480, 320);
  editor.show();
  double editor_seconds = 0;
  double bare_seconds = 0;
  for (auto _ : state) {
    editor_seconds += Seconds([&] {
      editor.SetText(html);
      benchmark::DoNotOptimize(editor.document()->documentLayout()->documentSize());
    });
    bare_seconds += Seconds([&] {
      QTextDocument bare;
      bare.setHtml(html);
      benchmark::DoNotOptimize(bare.characterCount());
    });
  }
  const double loads = double(state.iterations());
  state.counters["editor_ms"] = 1000 * editor_seconds / loads;
  state.counters["bare_ms"] = 1000 * bare_seconds / loads;
  state.counters["ratio"] = editor_seconds / bare_seconds;
  state.SetLabel(MemoName(int(state.range(0))));
}
BENCHMARK(BM_MemoLoad)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->MinTime(0.5);

}  // namespace
