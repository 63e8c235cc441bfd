#pragma once
// The few late-bound reads the user lists make of the object model: by
// member name, failures raised as EUserListError with the object's own
// description.
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/dispatch.h"
#include "platform/com/com_ptr.h"
#include "shared/text/exception.h"

namespace qv::ui {

class EUserListError : public qv::shared::Exception {
 public:
  using qv::shared::Exception::Exception;
};

// A text property; an empty or null value gives an empty text.
std::u16string ReadText(IDispatch* object, std::u16string_view name);
// An object property, or the object a method answers with `method` set.
CComPtr<IDispatch> ReadObject(IDispatch* object, std::u16string_view name, bool method = false);
// The objects of a list (Count, then Item from 1 to Count).
std::vector<CComPtr<IDispatch>> ListObjects(IDispatch* list);
// Calls a method with one text argument.
void CallWithText(IDispatch* object, std::u16string_view name, std::u16string_view text);
// Writes a text property of one text index.
void PutIndexedText(IDispatch* object, std::u16string_view name, std::u16string_view index,
                    std::u16string_view value);
// Reads a text property of one text index; empty for null.
std::u16string ReadIndexedText(IDispatch* object, std::u16string_view name, std::u16string_view index);

}  // namespace qv::ui
