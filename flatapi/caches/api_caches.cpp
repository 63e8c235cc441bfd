#include "flatapi/caches/api_caches.h"

namespace qv::flatapi {

ApiCaches& ApiCaches::Instance() {
  static ApiCaches caches;
  return caches;
}

void ApiCaches::DropAll() {
  for (NameValueCache* cache : {&testPaths, &testSetIds, &runIds, &attachPaths, &guiFileAges, &tests}) cache->Drop();
}

}  // namespace qv::flatapi
