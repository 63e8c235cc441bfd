/*
 * Packs results into one signed 32-bit number: the top bit is the severity, the facility sits from
 * bit 16 up, and the low 16 bits are the code. The severity bit is also the sign bit, so success
 * is a plain comparison with zero. The constants are fixed values to compare against, and the
 * small functions build or take apart the same layout.
 */
#pragma once
// Result codes. A negative HRESULT is a failure.
#include "platform/automation/types.h"

using HRESULT = std::int32_t;

// Positive values such as S_FALSE count as success, so a test for S_OK is stricter than this one.
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// MAKE_HRESULT(1, 2, 5) gives 0x80020005, which is DISP_E_TYPEMISMATCH. Only code is masked; a
// facility too wide for its field would spill into the bits above.
constexpr HRESULT MAKE_HRESULT(unsigned severity, unsigned facility, unsigned code) {
  return static_cast<HRESULT>((static_cast<std::uint32_t>(severity) << 31) |
                              (static_cast<std::uint32_t>(facility) << 16) |
                              static_cast<std::uint32_t>(code & 0xFFFF));
}
constexpr unsigned HRESULT_CODE(HRESULT hr) { return static_cast<std::uint32_t>(hr) & 0xFFFF; }
// The mask drops the severity and the bits next to it: 0x80020005 shifts to 0x8002 and leaves 2.
constexpr unsigned HRESULT_FACILITY(HRESULT hr) { return (static_cast<std::uint32_t>(hr) >> 16) & 0x1FFF; }
constexpr unsigned HRESULT_SEVERITY(HRESULT hr) { return static_cast<std::uint32_t>(hr) >> 31; }

constexpr unsigned SEVERITY_SUCCESS = 0;
constexpr unsigned SEVERITY_ERROR = 1;
constexpr unsigned FACILITY_NULL = 0;
constexpr unsigned FACILITY_RPC = 1;
constexpr unsigned FACILITY_DISPATCH = 2;
constexpr unsigned FACILITY_STORAGE = 3;
constexpr unsigned FACILITY_ITF = 4;
constexpr unsigned FACILITY_WIN32 = 7;

// A system error number (registry, files, HTTP) as an HRESULT.
constexpr HRESULT HRESULT_FROM_WIN32(std::uint32_t code) {
  // A number with the top bit set is already an HRESULT and passes unchanged, as does 0, which is
  // S_OK. Error 5 becomes 0x80070005, the same value as E_ACCESSDENIED.
  return static_cast<std::int32_t>(code) <= 0
             ? static_cast<HRESULT>(code)
             : static_cast<HRESULT>((code & 0x0000FFFF) | (FACILITY_WIN32 << 16) | 0x80000000u);
}

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;

// The failure values exceed the positive range of int32_t, so the literals go through uint32_t and
// keep their bits.
#define QV_HR(x) static_cast<HRESULT>(static_cast<std::uint32_t>(x))
constexpr HRESULT E_UNEXPECTED = QV_HR(0x8000FFFF);
constexpr HRESULT E_NOTIMPL = QV_HR(0x80004001);
constexpr HRESULT E_OUTOFMEMORY = QV_HR(0x8007000E);
constexpr HRESULT E_INVALIDARG = QV_HR(0x80070057);
constexpr HRESULT E_NOINTERFACE = QV_HR(0x80004002);
constexpr HRESULT E_POINTER = QV_HR(0x80004003);
constexpr HRESULT E_HANDLE = QV_HR(0x80070006);
constexpr HRESULT E_ABORT = QV_HR(0x80004004);
constexpr HRESULT E_FAIL = QV_HR(0x80004005);
constexpr HRESULT E_ACCESSDENIED = QV_HR(0x80070005);
constexpr HRESULT E_PENDING = QV_HR(0x8000000A);

constexpr HRESULT CO_E_NOTINITIALIZED = QV_HR(0x800401F0);
constexpr HRESULT CO_E_CLASSSTRING = QV_HR(0x800401F3);
constexpr HRESULT CO_E_DLLNOTFOUND = QV_HR(0x800401F8);
constexpr HRESULT CO_E_ERRORINDLL = QV_HR(0x800401F9);
constexpr HRESULT CO_E_OBJISREG = QV_HR(0x800401FB);
constexpr HRESULT CO_E_SERVER_EXEC_FAILURE = QV_HR(0x80080005);
// A success code among failures: its top bit is clear.
constexpr HRESULT CO_S_NOTALLCOMPONENTS = QV_HR(0x00080017);
constexpr HRESULT RPC_E_CHANGED_MODE = QV_HR(0x80010106);

constexpr HRESULT CLASS_E_NOAGGREGATION = QV_HR(0x80040110);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = QV_HR(0x80040111);
constexpr HRESULT CLASS_E_NOTLICENSED = QV_HR(0x80040112);
constexpr HRESULT REGDB_E_READREGDB = QV_HR(0x80040150);
constexpr HRESULT REGDB_E_WRITEREGDB = QV_HR(0x80040151);
constexpr HRESULT REGDB_E_KEYMISSING = QV_HR(0x80040152);
constexpr HRESULT REGDB_E_INVALIDVALUE = QV_HR(0x80040153);
constexpr HRESULT REGDB_E_CLASSNOTREG = QV_HR(0x80040154);
constexpr HRESULT REGDB_E_IIDNOTREG = QV_HR(0x80040155);
constexpr HRESULT SELFREG_E_TYPELIB = QV_HR(0x80040200);
constexpr HRESULT SELFREG_E_CLASS = QV_HR(0x80040201);

// The first two repeat the values of SELFREG_E_TYPELIB and SELFREG_E_CLASS. Codes of FACILITY_ITF
// take their meaning from the interface that returned them, so the number alone does not tell them
// apart, and equal ones cannot be cases of one switch.
constexpr HRESULT CONNECT_E_NOCONNECTION = QV_HR(0x80040200);
constexpr HRESULT CONNECT_E_ADVISELIMIT = QV_HR(0x80040201);
constexpr HRESULT CONNECT_E_CANNOTCONNECT = QV_HR(0x80040202);
constexpr HRESULT CONNECT_E_OVERRIDDEN = QV_HR(0x80040203);

constexpr HRESULT DISP_E_UNKNOWNINTERFACE = QV_HR(0x80020001);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = QV_HR(0x80020003);
constexpr HRESULT DISP_E_PARAMNOTFOUND = QV_HR(0x80020004);
constexpr HRESULT DISP_E_TYPEMISMATCH = QV_HR(0x80020005);
constexpr HRESULT DISP_E_UNKNOWNNAME = QV_HR(0x80020006);
constexpr HRESULT DISP_E_NONAMEDARGS = QV_HR(0x80020007);
constexpr HRESULT DISP_E_BADVARTYPE = QV_HR(0x80020008);
constexpr HRESULT DISP_E_EXCEPTION = QV_HR(0x80020009);
constexpr HRESULT DISP_E_OVERFLOW = QV_HR(0x8002000A);
constexpr HRESULT DISP_E_BADINDEX = QV_HR(0x8002000B);
constexpr HRESULT DISP_E_UNKNOWNLCID = QV_HR(0x8002000C);
constexpr HRESULT DISP_E_ARRAYISLOCKED = QV_HR(0x8002000D);
constexpr HRESULT DISP_E_BADPARAMCOUNT = QV_HR(0x8002000E);
constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = QV_HR(0x8002000F);
constexpr HRESULT DISP_E_BADCALLEE = QV_HR(0x80020010);
constexpr HRESULT DISP_E_NOTACOLLECTION = QV_HR(0x80020011);
constexpr HRESULT DISP_E_DIVBYZERO = QV_HR(0x80020012);

constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = QV_HR(0x8002802B);
constexpr HRESULT TYPE_E_LIBNOTREGISTERED = QV_HR(0x8002801D);
#undef QV_HR
