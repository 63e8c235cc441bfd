#pragma once
// What stored HTML may hold before the document reads it. Memo texts come
// from storage that other programs write too, so the text is passed once,
// in linear time, and left without the parts that would run code or take
// the document's layout out of bounds:
// - script elements with what they hold (an unclosed one to the end), and
//   event attributes of any tag;
// - tables nested deeper than kMaxTableNesting: their table, row and cell
//   tags go (a cell's end leaves a space, a row's end a line break), so
//   their text stays in the flow. The layout of nested tables grows
//   exponentially with the depth.
#include <QString>

namespace qv::ui {

inline constexpr int kMaxTableNesting = 4;

QString GuardedHtml(const QString& html);

}  // namespace qv::ui
