/*
 * Maps the C-style calls onto a heap-allocated lock that the structure points at; initialise it
 * once before entering, and delete it only when no thread holds it.
 */
#include "platform/system/critical_section.h"

void InitializeCriticalSection(CRITICAL_SECTION* cs) { cs->lock = new qv::sys::CriticalSection; }

BOOL InitializeCriticalSectionAndSpinCount(CRITICAL_SECTION* cs, DWORD) {
  InitializeCriticalSection(cs);
  return TRUE;
}

void EnterCriticalSection(CRITICAL_SECTION* cs) { cs->lock->Enter(); }

BOOL TryEnterCriticalSection(CRITICAL_SECTION* cs) { return cs->lock->TryEnter() ? TRUE : FALSE; }

void LeaveCriticalSection(CRITICAL_SECTION* cs) { cs->lock->Leave(); }

void DeleteCriticalSection(CRITICAL_SECTION* cs) {
  delete cs->lock;
  cs->lock = nullptr;
}
