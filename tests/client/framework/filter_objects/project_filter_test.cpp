// The filter behind the connection's date conversions, on the project a
// link has open: the project's metadata decides a column's type and form.
#include "client/framework/filter_objects/project_filter.h"

#include <gtest/gtest.h>

#include "client/core/connection/services/connection_services_objects.h"
#include "client/idl/connection.h"
#include "client/idl/filter.h"
#include "tests/client/framework/fields/fields_fixture.h"
#include "tests/client/support/bstr_arg.h"

namespace qv::testing {
namespace {

class ProjectFilterTest : public ::testing::Test {
 protected:
  ProjectFilterTest() {
    session.customization->rows = {
        Field(u"BG_DETECTION_DATE", u"BUG", {{u"SF_COLUMN_TYPE", u"date"}, {u"SF_IS_SYSTEM", u"Y"}}),
        Field(u"BG_USER_03", u"BUG", {{u"SF_COLUMN_TYPE", u"date"}, {u"SF_IS_SYSTEM", u"N"}})};
  }
  ~ProjectFilterTest() override { RegisterConnectionObjectCreator(u"CFilter", {}); }

  FieldsSession session;
};

TEST_F(ProjectFilterTest, TheConnectionsFilterConvertsByTheProjectsColumns) {
  InstallFilterCreators();
  CComPtr<IDispatch> filter;
  ASSERT_EQ(CreateConnectionObject(u"CFilter", CConnectionObjectArgs{session.link, nullptr, {}}, &filter), S_OK);
  CComPtr<_IDateConverter2> dates;
  ASSERT_EQ(filter->QueryInterface(IID__IDateConverter2, reinterpret_cast<void**>(&dates)), S_OK);
  Arg out;
  // System date columns are written unpadded, user fields padded.
  EXPECT_EQ(dates->ConvertVisualToLogicalDate(Arg(u"BG_DETECTION_DATE"), Arg(u"1/2/2020"), out.Out()), S_OK);
  EXPECT_EQ(BstrView(out), u"2020-1-2");
  EXPECT_EQ(dates->ConvertVisualToLogicalDate(Arg(u"BG_USER_03"), Arg(u">=1/2/2020"), out.Out()), S_OK);
  EXPECT_EQ(BstrView(out), u">= 2020-01-02");
  EXPECT_EQ(dates->ConvertVisualToLogicalDate(Arg(u"BG_NONE"), Arg(u"1/2/2020"), out.Out()), kInvalidType);

  // A filter of no factory has no lists to give.
  CComPtr<IQvFilter2> face;
  ASSERT_EQ(filter->QueryInterface(IID_IQvFilter2, reinterpret_cast<void**>(&face)), S_OK);
  CComPtr<IList> list;
  EXPECT_EQ(face->NewList(&list), E_UNEXPECTED);
}

TEST_F(ProjectFilterTest, ALinkWithoutAProjectHasNoFilter) {
  CRemApiLinkXPtr none;
  none.NewContext();
  CComPtr<IDispatch> filter;
  EXPECT_TRUE(FAILED(CreateProjectFilter(none, &filter)));
  EXPECT_FALSE(filter);
}

}  // namespace
}  // namespace qv::testing
