#pragma once
// The one list cursor of the process (CurrentList): the Create...List
// exports of every family open it from the host's own SQL, the ...ListMove
// exports move it and read the current record's columns. Creating any list
// replaces the list of every family, and the domain, project and tree
// lists.
//
// The SQL is the host's, run "as is": the server decides what it may
// read. Nothing here filters it.
#include <string>
#include <string_view>

#include "flatapi/late_binding/variant_value.h"

namespace qv::flatapi {

// The statement run through the connection's Command; its record set
// becomes CurrentList, positioned on its first record. Answers the number
// of records.
long OpenSqlList(IDispatch* connection, std::string_view sql);

// 1 Next, 2 Prev, 3 First, 4 Last; any other value stays. What the record
// set answers beyond either end is its own.
void MoveCurrentList(long direction);

// A column of the current record; raises when no list is open.
Variant CurrentListValue(std::string_view column);

}  // namespace qv::flatapi
