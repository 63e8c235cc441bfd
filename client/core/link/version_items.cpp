/*
 * Asks the given query for the four version numbers and, only once it has succeeded, puts them in
 * the record and the out pointers.
 */
#include "client/core/link/version_items.h"

#include "client/core/text/narrow_text.h"

HRESULT AppendVersionItems(CFrec& record, const ProductVersionQuery& query, LONG* major, LONG* minor, LONG* sub,
                           LONG* build) {
  if (!query) return E_POINTER;
  LONG v[4] = {0, 0, 0, 0};
  const HRESULT hr = query(&v[0], &v[1], &v[2], &v[3]);
  if (FAILED(hr)) return hr;
  // Major 8, minor 1 and sub 2 give "8.12"; the casts match %ld whatever integer type LONG is.
  record.Add(u"ZEPH_VERSION", Utf8ToCString(FormatNarrow("%ld.%ld%ld", static_cast<long>(v[0]),
                                                          static_cast<long>(v[1]), static_cast<long>(v[2]))
                                                 .c_str()));
  record.AddLong(u"ZEPH_BUILD_NUMBER", v[3]);
  if (major) *major = v[0];
  if (minor) *minor = v[1];
  if (sub) *sub = v[2];
  if (build) *build = v[3];
  return S_OK;
}
