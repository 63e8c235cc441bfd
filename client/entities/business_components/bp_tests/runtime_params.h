#pragma once
// The runtime parameters of a business-process test: the test's own
// parameters (TEST_PARAMS) seen as IRTParam objects, the cache that keeps
// the ones added since Load until Save, the components whose iteration
// values name one ("{name}", any case) and the server's answer to which
// flow parameters use given test parameters.
//
// The cache belongs to the test entity: every face over one entity shares
// it, and it goes with the entity (kept in the entity's own slot). Locks:
// "test part values", a leaf lock, held only to find or keep a test's
// cache, never across a call into a parameter, a list or the server.
#include <memory>

#include "client/core/link/server_link.h"
#include "client/entities/test_plan/tests/test_entity.h"
#include "client/idl/business_process.h"
#include "client/idl/list.h"

namespace bp_tests {

// "{" name "}": the value names a runtime parameter.
bool IsBracedReference(std::u16string_view value);
// The text between the braces of a braced reference.
std::u16string_view StripBraces(std::u16string_view value);

// The stored parameters (the factory's list), each as a new IRTParam.
HRESULT RTParameters(IDispatch* paramFactory, const CRemApiLinkXPtr& link, IList** list);
// A new (virtual) parameter of the factory, kept in the test's cache for
// Save; a test without a cache gets one first, so the parameter is never
// left unsaved.
HRESULT AddRTParam(const std::shared_ptr<CQvBaseBusinessProcess>& test, IDispatch* paramFactory,
                   const CRemApiLinkXPtr& link, IRTParam** made);
// For tests: run by AddRTParam, on its thread, once it has found the
// test's cache and before it adds the new parameter to it; null takes it
// away.
using RTParamAddPause = void (*)();
void SetRTParamAddPause(RTParamAddPause pause);
// Removes the parameter on the server: what the factory's RemoveItem
// answers. E_INVALIDARG for an object that is no runtime parameter.
HRESULT DeleteRTParam(IDispatch* paramFactory, IDispatch* rtParam);

// Whether the test has a cache, and how many parameters it holds (0 without).
bool HasRTParamCache(const std::shared_ptr<CQvBaseBusinessProcess>& test);
LONG CachedRTParamCount(const std::shared_ptr<CQvBaseBusinessProcess>& test);
// Makes the test's empty cache; nothing when it has one.
HRESULT LoadRTParams(const std::shared_ptr<CQvBaseBusinessProcess>& test, IDispatch* paramFactory,
                     const CRemApiLinkXPtr& link);
// Stores the cached parameters: one whose name (any case) a stored
// parameter has gives that parameter its description, default value and
// order (every cached one of that name, in cache order); the others are
// created. Then the cache holds only what the requests did not take (a
// parameter added, or changed, on another thread meanwhile); the cache
// itself stays the test's, so an add that found it is never lost. The
// first failure ends it; what was not merged stays cached.
HRESULT SaveRTParams(const std::shared_ptr<CQvBaseBusinessProcess>& test, IDispatch* paramFactory,
                     const CRemApiLinkXPtr& link);

// The components of the flow (in flow order, each once) with an iteration
// value naming the runtime parameter.
HRESULT RTParamOccurrences(CQvBaseBusinessProcess& test, const CRemApiLinkXPtr& link, IDispatch* rtParam,
                           IList** list);
// For each id of the list, in order, the server's text of what uses that
// test parameter ("" when it named none).
HRESULT IterParamsUsingTestParameters(CQvBaseBusinessProcess& test, const CRemApiLinkXPtr& link, IList* ids,
                                      IList** list);

}  // namespace bp_tests
