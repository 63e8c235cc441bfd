/*
 * Turns an HRESULT into English text by looking it up in a fixed table, and falls back to a text
 * with the code in hexadecimal. HResultMessage compares the whole code with one entry after
 * another, so the table needs no sorting, and a code that stood in it twice would get the text of
 * its first entry. The table is constant, so threads can call the function without locking.
 */
#include <cstdio>

#include "platform/errors/com_error.h"

namespace qv {

namespace {

// The text points to a string literal, which lives as long as the program, so an entry owns
// nothing.
struct KnownResult {
  HRESULT hr;
  const char16_t* text;
};

// Interface-defined codes (FACILITY_ITF) mean different things on different
// interfaces; only those that every caller reads the same way are listed.
constexpr KnownResult kKnownResults[] = {
    {S_OK, u"Success"},
    {S_FALSE, u"Success, with a negative answer"},
    {E_UNEXPECTED, u"Unexpected failure"},
    {E_NOTIMPL, u"Not implemented"},
    {E_OUTOFMEMORY, u"Out of memory"},
    {E_INVALIDARG, u"Invalid argument"},
    {E_NOINTERFACE, u"Interface not supported"},
    {E_POINTER, u"Invalid pointer"},
    {E_HANDLE, u"Invalid handle"},
    {E_ABORT, u"Operation aborted"},
    {E_FAIL, u"Unspecified failure"},
    {E_ACCESSDENIED, u"Access denied"},
    {E_PENDING, u"The data is not yet available"},
    {CO_E_NOTINITIALIZED, u"The object runtime has not been initialized"},
    {CO_E_CLASSSTRING, u"Invalid class string"},
    {CO_E_DLLNOTFOUND, u"The server library of the class was not found"},
    {CO_E_ERRORINDLL, u"The server library of the class is invalid"},
    {CO_E_SERVER_EXEC_FAILURE, u"The server could not be started"},
    {RPC_E_CHANGED_MODE, u"The thread's concurrency mode cannot be changed"},
    {CLASS_E_NOAGGREGATION, u"The class does not support aggregation"},
    {CLASS_E_CLASSNOTAVAILABLE, u"The class factory does not provide this class"},
    {CLASS_E_NOTLICENSED, u"The class is not licensed"},
    {REGDB_E_READREGDB, u"Could not read the registry key"},
    {REGDB_E_WRITEREGDB, u"Could not write the registry key"},
    {REGDB_E_KEYMISSING, u"The registry key was not found"},
    {REGDB_E_INVALIDVALUE, u"Invalid registry value"},
    {REGDB_E_CLASSNOTREG, u"Class not registered"},
    {REGDB_E_IIDNOTREG, u"Interface not registered"},
    {DISP_E_UNKNOWNINTERFACE, u"Unknown interface"},
    {DISP_E_MEMBERNOTFOUND, u"Member not found"},
    {DISP_E_PARAMNOTFOUND, u"Parameter not found"},
    {DISP_E_TYPEMISMATCH, u"Type mismatch"},
    {DISP_E_UNKNOWNNAME, u"Unknown name"},
    {DISP_E_NONAMEDARGS, u"Named arguments are not supported"},
    {DISP_E_BADVARTYPE, u"Invalid value type"},
    {DISP_E_EXCEPTION, u"Exception occurred"},
    {DISP_E_OVERFLOW, u"Value out of range"},
    {DISP_E_BADINDEX, u"Invalid index"},
    {DISP_E_UNKNOWNLCID, u"Unknown locale"},
    {DISP_E_ARRAYISLOCKED, u"The array is locked"},
    {DISP_E_BADPARAMCOUNT, u"Wrong number of parameters"},
    {DISP_E_PARAMNOTOPTIONAL, u"Parameter not optional"},
    {DISP_E_BADCALLEE, u"Invalid callee"},
    {DISP_E_NOTACOLLECTION, u"Not a collection"},
    {DISP_E_DIVBYZERO, u"Division by zero"},
    {TYPE_E_ELEMENTNOTFOUND, u"Element not found"},
    {TYPE_E_LIBNOTREGISTERED, u"Type library not registered"},
};

}  // namespace

std::u16string HResultMessage(HRESULT hr) {
  for (const KnownResult& known : kKnownResults) {
    // Success codes are looked up too: S_FALSE gives its own text, not the fallback. The return
    // copies the literal into a new string.
    if (known.hr == hr) return known.text;
  }
  // The fallback needs 25 bytes: 16 for "Unknown error 0x", 8 digits and the terminator.
  char text[32];
  // HRESULT is signed and %X takes an unsigned, hence the cast. The digits are padded with zeros,
  // so a code of 2 gives "Unknown error 0x00000002".
  std::snprintf(text, sizeof text, "Unknown error 0x%08X", static_cast<unsigned>(hr));
  // Widening char by char is correct only because the text is pure ASCII.
  return std::u16string(text, text + std::char_traits<char>::length(text));
}

}  // namespace qv
