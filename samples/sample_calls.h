#pragma once
// What every step of the sample session calls: texts as BSTRs, a step's
// line with whether it worked, and members called by name through
// IDispatch (late binding, as a script calls them).
#include <string>
#include <vector>

#include "client/idl/comparisons.h"
#include "client/idl/connection.h"
#include "client/idl/excel_reports.h"
#include "client/idl/results.h"
#include "client/idl/tree_node.h"
#include "platform/automation/bstr.h"
#include "platform/automation/oledate.h"
#include "platform/automation/safearray.h"
#include "platform/automation/variant.h"
#include "platform/com/activation.h"
#include "platform/com/com_ptr.h"
#include "platform/errors/errorinfo.h"
#include "platform/text/utf.h"

namespace sample {

// A BSTR argument that frees itself.
class Text {
 public:
  explicit Text(const std::string& utf8) : bstr_(qv::AllocBstr(qv::text::Utf8ToUtf16(utf8))) {}
  Text() = default;
  ~Text() { SysFreeString(bstr_); }
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  operator BSTR() const { return bstr_; }
  BSTR* Out() { return &bstr_; }  // for out-parameters
  std::string Utf8() const { return qv::text::Utf16ToUtf8(qv::BstrView(bstr_)); }

 private:
  BSTR bstr_ = nullptr;
};

// The text of the error a failed call left on this thread.
std::string ErrorText(HRESULT hr);

// Prints the step and whether it worked; true when it did.
bool Step(const char* what, HRESULT hr);

// The step that failed last on this thread with its error ("" when none
// did since ForgetLastFailure), so that the runner can say why an area
// stopped.
const std::string& LastFailure();
void ForgetLastFailure();

// The texts of a name list, one per line.
void PrintNames(IList* list);

// A text property of the connection, after its name.
void PrintText(const char* name, HRESULT (IQvConnection::*getter)(BSTR*), IQvConnection* connection);

// Calls a member by name through IDispatch: a property get or put, or a
// method. `args` in the member's order. The result, when asked for, is
// the caller's to clear.
HRESULT Invoke(IDispatch* object, const char16_t* name, WORD flags, std::vector<VARIANT> args, VARIANT* result);

// Arguments; the text and the array are the callee's to clear.
VARIANT TextArg(const char16_t* text);
VARIANT NumberArg(LONG number);
VARIANT BoolArg(bool value);
VARIANT NullArg();
// The parts in a SAFEARRAY of VARIANTs, as a member takes an item's data;
// the parts are cleared.
VARIANT ArrayArg(std::vector<VARIANT> parts);

// The text a VARIANT holds; empty when it holds none.
std::string TextOf(const VARIANT& value);

// An object a member answers; null when it answered none. The VARIANT is
// left empty either way.
CComPtr<IDispatch> ObjectOf(HRESULT hr, VARIANT& value);

// Calls a member that answers an object and prints the step: the member's
// own error when it failed, E_FAIL when it answered no object. The object,
// or null.
CComPtr<IDispatch> ObjectStep(const char* what, IDispatch* object, const char16_t* member,
                              WORD flags = DISPATCH_PROPERTYGET, std::vector<VARIANT> args = {});

// The Count of a list object, into `count` (0 when it has none).
HRESULT CountOf(IDispatch* list, long& count);

// The names of the items of a list a factory gives, each after a label.
bool PrintItemNames(IDispatch* factory, const char* what, const char16_t* nameMember, const char* label,
                    const char16_t* filterText = u"");

}  // namespace sample
