/*
 * These tests exercise the process-wide warning object: creating it, storing a warning directly or
 * from a server record, reading it back and clearing it. CreateInstance hands out the same object
 * each time, so a stored warning outlives the test that set it, and a test must clear it before
 * relying on an empty state.
 */
#include "client/core/errors/warning_info.h"

#include <gtest/gtest.h>

#include "client/core/records/frec.h"
#include "platform/automation/bstr.h"
#include "platform/com/module_lock.h"

namespace {

CComPtr<IWarningInfo> Warnings() {
  CComPtr<IWarningInfo> warnings;
  EXPECT_EQ(CWarningInfo::CreateInstance(nullptr, IID_IWarningInfo, reinterpret_cast<void**>(&warnings)), S_OK);
  return warnings;
}

bool Exists(IWarningInfo* warnings) {
  VARIANT_BOOL exists = VARIANT_FALSE;
  EXPECT_EQ(warnings->WarningExists(&exists), S_OK);
  return exists != VARIANT_FALSE;
}

// The value of WARNINGS is itself a record holding code and description, so the inner text is
// written first.
CBstr WarningRecord(const char16_t* code, const char16_t* description) {
  CFrec inner;
  inner.Add(u"CODE", code);
  inner.Add(u"DESCRIPTION", description);
  CFrec outer;
  outer.Add(u"WARNINGS", inner.WriteText());
  return outer.WriteText();
}

// The object lives for the process, so it holds no module lock: with one,
// the module would never answer that it can be unloaded after a post.
TEST(WarningInfo, OneObjectPerProcessHoldingNoModuleLock) {
  // Counted before the calls below, so a lock taken by creating the object would show as a
  // difference.
  const LONG locks = qv::com::ModuleLockCount();
  CComPtr<IWarningInfo> a = Warnings();
  CComPtr<IWarningInfo> b = Warnings();
  EXPECT_EQ(a.get(), b.get());
  EXPECT_EQ(qv::com::ModuleLockCount(), locks);
  CComPtr<IUnknown> unknown;
  // A non-null outer object asks for aggregation, which a shared single object refuses.
  EXPECT_EQ(CWarningInfo::CreateInstance(a.get(), IID_IUnknown, reinterpret_cast<void**>(&unknown)),
            CLASS_E_NOAGGREGATION);
}

TEST(WarningInfo, SetReadAndClear) {
  CComPtr<IWarningInfo> warnings = Warnings();
  // Another test in the process may have left a warning in the shared object.
  warnings->ClearWarning();
  CBstr message(u"disk almost full");
  warnings->SetWarning(0, message, nullptr);
  EXPECT_FALSE(Exists(warnings.get()));  // code 0 is no warning

  // The object is passed as its own caller merely because a non-null interface is needed.
  warnings->SetWarning(7, message, warnings.get());
  EXPECT_TRUE(Exists(warnings.get()));
  LONG code = 0;
  BSTR text = nullptr;
  // Both out pointers are required; either one being null gives E_POINTER.
  EXPECT_EQ(warnings->GetWarning(nullptr, &text), E_POINTER);
  EXPECT_EQ(warnings->GetWarning(&code, nullptr), E_POINTER);
  ASSERT_EQ(warnings->GetWarning(&code, &text), S_OK);
  EXPECT_EQ(code, 7);
  EXPECT_EQ(CBstr(text, false).Str(), u"disk almost full");
  IUnknown* caller = nullptr;
  ASSERT_EQ(warnings->GetCaller(&caller), S_OK);
  EXPECT_NE(caller, nullptr);
  // GetCaller hands out a reference that the receiver must release.
  caller->Release();

  // A record without WARNINGS leaves the stored warning.
  EXPECT_EQ(warnings->SetWarningFromFrec(CBstr(u"{OTHER:1}"), nullptr), S_OK);
  EXPECT_TRUE(Exists(warnings.get()));
  EXPECT_EQ(warnings->SetWarningFromFrec(WarningRecord(u"12", u"server warns"), nullptr), S_OK);
  ASSERT_EQ(warnings->GetWarning(&code, &text), S_OK);
  // The code came as the text "12" and replaced the earlier warning 7.
  EXPECT_EQ(code, 12);
  EXPECT_EQ(CBstr(text, false).Str(), u"server warns");

  HRESULT pending = E_FAIL;
  ReadPendingWarning(&pending);
  // The warning code sits in the low part of the result: 0x80040000 + 12 (0x0C) = 0x8004000C.
  EXPECT_EQ(pending, static_cast<HRESULT>(0x8004000C));

  warnings->ClearWarning();
  EXPECT_FALSE(Exists(warnings.get()));
  ASSERT_EQ(warnings->GetCaller(&caller), S_OK);
  // With no warning stored, GetCaller still succeeds and sets the pointer to null.
  EXPECT_EQ(caller, nullptr);
  ReadPendingWarning(&pending);
  // ReadPendingWarning overwrites the earlier failure code, so a caller need not reset the
  // variable.
  EXPECT_EQ(pending, S_OK);
}

}  // namespace
