#pragma once
// Late-bound calls on the folders, factories, filters and lists the
// subject nodes reach only by their dispatch faces. A member that raised
// an exception answers with its own failure, not DISP_E_EXCEPTION.
#include <functional>
#include <span>
#include <string_view>

#include "client/core/text/cbstr.h"
#include "client/idl/zeph.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/hresult.h"
#include "platform/com/com_ptr.h"

namespace qv::subject_nodes {

// A VARIANT that clears itself.
class Value {
 public:
  Value() { VariantInit(&value_); }
  explicit Value(const CBstr& text);
  explicit Value(LONG number);
  Value(const Value&) = delete;
  Value& operator=(const Value&) = delete;
  ~Value() { VariantClear(&value_); }
  VARIANT* operator&() { return &value_; }  // NOLINT: out slot of a call
  const VARIANT& get() const { return value_; }

 private:
  VARIANT value_;
};

// A member (property or method) read into a value.
HRESULT Get(IDispatch* object, std::u16string_view member, std::span<const VARIANT> args, VARIANT* result);
// The object a member answers; E_NOINTERFACE when it answers none.
HRESULT GetObject(IDispatch* object, std::u16string_view member, std::span<const VARIANT> args,
                  CComPtr<IDispatch>& result);
HRESULT GetText(IDispatch* object, std::u16string_view member, std::span<const VARIANT> args, CBstr& text);
HRESULT GetLong(IDispatch* object, std::u16string_view member, std::span<const VARIANT> args, LONG& number);
HRESULT Put(IDispatch* object, std::u16string_view member, std::span<const VARIANT> index, const VARIANT& value);
HRESULT Call(IDispatch* object, std::u16string_view member, std::span<const VARIANT> args = {});

// A new list of the nodes wrap makes of a collection's items (Count, then
// Item from 1), in order: the subject tree and the test-set folder tree
// hand out their child lists alike. Items that are no objects, or that
// wrap refuses (no folder of the tree's kind), are left out; a failing
// read of the collection fails the whole list.
HRESULT WrapEachItem(IDispatch* collection, const std::function<HRESULT(IDispatch*, IDispatch**)>& wrap,
                     IList** nodes);

}  // namespace qv::subject_nodes
