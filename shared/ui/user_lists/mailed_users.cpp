/*
 * Converts between the comma text kept in the connection's common settings and a list of name and
 * address pairs. Reading and writing both open the settings category first, then handle the whole
 * list as a single value. Standard exceptions end in the catch blocks here, so a caller sees a
 * failed read only as a short or unchanged list.
 */
#include "shared/ui/user_lists/mailed_users.h"

#include <exception>

#include "shared/text/comma_text.h"
#include "shared/ui/user_lists/late_reads.h"

namespace qv::ui {
namespace {

// Control characters such as tabs and line ends compare below the blank, so they are cut off too.
std::u16string Trim(std::u16string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && text[begin] <= u' ') ++begin;
  while (end > begin && text[end - 1] <= u' ') --end;
  return std::u16string(text.substr(begin, end - begin));
}

CComPtr<IDispatch> OpenCategory(IDispatch* connection) {
  if (!connection) throw EUserListError("No connection");
  auto settings = ReadObject(connection, u"CommonSettings");
  CallWithText(settings.get(), u"Open", kMailedUsersSetting);
  return settings;
}

}  // namespace

TMailedUser TMailedUser::FromEntry(std::u16string_view entry) {
  const std::size_t mark = entry.find(u"??");
  // An entry without the mark is kept as a name with an empty address.
  if (mark == std::u16string_view::npos) return {Trim(entry), {}};
  return {Trim(entry.substr(0, mark)), Trim(entry.substr(mark + 2))};
}

void ReadMailedUsers(TMailUsersList& list, IDispatch* connection) {
  try {
    const auto settings = OpenCategory(connection);
    for (const std::u16string& entry :
         qv::shared::SplitCommaText(ReadIndexedText(settings.get(), u"Value", kMailedUsersSetting))) {
      list.push_back(TMailedUser::FromEntry(entry));
    }
  } catch (const std::exception&) {
    // What was read stays; a project without the setting has no recipients.
  }
}

void WriteMailedUsers(const TMailUsersList& list, IDispatch* connection) {
  if (list.empty()) return;
  try {
    const auto settings = OpenCategory(connection);
    std::vector<std::u16string> entries;
    entries.reserve(list.size());
    for (const TMailedUser& user : list) entries.push_back(user.Entry());
    PutIndexedText(settings.get(), u"Value", kMailedUsersSetting, qv::shared::JoinCommaText(entries));
  } catch (const std::exception&) {
    // Remembering recipients is a convenience; a failure must not stop the
    // mail being sent.
  }
}

}  // namespace qv::ui
