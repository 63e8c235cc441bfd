#pragma once
// The six caches that spare the server repeated lookups, one set per
// process, from their first use until cache clearing or unload:
//   TestPathCache    test id (decimal)            -> the test's local folder
//   TestSetIdCache   test-set text as given       -> test-set id
//   RunIdCache       run-context key              -> run id
//   AttachPathCache  lower-cased path^kind^name   -> local path
//   GuiFileAges      lower-cased full file path   -> file age (decimal)
//   TestsCache       test path (folders and name) -> test id
#include "flatapi/caches/name_value_cache.h"

namespace qv::flatapi {

struct ApiCaches {
  static ApiCaches& Instance();

  NameValueCache testPaths{"flat API test paths"};
  NameValueCache testSetIds{"flat API test-set ids"};
  NameValueCache runIds{"flat API run ids"};
  NameValueCache attachPaths{"flat API attachment paths"};
  NameValueCache guiFileAges{"flat API GUI file ages"};
  NameValueCache tests{"flat API tests"};

  // A test's subject paths forgotten: its folder or name was written, so
  // the path it was found at may name another test or none.
  void ForgetSubjectPathsOf(long test);
  // Everything kept of a deleted test: its subject paths and its local folder.
  void ForgetTest(long test);

  // Every cache emptied and gone, as cache clearing and unload leave them.
  void DropAll();
};

}  // namespace qv::flatapi
