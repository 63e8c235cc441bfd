#include "dialogs/dialect/clipboard_formats.h"

#include "platform/clipboard/clipboard.h"

namespace qv::dialogs {

const std::array<UINT, 14>& RegisterClipboardFormatsB() {
  // Names are registered process-wide, so a second registration gives the
  // same numbers; the array is filled once.
  static const std::array<UINT, 14> formats = [] {
    std::array<UINT, 14> numbers{};
    for (std::size_t i = 0; i < numbers.size(); ++i)
      numbers[i] = qv::clip::RegisterClipboardFormat(kDialogClipboardFormatNames[i]);
    return numbers;
  }();
  return formats;
}

}  // namespace qv::dialogs
