#pragma once
// IMarshal and the free-threaded marshaler. Without apartments every
// interface pointer is usable on every thread, so marshaling an interface
// hands over the pointer itself. An object aggregates the marshaler so that
// a client asking it for IMarshal learns that.
#include "platform/automation/unknown.h"
#include "platform/com/stream.h"

// mshlflags.
constexpr DWORD MSHLFLAGS_NORMAL = 0;
constexpr DWORD MSHLFLAGS_TABLESTRONG = 1;
constexpr DWORD MSHLFLAGS_TABLEWEAK = 2;
// Destination contexts.
constexpr DWORD MSHCTX_LOCAL = 0;
constexpr DWORD MSHCTX_NOSHAREDMEM = 1;
constexpr DWORD MSHCTX_DIFFERENTMACHINE = 2;
constexpr DWORD MSHCTX_INPROC = 3;

struct IMarshal : IUnknown {
  static constexpr IID kIid = qv::GuidFrom("00000003-0000-0000-C000-000000000046");
  virtual HRESULT GetUnmarshalClass(REFIID riid, void* pv, DWORD dwDestContext, void* pvDestContext,
                                    DWORD mshlflags, CLSID* pCid) = 0;
  virtual HRESULT GetMarshalSizeMax(REFIID riid, void* pv, DWORD dwDestContext, void* pvDestContext,
                                    DWORD mshlflags, DWORD* pSize) = 0;
  virtual HRESULT MarshalInterface(IStream* pStm, REFIID riid, void* pv, DWORD dwDestContext, void* pvDestContext,
                                   DWORD mshlflags) = 0;
  virtual HRESULT UnmarshalInterface(IStream* pStm, REFIID riid, void** ppv) = 0;
  virtual HRESULT ReleaseMarshalData(IStream* pStm) = 0;
  virtual HRESULT DisconnectObject(DWORD dwReserved) = 0;

 protected:
  ~IMarshal() = default;
};

inline constexpr const IID& IID_IMarshal = IMarshal::kIid;
inline constexpr CLSID CLSID_InProcFreeMarshaler = qv::GuidFrom("0000033A-0000-0000-C000-000000000046");

// Creates the free-threaded marshaler. With an outer object it is
// aggregated: *ppunkMarshal is its inner unknown, to which the outer
// object hands QueryInterface for IMarshal. One reference is returned.
HRESULT CoCreateFreeThreadedMarshaler(IUnknown* punkOuter, IUnknown** ppunkMarshal);
