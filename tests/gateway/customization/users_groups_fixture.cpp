/*
 * Writes the rows of groups and users that a test declares as two section texts and stores them on
 * a customization server. GroupsData and UsersData copy each field unchanged under its column
 * name, flags and group masks included, so a test can also send unusual values. ProjectGroups and
 * ProjectUsers supply one shared, read-only small project whose user masks refer to its group ids.
 */
#include "tests/gateway/customization/users_groups_fixture.h"

#include "client/entities/customization/section_data.h"

namespace qv::gateway {

using qv::customization::HeaderConvention;
using qv::customization::SectionRow;
using qv::customization::WriteSectionData;

std::u16string GroupsData(const std::vector<FixtureGroup>& groups) {
  std::vector<SectionRow> rows;
  for (const FixtureGroup& g : groups) {
    rows.push_back({{u"GR_GROUP_ID", g.id},
                    {u"GR_GROUP_NAME", g.name},
                    {u"GR_IS_SYSTEM", g.isSystem},
                    {u"GR_PREDEF_FILTER", g.hideFilter},
                    {u"IS_TEMPLATE", g.isTemplate}});
  }
  return WriteSectionData({u"GR_GROUP_ID", u"GR_GROUP_NAME", u"GR_IS_SYSTEM", u"GR_PREDEF_FILTER", u"IS_TEMPLATE"},
                          rows, HeaderConvention::kNamed)
      .Str();
}

std::u16string UsersData(const std::vector<FixtureUser>& users) {
  std::vector<SectionRow> rows;
  for (const FixtureUser& u : users) {
    rows.push_back({{u"US_USERNAME", u.name},
                    {u"US_GROUP", u.groups},
                    {u"US_FULLNAME", u.fullName},
                    {u"US_MAIL_ADDRESS", u.email},
                    {u"US_IS_ACTIVE", u.isActive},
                    {u"US_EXPIRATION_DATE", u.expirationDate}});
  }
  return WriteSectionData({u"US_USERNAME", u"US_GROUP", u"US_FULLNAME", u"US_MAIL_ADDRESS", u"US_IS_ACTIVE",
                           u"US_EXPIRATION_DATE"},
                          rows, HeaderConvention::kNamed)
      .Str();
}

// "Reviewers" and "Designers" rely on the constructor's defaults: not a system group, no filter,
// no template. The ids have gaps, and the masks in ProjectUsers count by id, not by position in
// this list.
const std::vector<FixtureGroup>& ProjectGroups() {
  static const std::vector<FixtureGroup> groups = {
      {u"0", u"QvAdmin", u"Y"},
      {u"1", u"Viewer", u"Y"},
      {u"2", u"Developer", u"Y"},
      {u"3", u"QATester", u"Y"},
      {u"4", u"Project Manager", u"Y"},
      {u"10", u"Testers", u"N", u"{\r\nBUG:\"[BG_STATUS] = Open\"\r\n}\r\n"},
      {u"11", u"Reviewers"},
      {u"12", u"Designers"},
      {u"20", u"Template Group", u"N", u"", u"Y"},
  };
  return groups;
}

// The masks read from the left, four groups to a hex digit. "C" is 8 + 4 in digit 0, so groups 0
// and 1. "202" has a 2 in digit 0 for group 2 and a 2 in digit 2 for group 2 * 4 + 2 = 10. "4" is
// group 1. Renumbering a group means recomputing these.
const std::vector<FixtureUser>& ProjectUsers() {
  static const std::vector<FixtureUser> users = {
      {u"alice", u"C", u"Alice Archer", u"alice@example.test"},
      {u"bob", u"202", u"Bob Baker", u"bob@example.test"},
      {u"carol", u"4", u"Carol Cole", u"", u"N", u"2027-01-31"},
  };
  return users;
}

void SetUsersAndGroups(CustomizationServer& server, const std::vector<FixtureGroup>& groups,
                       const std::vector<FixtureUser>& users, const std::u16string& groupsDigest,
                       const std::u16string& usersDigest) {
  // The digest is stored as the caller gives it and does not follow from the rows, so changed rows
  // need a different digest passed in if the change is to show there.
  server.SetSection(u"Groups", groupsDigest, GroupsData(groups));
  server.SetSection(u"Users", usersDigest, UsersData(users));
}

}  // namespace qv::gateway
