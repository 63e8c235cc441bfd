/*
 * Trims the text form of a column value and hands it back in a variant of its own.
 */
#include "client/entities/test_plan/test_folders/folder_names.h"

#include "client/core/helpers/tree_node_name.h"

namespace qv::test_folders {

VARIANT TrimmedNameValue(const VARIANT& value) {
  VARIANT trimmed;
  VariantInit(&trimmed);
  qv::core::TrimmedName(CBstr(CBstr::FromVariant(value))).CopyToVariant(&trimmed);
  return trimmed;
}

}  // namespace qv::test_folders
