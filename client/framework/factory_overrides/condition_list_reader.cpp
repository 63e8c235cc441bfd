/*
 * Turns a server answer into a list's condition keys, one record at a time under the list's lock.
 * Keys collect in a local vector and reach the list only after the last record, so a failure
 * midway leaves no partial list.
 */
#include "client/framework/factory_overrides/condition_list_reader.h"

#include <utility>

#include "client/core/errors/global_errors.h"
#include "client/core/records/frec.h"
#include "client/core/text/value_text.h"
#include "client/idl/zeph.h"

namespace {

constexpr LONG kInvalidKey = 1011;
constexpr UINT kInvalidKeyMessage = 352;

}  // namespace

HRESULT ReadConditionList(ConditionListState list, const CBstr& answer, REFCLSID source) {
  const std::lock_guard guard(list.lock);
  list.items.clear();
  try {
    std::vector<LONG> read;
    CFrec records(answer);
    // An answer without records ends the loop at once and gives S_OK with an empty list.
    while (records.ReadRecord() == 1) {
      if (records.Exists(u"Ratio")) list.ratios.push_back(StrToLong(records.Get(u"Ratio").View()));
      if (!records.Exists(u"CN_COND_ID")) return Global::MakeQvError(kInvalidKey, kInvalidKeyMessage, source, IID_IList);
      read.push_back(StrToLong(records.Get(u"CN_COND_ID").View()));
    }
    list.items = std::move(read);
    return S_OK;
  } catch (...) {
    // Exceptions, running out of memory included, end here as the same invalid-key error.
    list.items.clear();
    return Global::MakeQvError(kInvalidKey, kInvalidKeyMessage, source, IID_IList);
  }
}
