/*
 * Opens records nested in record texts and builds the errors for missing or invalid parts.
 */
#include "client/entities/requirements/rbt_records/must_record.h"

#include <string>

#include "client/core/errors/global_errors.h"

namespace qv::rbt {
namespace {

constexpr LONG kUnexpected = 5000;
constexpr LONG kInvalidParam = 5100;
constexpr UINT kMissingMustAttribute = 351;

}  // namespace

bool ReadFirstRecord(const CBstr& text, CFrec& record) {
  // Each test guards the next: only a text that was accepted is read.
  return !text.IsEmpty() && record.TrySetText(text.View()) && record.ReadRecord() == 1;
}

HRESULT TakeMustRecord(const CFrec& outer, std::u16string_view name, CFrec& inner) {
  if (outer.Exists(name) && ReadFirstRecord(outer.Get(name), inner)) return S_OK;
  // A view need not end in a null character; the copy's c_str() does.
  const std::u16string key(name);
  return Global::MakeFormatQvError(kUnexpected, kMissingMustAttribute, key.c_str(), nullptr);
}

HRESULT InvalidParam(UINT messageId) { return Global::MakeQvError(kInvalidParam, messageId, IID_NULL, IID_NULL); }

}  // namespace qv::rbt
