#pragma once
// Type information of a dispatch interface, as far as this runtime keeps
// it: the interface's attributes, one function description per member,
// member and parameter names and documentation strings. It is built from
// the same descriptor tables that drive late binding, so it always agrees
// with what Invoke accepts.
//
// Simplification: a parameter passed by pointer is described by its
// variant type with VT_BYREF, not by a VT_PTR chain.
#include "platform/automation/dispatch.h"

using MEMBERID = DISPID;
constexpr MEMBERID MEMBERID_NIL = DISPID_UNKNOWN;

enum TYPEKIND : int { TKIND_ENUM = 0, TKIND_RECORD, TKIND_MODULE, TKIND_INTERFACE, TKIND_DISPATCH, TKIND_COCLASS };

enum FUNCKIND : int { FUNC_VIRTUAL = 0, FUNC_PUREVIRTUAL, FUNC_NONVIRTUAL, FUNC_STATIC, FUNC_DISPATCH };

// Member kinds; the values are those of the DISPATCH_* flags of Invoke.
enum INVOKEKIND : int {
  INVOKE_FUNC = 1,
  INVOKE_PROPERTYGET = 2,
  INVOKE_PROPERTYPUT = 4,
  INVOKE_PROPERTYPUTREF = 8,
};

// Parameter flags.
constexpr USHORT PARAMFLAG_NONE = 0x00;
constexpr USHORT PARAMFLAG_FIN = 0x01;
constexpr USHORT PARAMFLAG_FOUT = 0x02;
constexpr USHORT PARAMFLAG_FLCID = 0x04;
constexpr USHORT PARAMFLAG_FRETVAL = 0x08;
constexpr USHORT PARAMFLAG_FOPT = 0x10;
constexpr USHORT PARAMFLAG_FHASDEFAULT = 0x20;

// Function flags.
constexpr WORD FUNCFLAG_FRESTRICTED = 0x0001;
constexpr WORD FUNCFLAG_FSOURCE = 0x0002;
constexpr WORD FUNCFLAG_FHIDDEN = 0x0040;

// Type flags.
constexpr WORD TYPEFLAG_FHIDDEN = 0x0010;
constexpr WORD TYPEFLAG_FDUAL = 0x0040;
constexpr WORD TYPEFLAG_FDISPATCHABLE = 0x1000;

struct TYPEDESC {
  VARTYPE vt;
};

struct PARAMDESCEX {
  ULONG cBytes;  // size of this structure
  VARIANT varDefaultValue;
};

struct PARAMDESC {
  PARAMDESCEX* pparamdescex;  // set when PARAMFLAG_FHASDEFAULT is
  USHORT wParamFlags;
};

struct ELEMDESC {
  TYPEDESC tdesc;
  PARAMDESC paramdesc;
};

struct TYPEATTR {
  GUID guid;
  LCID lcid;
  TYPEKIND typekind;
  WORD cFuncs;      // members of the dispatch view, inherited ones included
  WORD cVars;       // always 0: properties are get/put functions
  WORD cImplTypes;  // 1 when the interface has a base interface with its own members
  WORD wTypeFlags;
  WORD wMajorVerNum;
  WORD wMinorVerNum;
};

struct FUNCDESC {
  MEMBERID memid;
  ELEMDESC* lprgelemdescParam;  // cParams entries; the [retval] is not among them
  FUNCKIND funckind;
  INVOKEKIND invkind;
  SHORT cParams;
  SHORT cParamsOpt;  // -1 would mean a vararg list, which this runtime does not have
  ELEMDESC elemdescFunc;  // the [retval]'s type, or VT_VOID
  WORD wFuncFlags;
};

struct ITypeInfo : IUnknown {
  static constexpr IID kIid = qv::GuidFrom("00020401-0000-0000-C000-000000000046");

  // Release what these hand out with ReleaseTypeAttr / ReleaseFuncDesc.
  virtual HRESULT GetTypeAttr(TYPEATTR** ppTypeAttr) = 0;
  // index runs over the flattened members, base interfaces' members first.
  virtual HRESULT GetFuncDesc(UINT index, FUNCDESC** ppFuncDesc) = 0;
  // The member's name, then its parameters' names (the [retval] excluded),
  // at most cMaxNames of them; the caller frees each BSTR.
  virtual HRESULT GetNames(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames, UINT* pcNames) = 0;
  virtual HRESULT GetIDsOfNames(LPOLESTR* rgszNames, UINT cNames, MEMBERID* pMemId) = 0;
  // pvInstance points at the interface this type information describes.
  virtual HRESULT Invoke(void* pvInstance, MEMBERID memid, WORD wFlags, DISPPARAMS* pDispParams,
                         VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) = 0;
  // MEMBERID_NIL documents the interface itself. Any out pointer may be null.
  virtual HRESULT GetDocumentation(MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString,
                                   DWORD* pdwHelpContext, BSTR* pBstrHelpFile) = 0;
  virtual void ReleaseTypeAttr(TYPEATTR* pTypeAttr) = 0;
  virtual void ReleaseFuncDesc(FUNCDESC* pFuncDesc) = 0;

 protected:
  ~ITypeInfo() = default;
};

inline constexpr const IID& IID_ITypeInfo = ITypeInfo::kIid;
