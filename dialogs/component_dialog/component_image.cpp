#include "dialogs/component_dialog/component_image.h"

#include <string>

#include "shared/text/newline.h"

namespace qv::dialogs {

namespace {

struct StatusImage {
  const char* word;
  int with_script;
  int without_script;
};

// Tried from the top: the first word found decides.
constexpr StatusImage kStatusImages[] = {
    {"Ready", 23, 4},       {"Not Implemented", 5, 5}, {"Maintenance", 20, 6},
    {"Error", 22, 7},       {"Under Development", 21, 19},
};

int Pick(std::string_view status, bool no_script) {
  // "Obsolete" is the stored word itself; the others are the words the user
  // reads, after the product titles are put in.
  if (status.find("Obsolete") != std::string_view::npos) return no_script ? 17 : 24;
  const std::string shown = qv::shared::ReplaceTitlesAndNewLines(status);
  for (const StatusImage& row : kStatusImages) {
    if (shown.find(qv::shared::ReplaceTitlesAndNewLines(std::string_view(row.word))) != std::string::npos)
      return no_script ? row.without_script : row.with_script;
  }
  return 6;
}

}  // namespace

int ComponentStatusImage(std::string_view status, bool no_script, bool raised) {
  const int image = Pick(status, no_script);
  return raised && image >= 20 && image <= 24 ? image + 12 : image;
}

}  // namespace qv::dialogs
