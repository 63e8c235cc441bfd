#include "tests/gateway/sample_project/sample_permissions.h"

namespace qv::gateway {

PermissionSections SamplePermissions() {
  PermissionSections sections;
  sections.tables = {
      {{u"TB_TABLE_NAME", u"BUG"}, {u"TB_USER_LABEL", u"Defects"}, {u"TB_GRANT_ADD", u"8"},
       {u"TB_GRANT_MODIFY", u"9"}, {u"TB_GRANT_DELETE", u"8"}, {u"TB_OWNER_SENSIBLE_DELETE", u"1"},
       {u"TB_OWNER_FIELD_NAME", u"BG_DETECTED_BY"}},
      {{u"TB_TABLE_NAME", u"REQ"}, {u"TB_USER_LABEL", u"Requirements"}, {u"TB_GRANT_ADD", u"9"},
       {u"TB_GRANT_MODIFY", u"9"}, {u"TB_GRANT_DELETE", u"8"}},
  };
  sections.fields = {
      {{u"SF_COLUMN_NAME", u"BG_BUG_ID"}, {u"SF_TABLE_NAME", u"BUG"}, {u"SF_IS_KEY", u"Y"}},
      {{u"SF_COLUMN_NAME", u"BG_SUMMARY"}, {u"SF_TABLE_NAME", u"BUG"}, {u"SF_GRANT_MODIFY", u"9"}},
      {{u"SF_COLUMN_NAME", u"BG_STATUS"}, {u"SF_TABLE_NAME", u"BUG"}, {u"SF_GRANT_MODIFY", u"8"},
       {u"SF_OWNER_SENSIBLE", u"1"}},
  };
  return sections;
}

}  // namespace qv::gateway
