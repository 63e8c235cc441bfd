/*
 * Refuses Post and Undo with the same error, 11112, formatted from message 640 and the record's
 * name, without calling the base class.
 */
#include "client/entities/test_lab/results/deleted_asset_info.h"

#include "client/core/errors/global_errors.h"

namespace {

constexpr LONG kCannotModify = 11112;
constexpr UINT kCannotModifyMessage = 640;

}  // namespace

HRESULT CDeletedAssetInfo::Post() {
  return Global::MakeFormatQvError(kCannotModify, kCannotModifyMessage, kDeletedAssetsInfoName, nullptr);
}

HRESULT CDeletedAssetInfo::Undo() {
  return Global::MakeFormatQvError(kCannotModify, kCannotModifyMessage, kDeletedAssetsInfoName, nullptr);
}
