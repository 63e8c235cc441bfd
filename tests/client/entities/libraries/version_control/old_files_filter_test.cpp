// The filter with which the server names a test's old files stays inside
// the folder it is applied to.
#include <gtest/gtest.h>

#include "client/entities/libraries/version_control/old_files_filter.h"

namespace {

TEST(OldFilesFilter, OnlyFiltersInsideTheFolderPass) {
  struct Case {
    const char16_t* filter;
    bool confined;
  };
  const Case cases[] = {
      {u"*.*", true},
      {u"<Action1\\*.mts>", true},
      {u"<*.tmp>,<Res\\*.bak>", true},
      {u"<..\\*.*>", false},
      {u"<Action1\\..\\..\\x.dat>", false},
      {u"<\\Windows\\*.*>", false},
      {u"<C:\\*.*>", false},
      {u"<file.txt:stream>", false},
      {u"<*.* -x", false},
  };
  int row = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(IsConfinedFileFilter(c.filter), c.confined) << "row " << row;
    ++row;
  }
}

}  // namespace
