#pragma once
// The domain and project lists of the session exports. Each list built
// becomes the process's CurrentList, which the ...FromList exports walk by
// 0-based position (the object model counts from 1).
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/automation/dispatch.h"

namespace qv::flatapi {

// CurrentList := DomainsList; its count.
long ListDomains(IDispatch* connection);
// CurrentList := every project of every domain, in order: bare names when
// the only domain is "DEFAULT" (any case), else "domain.project".
long ListAllProjects(IDispatch* connection);
// CurrentList := ProjectsListEx of the domain; its count.
long ListProjectsOf(IDispatch* connection, std::string_view domain);
// CurrentList := ProjectsList (servers below 750); its count.
long ListProjects(IDispatch* connection);

// The CurrentList's element at a 0-based position; nothing when there is
// no list or the position is outside it.
bool CurrentListItem(std::int32_t position, std::string& item);

// One record per project of the list, in order, each with the single
// attribute "dbname".
std::string ProjectRecords(IDispatch* list);

}  // namespace qv::flatapi
