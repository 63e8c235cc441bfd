/*
 * Exercises the error object, which is written through ICreateErrorInfo and read through
 * IErrorInfo, and the per-thread slot that SetErrorInfo fills and GetErrorInfo empties. The slot
 * holds a reference of its own while an object sits in it, and reading moves that reference to the
 * caller, so the tests follow ownership through ReferenceCount. Each test ends with its thread's
 * slot empty, since a leftover object would reach the next test run on that thread.
 */
#include <thread>

#include <gtest/gtest.h>

#include "platform/errors/errorinfo.h"
#include "tests/platform/errors/error_fixtures.h"

namespace qv::testing {
namespace {

constexpr GUID kRaisingInterface = qv::GuidFrom("DEBC6003-2ABE-4C93-A769-646F300A7986");

TEST(ErrorInfoTest, ErrorObjectKeepsWhatIsSet) {
  ICreateErrorInfo* create = nullptr;
  ASSERT_EQ(CreateErrorInfo(&create), S_OK);
  ASSERT_EQ(create->SetGUID(kRaisingInterface), S_OK);
  ASSERT_EQ(create->SetSource(const_cast<LPOLESTR>(u"Zeph.Connection")), S_OK);
  ASSERT_EQ(create->SetDescription(const_cast<LPOLESTR>(u"Project is not connected.")), S_OK);
  ASSERT_EQ(create->SetHelpFile(const_cast<LPOLESTR>(u"details")), S_OK);
  ASSERT_EQ(create->SetHelpContext(42), S_OK);

  IErrorInfo* info = nullptr;
  ASSERT_EQ(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)), S_OK);
  GUID guid{};
  ASSERT_EQ(info->GetGUID(&guid), S_OK);
  EXPECT_EQ(guid, kRaisingInterface);
  BSTR text = nullptr;
  ASSERT_EQ(info->GetSource(&text), S_OK);
  EXPECT_EQ(TakeText(text), u"Zeph.Connection");
  ASSERT_EQ(info->GetDescription(&text), S_OK);
  EXPECT_EQ(TakeText(text), u"Project is not connected.");
  ASSERT_EQ(info->GetHelpFile(&text), S_OK);
  EXPECT_EQ(TakeText(text), u"details");
  DWORD context = 0;
  ASSERT_EQ(info->GetHelpContext(&context), S_OK);
  EXPECT_EQ(context, 42u);

  // Cleared texts come back as null strings.
  ASSERT_EQ(create->SetSource(nullptr), S_OK);
  // A non-null start value shows that the call itself writes the null.
  text = reinterpret_cast<BSTR>(1);
  ASSERT_EQ(info->GetSource(&text), S_OK);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(info->GetDescription(nullptr), E_POINTER);

  // Both faces are one object.
  IUnknown* fromInfo = nullptr;
  IUnknown* fromCreate = nullptr;
  ASSERT_EQ(info->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&fromInfo)), S_OK);
  ASSERT_EQ(create->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&fromCreate)), S_OK);
  // COM identity: a query for IUnknown must give the same pointer whichever interface is asked.
  EXPECT_EQ(fromInfo, fromCreate);
  fromInfo->Release();
  fromCreate->Release();
  void* other = reinterpret_cast<void*>(1);
  EXPECT_EQ(info->QueryInterface(IID_ISupportErrorInfo, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);

  // Only create and info still hold the object, as both IUnknown references were released.
  EXPECT_EQ(ReferenceCount(info), 2u);
  info->Release();
  EXPECT_EQ(create->Release(), 0u);
}

TEST(ErrorInfoTest, GetHandsOverAndEmptiesTheSlot) {
  IErrorInfo* info = MakeErrorInfo(u"first");
  ASSERT_EQ(SetErrorInfo(0, info), S_OK);
  EXPECT_EQ(ReferenceCount(info), 2u);

  IErrorInfo* taken = nullptr;
  ASSERT_EQ(GetErrorInfo(0, &taken), S_OK);
  EXPECT_EQ(taken, info);
  EXPECT_EQ(ReferenceCount(info), 2u) << "the slot's reference went to the caller";
  // Gives back what was the slot's reference, which brings the count down to the test's own.
  taken->Release();

  taken = reinterpret_cast<IErrorInfo*>(1);
  EXPECT_EQ(GetErrorInfo(0, &taken), S_FALSE);
  EXPECT_EQ(taken, nullptr);
  info->Release();
}

TEST(ErrorInfoTest, SetReplacesAndNullClears) {
  IErrorInfo* first = MakeErrorInfo(u"first");
  IErrorInfo* second = MakeErrorInfo(u"second");
  ASSERT_EQ(SetErrorInfo(0, first), S_OK);
  ASSERT_EQ(SetErrorInfo(0, second), S_OK);
  EXPECT_EQ(ReferenceCount(first), 1u) << "the replaced object was released";
  EXPECT_EQ(ReferenceCount(second), 2u);
  ASSERT_EQ(SetErrorInfo(0, nullptr), S_OK);
  EXPECT_EQ(ReferenceCount(second), 1u);
  IErrorInfo* taken = nullptr;
  EXPECT_EQ(GetErrorInfo(0, &taken), S_FALSE);

  // The first argument is reserved and must be 0; both functions refuse 1, and GetErrorInfo also
  // refuses a null destination.
  EXPECT_EQ(SetErrorInfo(1, first), E_INVALIDARG);
  EXPECT_EQ(GetErrorInfo(1, &taken), E_INVALIDARG);
  EXPECT_EQ(GetErrorInfo(0, nullptr), E_INVALIDARG);
  first->Release();
  second->Release();
}

TEST(ErrorInfoTest, EachThreadHasItsOwnSlot) {
  IErrorInfo* mine = MakeErrorInfo(u"main thread");
  ASSERT_EQ(SetErrorInfo(0, mine), S_OK);

  IErrorInfo* left = MakeErrorInfo(u"left behind");
  HRESULT seenByOther = E_FAIL;
  std::thread other([&] {
    IErrorInfo* taken = nullptr;
    seenByOther = GetErrorInfo(0, &taken);
    // Set and never read: the thread's end must release it.
    SetErrorInfo(0, left);
  });
  // The join must come before the count is read: the slot's reference goes away as the thread
  // ends, and until then left could still count 2.
  other.join();
  EXPECT_EQ(seenByOther, S_FALSE);
  EXPECT_EQ(ReferenceCount(left), 1u);
  left->Release();

  // The other thread's get and set did not touch this thread's slot.
  IErrorInfo* taken = nullptr;
  ASSERT_EQ(GetErrorInfo(0, &taken), S_OK);
  EXPECT_EQ(taken, mine);
  taken->Release();
  mine->Release();
}

}  // namespace
}  // namespace qv::testing
