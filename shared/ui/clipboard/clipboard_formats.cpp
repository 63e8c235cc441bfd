#include "shared/ui/clipboard/clipboard_formats.h"

#include "platform/clipboard/clipboard.h"

namespace qv::ui {
namespace {

TClipboardFormats RegisterAll() {
  UINT n[kClipboardFormatNames.size()];
  for (std::size_t i = 0; i < kClipboardFormatNames.size(); ++i) {
    n[i] = qv::clip::RegisterClipboardFormat(kClipboardFormatNames[i]);
  }
  return TClipboardFormats{n[0], n[1], n[2],  n[3],  n[4],  n[5],  n[6], n[7],
                           n[8], n[9], n[10], n[11], n[12], n[13], n[14]};
}

}  // namespace

const TClipboardFormats& RegisterClipboardFormats() {
  // The process clipboard gives a name the same number every time, so the
  // numbers are registered once and kept.
  static const TClipboardFormats formats = RegisterAll();
  return formats;
}

const TClipboardFormats& ClipboardFormats() { return RegisterClipboardFormats(); }

}  // namespace qv::ui
