#pragma once
// Styling a whole tree of controls with the current scheme.
#include "shared/ui/style/color.h"

class QObject;
class QSplitterHandle;

namespace qv::ui {

// The colour of thin splitters.
inline constexpr TColor kThinSplitterColor = 0xB1A9A3;

// Flat controls re-apply the scheme, splitters take their colour, side bars,
// labels and pop-up menus the scheme's font; then the same for every child,
// in order.
void StyleComponentTree(QObject* component);

// A splitter thicker than 2 pixels across its direction takes its parent's
// colour; a thin one gets kThinSplitterColor.
void ApplySplitterRule(QSplitterHandle& splitter);

}  // namespace qv::ui
