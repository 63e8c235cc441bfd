/*
 * Fetches lists of domains or projects from the connection and makes one of them the process's
 * current list, which CurrentListItem then reads by position. The List functions replace that list
 * and return its length, so one of them has to run before an item can be read. ProjectRecords
 * stands apart: it turns a list it is given into record text.
 */
#include "flatapi/session/project_lists.h"

#include <vector>

#include "flatapi/late_binding/late_call.h"
#include "flatapi/state/process_state.h"
#include "platform/text/case.h"
#include "shared/frec/file_rec.h"

namespace qv::flatapi {
namespace {

long CountOf(IDispatch* list) { return GetProperty(list, u"Count").AsInt(); }

std::vector<std::string> Names(IDispatch* list) {
  std::vector<std::string> names;
  const long count = CountOf(list);
  // Items of the object model's lists count from 1, so the loop ends at count itself.
  for (long i = 1; i <= count; ++i) names.push_back(GetProperty(list, u"Item", {Variant::Int(i)}).AsText());
  return names;
}

long MakeCurrent(const Variant& list) {
  ProcessState::Instance().SetCurrentList(list.AsObject());
  return CountOf(list.AsObject());
}

}  // namespace

long ListDomains(IDispatch* connection) { return MakeCurrent(GetObjectProperty(connection, u"DomainsList")); }

long ListAllProjects(IDispatch* connection) {
  // Copied into strings before a domain list is emptied below, so the removal cannot touch the
  // names still to be walked.
  const std::vector<std::string> domains = Names(GetObjectProperty(connection, u"DomainsList").AsObject());
  // With "DEFAULT" in any letter case as the sole domain, project Demo is listed as "Demo";
  // otherwise the domain goes in front, as in "SALES.Demo".
  const bool bare = domains.size() == 1 && qv::text::EqualsNoCase(domains.front(), std::string_view("DEFAULT"));
  // A list object of the object model's own, emptied, carries the names.
  const Variant list = GetObjectProperty(connection, u"DomainsList");
  // Removed from the end, so the positions still to come do not shift: three items go as 3, 2, 1.
  for (long i = CountOf(list.AsObject()); i >= 1; --i) CallMethod(list.AsObject(), u"Remove", {Variant::Int(i)});
  // Current before it is filled: if a later call raises, the current list holds the names added up
  // to then.
  ProcessState::Instance().SetCurrentList(list.AsObject());
  for (const std::string& domain : domains) {
    const Variant projects = GetObjectProperty(connection, u"ProjectsListEx", {Variant::Text(domain)});
    for (const std::string& project : Names(projects.AsObject()))
      CallMethod(list.AsObject(), u"Add", {Variant::Text(bare ? project : domain + "." + project)});
  }
  return CountOf(list.AsObject());
}

long ListProjectsOf(IDispatch* connection, std::string_view domain) {
  return MakeCurrent(GetObjectProperty(connection, u"ProjectsListEx", {Variant::Text(domain)}));
}

long ListProjects(IDispatch* connection) { return MakeCurrent(GetObjectProperty(connection, u"ProjectsList")); }

// The caller counts from 0 and the list from 1, so position 0 reads item 1 and the last valid
// position is the count less one. When it returns false, item is left untouched.
bool CurrentListItem(std::int32_t position, std::string& item) {
  const CComPtr<IDispatch> list = ProcessState::Instance().CurrentList();
  if (!list || position < 0 || position >= CountOf(list.get())) return false;
  item = GetProperty(list.get(), u"Item", {Variant::Int(position + 1)}).AsText();
  return true;
}

std::string ProjectRecords(IDispatch* list) {
  qv::shared::TQvFileRec writer(true);
  writer.OpenString("");
  for (const std::string& name : Names(list)) {
    // Each name becomes a record of its own, so the attributes are cleared before the next is
    // added.
    writer.ClearAttrs();
    writer.AddAttr("DBName", name);
    writer.WriteRecord();
  }
  return writer.GetString();
}

}  // namespace qv::flatapi
