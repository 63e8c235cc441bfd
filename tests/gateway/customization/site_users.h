#pragma once
// The site's users as the gateway keeps them, and its answers to the users
// collection's site calls: GetDomainUsers (the domain's users, SHORT or
// not), AddSiteUser (a new site user; a name the site has is refused),
// UserExistsInSite, GetUsersIdsInSite (NAMELIKE, the project's users left
// out on request) and GetUsersPropertiesInSite (the FIELDS of the USER_IDs
// asked for, one record per user). Requests are kept for tests to read.
#include <mutex>
#include <string>
#include <vector>

#include "tests/gateway/lib/gateway.h"

namespace qv::gateway {

struct SiteUser {
  long id = 0;
  std::u16string name;
  std::u16string fullName;
  std::u16string email;
  // A user of the served project.
  bool inProject = false;
};

// An answer: its text, or a product error code (not 0) with its text.
struct SiteAnswer {
  long long error = 0;
  std::u16string text;
};

class SiteUsers {
 public:
  explicit SiteUsers(std::vector<SiteUser> users) : users_(std::move(users)) {}
  // Installs the handlers of the five functions.
  void Serve(Gateway& gateway);
  // The answer to one call, in process as through the gateway.
  SiteAnswer Answer(const std::u16string& function, const std::u16string& request);

  std::vector<SiteUser> Users() const;
  // (function, request text) of every call, in order.
  std::vector<std::pair<std::u16string, std::u16string>> Requests() const;

 private:
  mutable std::mutex lock_;
  std::vector<SiteUser> users_;
  std::vector<std::pair<std::u16string, std::u16string>> requests_;
};

}  // namespace qv::gateway
