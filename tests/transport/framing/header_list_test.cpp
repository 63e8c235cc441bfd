/*
 * Checks that "Name: value" lines are set, read and deleted by their whole header name, whatever
 * its letter case and the blanks around the colon and value.
 */
#include <gtest/gtest.h>

#include "transport/request/header_list.h"

namespace qv::transport {
namespace {

TEST(HeaderList, SetDeleteAndRead) {
  HeaderLines lines = {u"Content-Type: text/plain", u"X-QV-IDX: other", u"x-qv-id: OLD"};
  SetHeader(lines, u"X-QV-ID", u"NEW");
  EXPECT_EQ(lines, (HeaderLines{u"Content-Type: text/plain", u"X-QV-IDX: other", u"X-QV-ID: NEW"}));
  SetHeader(lines, u"EXECUTION_MODE", u"INTERACTIVE");
  EXPECT_EQ(lines.back(), u"EXECUTION_MODE: INTERACTIVE");
  EXPECT_EQ(HeaderValue(lines, u"content-type"), u"text/plain");
  // X-QV-IDX begins with X-QV-ID, so comparing prefixes alone would hit the wrong line.
  EXPECT_EQ(HeaderValue(lines, u"X-QV-IDX"), u"other");
  EXPECT_EQ(HeaderValue(lines, u"Missing"), u"");
  DeleteHeader(lines, u"X-QV-ID");
  EXPECT_EQ(HeaderValue(lines, u"X-QV-ID"), u"");
  EXPECT_EQ(HeaderValue(lines, u"X-QV-IDX"), u"other");
  EXPECT_EQ(HeaderValue({u"X-QV-Content-Length :   42  "}, u"X-QV-Content-Length"), u"42");
}

}  // namespace
}  // namespace qv::transport
