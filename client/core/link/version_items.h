#pragma once
// The client's version in the records of requests that tell the server
// which client calls (login, session start).
#include <functional>

#include "client/core/records/frec.h"
#include "platform/automation/hresult.h"
#include "platform/automation/types.h"

// The owner connection's extended product version: major, minor, sub,
// build; a failure is that call's HRESULT.
using ProductVersionQuery = std::function<HRESULT(LONG* major, LONG* minor, LONG* sub, LONG* build)>;

// Asks the query; on success adds "ZEPH_VERSION" = "<major>.<minor><sub>"
// (the sub number follows the minor without a separator) and
// "ZEPH_BUILD_NUMBER" = the build number to the record and gives the four
// numbers (each out pointer may be null). A failure is returned unchanged
// and nothing is added.
HRESULT AppendVersionItems(CFrec& record, const ProductVersionQuery& query, LONG* major, LONG* minor, LONG* sub,
                           LONG* build);
