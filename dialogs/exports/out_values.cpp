/*
 * Turns the host's raw buffers into strings and back. The sized forms and the result code are
 * delegated to the subject dialog's routines, so both follow one rule.
 */
#include "dialogs/exports/out_values.h"

#include <cstring>

#include "dialogs/subject_dialog/sel_subj_dialog.h"
#include "shared/text/dbcs.h"

namespace qv::dialogs {

std::string InSizedText(const char* buffer, int32_t size) { return ReadSubjectPath(buffer, size); }

std::string InUnsizedText(const char* buffer) {
  return ReadSubjectPath(buffer, static_cast<int>(kUnsizedOutTextBytes + 1));
}

void CopyUnsizedText(const std::string& text, char* buffer) {
  // The cut text plus its NUL takes at most 256 bytes, which the host's buffer must hold.
  if (buffer == nullptr) return;
  const std::string cut = qv::shared::LeftStrDBCS(text, kUnsizedOutTextBytes);
  std::memcpy(buffer, cut.c_str(), cut.size() + 1);
}

void CopySizedText(const std::string& text, char* buffer, int32_t size) { CopySubjectPath(text, buffer, size); }

void CopySizedTextAndLength(const std::string& text, char* buffer, int32_t* size) {
  if (size == nullptr) return;
  // The copy comes first because it needs the capacity in *size, which the next line overwrites.
  CopySizedText(text, buffer, *size);
  *size = static_cast<int32_t>(text.size() + 1);
}

int32_t DialogCallResult(int modal_result) { return SubjectDialogResult(modal_result); }

}  // namespace qv::dialogs
