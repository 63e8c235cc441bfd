#pragma once
// The order in which the set-up lists questions and a question lists its
// answers: the items are taken in ascending ID and each goes before the
// first item already placed that it precedes, else last.
#include <cstddef>
#include <functional>
#include <vector>

#include "platform/automation/dispatch.h"
#include "platform/automation/hresult.h"
#include "platform/automation/types.h"

struct IList;

namespace qv::customization::rbt {

// The positions of `keys` (given in ascending ID) in list order;
// goesBefore(own, placed) says whether an item goes before a placed one.
std::vector<std::size_t> InsertionOrder(const std::vector<LONG>& keys,
                                        const std::function<bool(LONG own, LONG placed)>& goesBefore);
// A new value list of the objects, in order.
HRESULT MakeObjectList(const std::vector<IDispatch*>& objects, IList** list);

}  // namespace qv::customization::rbt
