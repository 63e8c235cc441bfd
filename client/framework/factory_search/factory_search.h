#pragma once
// A factory's text search: the body behind ISearchableFactory::Search of
// every searchable factory class, which forwards here with the limit of
// its class (search_limits.h). The server runs the search ("TextSearch");
// the factory reads the answer as a list answer, so the matches' fields
// land in the project's data cache and opening them asks nothing more,
// and hands the matches back, in the answer's order, as one of its own
// lists whose filter text is the query. A search never uses the list
// cache.
//
// Query: at most kMaxSearchQuery characters (UTF-16 units, up to its first
// NUL; a null query is empty). A longer one is refused with 0x80040057
// and "Cannot search for strings longer than 255 characters" before
// anything is sent: the server's own limit, so cutting the query would
// search for something the caller did not ask for.
//
// Options may be null; an object that is no search options is
// E_INVALIDARG, and options whose text cannot be read give that failure;
// nothing is sent either way. A server or link failure is the factory's
// error; the list reader's and the list's failures come back unchanged.
// List is null on every failure.
//
// Takes no lock of its own around the server call; the factory's field
// list, its answer reader and its list making take the factory's.
#include <cstddef>

#include "client/framework/factory/base_factory.h"
#include "platform/automation/bstr.h"
#include "platform/automation/dispatch.h"

inline constexpr std::size_t kMaxSearchQuery = 255;

HRESULT FactorySearch(CBaseFactory& factory, BSTR Query, IDispatch* pSearchOptions, LONG limit, IList** pList);
