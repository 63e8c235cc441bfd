// The item checks for a table the server sent no grant row for: the server
// enforces the grants and lists only the tables it restricts, so the
// client, whose checks are advisory, lets the work go on there.
#include <gtest/gtest.h>

#include "client/idl/factory_base.h"
#include "tests/client/entities/customization/session/session_fixture.h"
#include "tests/gateway/sample_project/sample_permissions.h"

namespace qv::testing {
namespace {

class TableGrantSession : public CustomizationSession {
 protected:
  TableGrantSession() {
    // The sample account as it is (group 3, no administrator), and the
    // sample's grants without a row for the defects, which the sample
    // otherwise lets group 0 alone add.
    project_.SetAccountGroupMask(u"1");
    gateway::PermissionSections sections;
    for (const gateway::PermissionRow& row : gateway::SamplePermissions().tables) {
      bool defects = false;
      for (const auto& [column, value] : row) defects = defects || (column == u"TB_TABLE_NAME" && value == u"BUG");
      if (!defects) sections.tables.push_back(row);
    }
    gateway::ServePermissionSections(project_.Customization(), sections);
  }
};

TEST_F(TableGrantSession, ADefectIsAddedWhenTheServerSentNoGrantRowForTheTable) {
  ASSERT_TRUE(Customization());
  CComPtr<IDispatch> object;
  ASSERT_EQ(Connection()->get_BugFactory(&object), S_OK);
  CComPtr<IBaseFactory> factory;
  ASSERT_EQ(object->QueryInterface(IID_IBaseFactory, reinterpret_cast<void**>(&factory)), S_OK);
  VARIANT none;
  VariantInit(&none);
  none.vt = VT_NULL;
  CComPtr<IDispatch> bug;
  const HRESULT hr = factory->AddItem(none, &bug);
  const std::u16string why = ProductFailure(hr).second;
  EXPECT_EQ(hr, S_OK) << std::string(why.begin(), why.end());
  EXPECT_TRUE(bug);
}

}  // namespace
}  // namespace qv::testing
