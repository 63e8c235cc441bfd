#pragma once
// The columns of a field description, in the order the customization
// turns a field into texts. SF_COLUMN_NAME is always first.
#include <iterator>
#include <string_view>

#include "client/core/text/cbstr.h"

namespace qv::fields {

// The 43 columns every description has.
inline constexpr std::u16string_view kSystemFieldColumns[] = {
    u"SF_COLUMN_NAME",         u"SF_COLUMN_TYPE",         u"SF_TABLE_NAME",           u"SF_EDIT_MASK",
    u"SF_EDIT_STYLE",          u"SF_FIELD_SIZE",          u"SF_IS_SYSTEM",            u"SF_IS_ACTIVE",
    u"SF_IS_TO_SUM",           u"SF_ROOT_ID",             u"SF_USER_LABEL",           u"SF_USER_COLUMN_TYPE",
    u"SF_IS_BY_CODE",          u"SF_REFERENCE_TABLE",     u"SF_REFERENCE_NAME_COLUMN", u"SF_IS_CANFILTER",
    u"SF_CAN_GROUP",           u"SF_IS_CUSTOMIZABLE",     u"SF_IS_EDIT",              u"SF_IS_HISTORY",
    u"SF_IS_KEEP_VALUE",       u"SF_IS_KEY",              u"SF_IS_MAIL",              u"SF_IS_REQUIRED",
    u"SF_IS_VERIFY",           u"SF_IS_SEARCHABLE",       u"SF_IS_MULTIVALUE",        u"SF_IS_VIRTUAL",
    u"SF_KEY_ORDER",           u"SF_GRANT_MODIFY",        u"SF_OWNER_SENSIBLE",       u"SF_IS_VISIBLE_IN_NEW_BUG",
    u"SF_IS_TRANSITION_LOGIC", u"SF_IS_VISIBLE_FOR_GROUPS", u"SF_IS_UNDER_VCS",       u"IS_TEMPLATE",
    u"NEW",                    u"SF_IS_CROSS_SUBTYPE",    u"SF_IS_SUPPORTS_HISTORY",  u"SF_IS_SUPPORTS_REQUIRED",
    u"IS_TRANSIENT",           u"SF_OUT_SANITIZATION",    u"SF_SUPPORTS_DATAHIDING",
};
inline constexpr int kSystemFieldColumnCount = 43;
static_assert(std::size(kSystemFieldColumns) == kSystemFieldColumnCount);

// The id column of a referenced table: the reference readers need it, but
// only newer servers send it, as a 44th text after the others; a row
// without it reads it as empty.
inline constexpr std::u16string_view kReferenceIdColumn = u"SF_REFERENCE_ID_COLUMN";
inline constexpr int kReferenceIdPosition = kSystemFieldColumnCount;

// The position of a column in a description (any case); -1 for a name
// that is none of the columns above.
int SystemFieldColumnPosition(const CBstr& column);

}  // namespace qv::fields
