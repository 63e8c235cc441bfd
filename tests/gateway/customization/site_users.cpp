/*
 * Calls about the site's users are answered from a list in memory, which AddSiteUser extends.
 * Serve passes each gateway call to Answer and turns a nonzero error into a gateway error; direct
 * callers get the plain product code. Answer logs the request before acting on it, so refused
 * calls are in the log too. The users and the log share one mutex, and the getters return copies
 * taken under it.
 */
#include "tests/gateway/customization/site_users.h"

#include <string>

#include "client/core/records/frec.h"
#include "platform/text/case.h"

namespace qv::gateway {
namespace {

constexpr long long kUserExists = 1321;

std::u16string Decimal(long value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

// Ignores case. An empty part matches every text, so an empty NAMELIKE filters nobody out; a part
// longer than the text never matches.
bool Contains(std::u16string_view text, std::u16string_view part) {
  if (part.empty()) return true;
  for (std::size_t i = 0; i + part.size() <= text.size(); ++i) {
    if (qv::text::CompareNoCase(text.substr(i, part.size()), part) == 0) return true;
  }
  return false;
}

// The items of a comma-separated list.
std::vector<std::u16string> Split(std::u16string_view text) {
  // Empty items between commas are kept, but a trailing comma adds none: "a,,b" gives "a", "" and
  // "b", while "a," gives just "a". Empty text gives no items.
  std::vector<std::u16string> items;
  while (!text.empty()) {
    const std::size_t comma = text.find(u',');
    items.emplace_back(text.substr(0, comma));
    text = comma == std::u16string_view::npos ? std::u16string_view() : text.substr(comma + 1);
  }
  return items;
}

}  // namespace

void SiteUsers::Serve(Gateway& gateway) {
  for (const char16_t* function : {u"GetDomainUsers", u"AddSiteUser", u"UserExistsInSite", u"GetUsersIdsInSite",
                                   u"GetUsersPropertiesInSite"}) {
    gateway.Handle(function, [this, function](const GatewayRequest& request) -> Reply {
      const SiteAnswer answer = Answer(function, request.call ? request.call->TextInput(0) : std::u16string());
      if (answer.error != 0) {
        // The product code is added to 0x80040000 and narrowed to int, so the widened result is
        // negative like a failed HRESULT: 1321 gives 0x80040529, sent as -2147220183.
        return gateway::Answer::Error(static_cast<long long>(static_cast<int>(0x80040000u + answer.error)),
                                      answer.text);
      }
      return gateway::Answer().Text(answer.text);
    });
  }
}

std::vector<SiteUser> SiteUsers::Users() const {
  const std::lock_guard guard(lock_);
  return users_;
}

std::vector<std::pair<std::u16string, std::u16string>> SiteUsers::Requests() const {
  const std::lock_guard guard(lock_);
  return requests_;
}

SiteAnswer SiteUsers::Answer(const std::u16string& function, const std::u16string& text) {
  const std::lock_guard guard(lock_);
  requests_.emplace_back(function, text);
  CFrec request{CBstr(text)};
  request.ReadRecord();
  CFrec answer;
  if (function == u"GetDomainUsers") {
    for (const SiteUser& user : users_) {
      answer.Add(u"USER_NAME", user.name);
      if (request.Get(u"SHORT").Str() != u"Y") answer.Add(u"FULL_NAME", user.fullName);
      answer.EndRecord();
    }
    return {0, answer.GetText().Str()};
  }
  if (function == u"AddSiteUser") {
    const std::u16string name = request.Get(u"username").Str();
    for (const SiteUser& user : users_) {
      // Names differing only in case count as the same user, so "BOB" is refused when "bob"
      // exists.
      if (qv::text::CompareNoCase(user.name, name) == 0) {
        return {kUserExists, u"User with the specified name already exists."};
      }
    }
    // One more than the last user's id, not the highest: the list has to end with its highest id
    // for new ids to stay unique. After ids 3 and 7 comes 8.
    const long id = users_.empty() ? 1 : users_.back().id + 1;
    // The new user is outside the project, so GetUsersIdsInSite lists it even when project users
    // are excluded.
    users_.push_back({id, name, request.Get(u"fullname").Str(), request.Get(u"Email").Str(), false});
    return {0, u""};
  }
  if (function == u"UserExistsInSite") {
    bool exists = false;
    for (const SiteUser& user : users_) exists = exists || qv::text::CompareNoCase(user.name, request.Get(u"USER_NAME").View()) == 0;
    answer.Add(u"ASSERT_USER_EXIST", exists ? u"Y" : u"N");
    return {0, answer.WriteText().Str()};
  }
  if (function == u"GetUsersIdsInSite") {
    const bool exclude = request.Get(u"IS_EXCLUDE_USERS_IN_CURRENT_PPROJECT").Str() == u"Y";
    std::u16string ids;
    for (const SiteUser& user : users_) {
      if ((exclude && user.inProject) || !Contains(user.name, request.Get(u"NAMELIKE").View())) continue;
      if (!ids.empty()) ids += u',';
      ids += Decimal(user.id);
    }
    answer.Add(u"USER_ID", ids);
    return {0, answer.WriteText().Str()};
  }
  // GetUsersPropertiesInSite
  const std::vector<std::u16string> fields = Split(request.Get(u"FIELDS").View());
  // Records follow the order of the ids asked for. An id nobody has gives no record, and an id
  // asked for twice gives two.
  for (const std::u16string& id : Split(request.Get(u"USER_ID").View())) {
    for (const SiteUser& user : users_) {
      // Compared as text, so "07" does not find user 7.
      if (Decimal(user.id) != id) continue;
      answer.Add(u"USER_ID", id);
      for (const std::u16string& field : fields) {
        // USER_ID leads each record whether asked for or not; a field name other than these three
        // is skipped.
        if (field == u"USER_NAME") answer.Add(field, user.name);
        if (field == u"FULL_NAME") answer.Add(field, user.fullName);
        if (field == u"EMAIL") answer.Add(field, user.email);
      }
      answer.EndRecord();
    }
  }
  return {0, answer.GetText().Str()};
}

}  // namespace qv::gateway
