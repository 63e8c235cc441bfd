/*
 * Exercises the hash object through its COM faces: fixed texts against known digests, null
 * arguments, a call by name through IDispatch, and creation inside an outer object. The tests that
 * call the typed method get a new object from one helper, so nothing carries over between them.
 * The callers free each returned string themselves, as the results are BSTRs handed over to them.
 */
#include "client/entities/defects/hash/varnholm_hash.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/automation/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch_driver.h"

namespace {

CComPtr<IVarnholmHash> MakeHash() {
  CComPtr<IVarnholmHash> hash;
  EXPECT_EQ(CVarnholmHash::CreateInstance(nullptr, IID_IVarnholmHash, reinterpret_cast<void**>(&hash)), S_OK);
  return hash;
}

TEST(VarnholmHash, TheDigestIsOfTheUtf16LittleEndianUnitsUpToTheFirstNul) {
  const struct {
    const char* name;
    std::u16string value;
    const char16_t* digest;
  } cases[] = {
      {"empty", u"", u"da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc as 61 00 62 00 63 00", u"abc", u"9f04f41a848514162050e3d68c1a7abb441dc2b5"},
      {"an embedded NUL ends the text", std::u16string(u"abc\0def", 7), u"9f04f41a848514162050e3d68c1a7abb441dc2b5"},
      {"e-acute as e9 00", u"\u00e9", u"29cb44b6fba6968e58a7088a126fedc445f76645"},
      {"a surrogate pair as its two units", u"\U0001F600", u"bd4b6549a78e142a44eb9a0a512f83a787e96967"},
  };
  CComPtr<IVarnholmHash> hash = MakeHash();
  ASSERT_TRUE(hash);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BSTR value = qv::AllocBstr(c.value);
    BSTR result = nullptr;
    EXPECT_EQ(hash->GenerateHash(value, &result), S_OK);
    EXPECT_EQ(qv::BstrView(result), std::u16string_view(c.digest));
    SysFreeString(result);
    SysFreeString(value);
  }
}

TEST(VarnholmHash, ANullValueGivesANullResultAndSFalse) {
  CComPtr<IVarnholmHash> hash = MakeHash();
  ASSERT_TRUE(hash);
  BSTR result = qv::AllocBstr(u"left over");
  // The call sets result to null without freeing what it held, so this second pointer is what lets
  // the test free the old string afterwards.
  BSTR stale = result;
  EXPECT_EQ(hash->GenerateHash(nullptr, &result), S_FALSE);
  EXPECT_EQ(result, nullptr);
  SysFreeString(stale);
  EXPECT_EQ(hash->GenerateHash(nullptr, nullptr), E_POINTER);
}

TEST(VarnholmHash, ScriptsReachItByNameAndOuterObjectsMayAggregateIt) {
  CComPtr<IDispatch> object;
  ASSERT_EQ(CVarnholmHash::CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&object)), S_OK);
  BSTR out = nullptr;
  VARIANT args[2];
  VariantInit(&args[0]);
  VariantInit(&args[1]);
  // The arguments stand in the method's declared order, the text first and the place for the
  // result second.
  args[0].vt = VT_BSTR;
  args[0].bstrVal = qv::AllocBstr(u"abc");
  // By reference, the variant only points at out and owns no string. That is why out is freed on
  // its own and only args[0] is cleared.
  args[1].vt = VT_BYREF | VT_BSTR;
  args[1].pbstrVal = &out;
  EXPECT_EQ(qv::com::CallMethod(object.get(), u"GenerateHash", args, nullptr), S_OK);
  EXPECT_EQ(qv::BstrView(out), u"9f04f41a848514162050e3d68c1a7abb441dc2b5");
  SysFreeString(out);
  VariantClear(&args[0]);

  CComPtr<ISupportErrorInfo> errors;
  ASSERT_EQ(object->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&errors)), S_OK);
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_IVarnholmHash), S_OK);
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);

  // Made inside an outer object, it answers for it through its inner
  // unknown.
  IUnknown* inner = nullptr;
  // COM lets an object be made inside an outer one only when IUnknown is asked for. What comes
  // back is the inner unknown, which keeps its own count; here another hash object plays the
  // outer.
  ASSERT_EQ(CVarnholmHash::CreateInstance(object.get(), IID_IUnknown, reinterpret_cast<void**>(&inner)), S_OK);
  CComPtr<IVarnholmHash> face;
  EXPECT_EQ(inner->QueryInterface(IID_IVarnholmHash, reinterpret_cast<void**>(&face)), S_OK);
  // A face of an aggregated object counts its references on the outer object, so it does not keep
  // the inner one alive. It must go before the inner unknown does.
  face.Release();
  inner->Release();
}

}  // namespace
