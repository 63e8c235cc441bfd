#pragma once
// The "Groups" and "Users" sections of a test project, as data: the rows a
// test declares become the section texts under the sections' header
// convention.
#include <string>
#include <utility>
#include <vector>

#include "tests/gateway/customization/customization_server.h"

namespace qv::gateway {

struct FixtureGroup {
  FixtureGroup(std::u16string id, std::u16string name, std::u16string isSystem = u"N", std::u16string hideFilter = u"",
               std::u16string isTemplate = u"N")
      : id(std::move(id)),
        name(std::move(name)),
        isSystem(std::move(isSystem)),
        hideFilter(std::move(hideFilter)),
        isTemplate(std::move(isTemplate)) {}
  std::u16string id;
  std::u16string name;
  std::u16string isSystem;
  std::u16string hideFilter;
  std::u16string isTemplate;
};

struct FixtureUser {
  FixtureUser(std::u16string name, std::u16string groups, std::u16string fullName = u"", std::u16string email = u"",
              std::u16string isActive = u"Y", std::u16string expirationDate = u"")
      : name(std::move(name)),
        groups(std::move(groups)),
        fullName(std::move(fullName)),
        email(std::move(email)),
        isActive(std::move(isActive)),
        expirationDate(std::move(expirationDate)) {}
  std::u16string name;
  // The group mask (group n is the bit 8 >> n % 4 of digit n / 4).
  std::u16string groups;
  std::u16string fullName;
  std::u16string email;
  std::u16string isActive;
  std::u16string expirationDate;
};

std::u16string GroupsData(const std::vector<FixtureGroup>& groups);
std::u16string UsersData(const std::vector<FixtureUser>& users);

// A small project: the five predefined groups 0 to 4 ("QvAdmin" first),
// three of the project's own and a template group; "alice" in QvAdmin and
// Viewer, "bob" in Developer and Testers, "carol" inactive in Viewer.
const std::vector<FixtureGroup>& ProjectGroups();
const std::vector<FixtureUser>& ProjectUsers();

// Sets both sections under the given digests.
void SetUsersAndGroups(CustomizationServer& server, const std::vector<FixtureGroup>& groups,
                       const std::vector<FixtureUser>& users, const std::u16string& groupsDigest = u"g1",
                       const std::u16string& usersDigest = u"u1");

}  // namespace qv::gateway
