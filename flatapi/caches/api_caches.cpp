/*
 * Holds the process-wide caches and removes the entries that a changed or deleted test makes
 * stale.
 */
#include "flatapi/caches/api_caches.h"

#include <string>

namespace qv::flatapi {

ApiCaches& ApiCaches::Instance() {
  static ApiCaches caches;
  return caches;
}

void ApiCaches::ForgetSubjectPathsOf(long test) {
  const std::string key = std::to_string(test);
  // Test ids are the values here, so one id may remove several paths; they are compared as decimal
  // text.
  tests.EraseWhere([&key](const std::string& value) { return value == key; });
}

void ApiCaches::ForgetTest(long test) {
  ForgetSubjectPathsOf(test);
  testPaths.Erase(std::to_string(test));
}

void ApiCaches::DropAll() {
  for (NameValueCache* cache : {&testPaths, &testSetIds, &runIds, &attachPaths, &guiFileAges, &tests}) cache->Drop();
}

}  // namespace qv::flatapi
