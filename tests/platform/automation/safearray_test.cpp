/*
 * Exercises the SAFEARRAY functions: creation and bounds, element access, locking, copying and
 * resizing. Most tests create an array, hand it to an ArrayGuard and then check results through
 * the API, looking into the descriptor or pvData where the memory layout itself matters. Ownership
 * is the recurring theme: elements are copied on the way in and out, so strings read back must be
 * freed and interface pointers released by the caller. FakeObject's reference count makes a
 * missing or surplus release visible.
 */
#include <latch>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/automation/safearray.h"
#include "platform/automation/variant.h"
#include "tests/platform/automation/variant_fixtures.h"

namespace qv::testing {
namespace {

// Destroys the array at the end of the test (after unlocking it).
struct ArrayGuard {
  SAFEARRAY* psa;
  // SafeArrayDestroy refuses a locked array, so locks left behind by a failed assertion have to go
  // first or the array would leak. A null pointer skips the loop and is accepted by
  // SafeArrayDestroy. A test that destroys its array itself must set psa to null, or it would be
  // destroyed twice.
  ~ArrayGuard() {
    while (psa && psa->cLocks) SafeArrayUnlock(psa);
    SafeArrayDestroy(psa);
  }
};

TEST(SafeArrayTest, BoundsOfEveryDimension) {
  // Dimension 1: indices -1..1; dimension 2: 5..6; dimension 3: 0..0.
  SAFEARRAYBOUND bounds[3] = {{3, -1}, {2, 5}, {1, 0}};
  ArrayGuard guard{SafeArrayCreate(VT_I4, 3, bounds)};
  SAFEARRAY* psa = guard.psa;
  ASSERT_NE(psa, nullptr);
  EXPECT_EQ(SafeArrayGetDim(psa), 3u);
  EXPECT_EQ(SafeArrayGetElemsize(psa), 4u);
  VARTYPE vt = 0;
  ASSERT_EQ(SafeArrayGetVartype(psa, &vt), S_OK);
  EXPECT_EQ(vt, VT_I4);

  struct Case {
    UINT dim;
    HRESULT hr;
    LONG lower, upper;
  } cases[] = {{1, S_OK, -1, 1}, {2, S_OK, 5, 6}, {3, S_OK, 0, 0}, {0, DISP_E_BADINDEX, 0, 0},
               {4, DISP_E_BADINDEX, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dim);
    // 99 is not a bound of this array, so an output that was not written shows up in the
    // comparisons below.
    LONG lower = 99, upper = 99;
    EXPECT_EQ(SafeArrayGetLBound(psa, c.dim, &lower), c.hr);
    EXPECT_EQ(SafeArrayGetUBound(psa, c.dim, &upper), c.hr);
    if (SUCCEEDED(c.hr)) {
      EXPECT_EQ(lower, c.lower);
      EXPECT_EQ(upper, c.upper);
    }
  }
  // The descriptor keeps the dimensions right to left.
  EXPECT_EQ(psa->rgsabound[0].cElements, 1u);
  // The bounds were passed as dimensions 1, 2, 3 and are stored as 3, 2, 1, so slot 2 holds
  // dimension 1 with its lower bound of -1.
  EXPECT_EQ(psa->rgsabound[2].lLbound, -1);
}

TEST(SafeArrayTest, LeftmostIndexVariesFastest) {
  SAFEARRAYBOUND bounds[2] = {{3, -1}, {2, 5}};
  ArrayGuard guard{SafeArrayCreate(VT_I4, 2, bounds)};
  SAFEARRAY* psa = guard.psa;
  for (LONG j = 5; j <= 6; ++j) {
    for (LONG i = -1; i <= 1; ++i) {
      LONG index[2] = {i, j};
      LONG value = i * 10 + j;
      ASSERT_EQ(SafeArrayPutElement(psa, index, &value), S_OK);
    }
  }
  const LONG* data = static_cast<const LONG*>(psa->pvData);
  const std::vector<LONG> layout(data, data + 6);
  // The offset is (i + 1) + 3 * (j - 5). The row j = 5 comes first with -10+5, 0+5 and 10+5, then
  // j = 6 with -4, 6 and 16.
  EXPECT_EQ(layout, (std::vector<LONG>{-5, 5, 15, -4, 6, 16}));

  LONG index[2] = {0, 6};
  LONG value = 0;
  ASSERT_EQ(SafeArrayGetElement(psa, index, &value), S_OK);
  EXPECT_EQ(value, 6);
}

TEST(SafeArrayTest, IndicesOutsideTheBoundsAreRefused) {
  SAFEARRAYBOUND bounds[2] = {{3, -1}, {2, 5}};
  ArrayGuard guard{SafeArrayCreate(VT_I2, 2, bounds)};
  // Besides the neighbours of the bounds, the last two pairs hold the extreme LONG values.
  // Subtracting the lower bound from them (0x7FFFFFFF - -1, or the minimum - 5) leaves the 32-bit
  // range, so a check must not depend on that difference being a LONG.
  const LONG outside[][2] = {{-2, 5}, {2, 5}, {0, 4}, {0, 7}, {LONG(0x7FFFFFFF), 5}, {0, LONG(-2147483647 - 1)}};
  for (const auto& at : outside) {
    SCOPED_TRACE(std::to_string(at[0]) + "," + std::to_string(at[1]));
    LONG index[2] = {at[0], at[1]};
    SHORT value = 1;
    EXPECT_EQ(SafeArrayPutElement(guard.psa, index, &value), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayGetElement(guard.psa, index, &value), DISP_E_BADINDEX);
  }
  ArrayGuard empty{SafeArrayCreateVector(VT_I4, 0, 0)};
  ASSERT_NE(empty.psa, nullptr);
  LONG index = 0, value = 0, upper = 0;
  EXPECT_EQ(SafeArrayGetElement(empty.psa, &index, &value), DISP_E_BADINDEX);
  ASSERT_EQ(SafeArrayGetUBound(empty.psa, 1, &upper), S_OK);
  // The upper bound is lower + count - 1, so an empty vector from 0 ends at -1 and has no valid
  // index.
  EXPECT_EQ(upper, -1);
}

TEST(SafeArrayTest, ElementsAreCopiedInAndOut) {
  FakeObject object;
  {
    ArrayGuard texts{SafeArrayCreateVector(VT_BSTR, 0, 2)};
    LONG index = 1;
    BSTR original = AllocBstr(u"one");
    // A BSTR is passed as the pointer itself, whereas SafeArrayGetElement below takes the address
    // of a variable to receive it. Interface pointers follow the same pattern.
    ASSERT_EQ(SafeArrayPutElement(texts.psa, &index, original), S_OK);
    SysFreeString(original);  // the array holds its own copy
    BSTR read = nullptr;
    ASSERT_EQ(SafeArrayGetElement(texts.psa, &index, &read), S_OK);
    EXPECT_EQ(BstrView(read), u"one");
    // Differing pointers show that the caller got a separate string, which it then has to free.
    EXPECT_NE(read, static_cast<BSTR*>(texts.psa->pvData)[1]);
    SysFreeString(read);
    ASSERT_EQ(SafeArrayPutElement(texts.psa, &index, nullptr), S_OK);  // replaces and frees

    ArrayGuard objects{SafeArrayCreateVector(VT_DISPATCH, 0, 1)};
    LONG zero = 0;
    ASSERT_EQ(SafeArrayPutElement(objects.psa, &zero, static_cast<IDispatch*>(&object)), S_OK);
    EXPECT_EQ(object.References(), 1);
    IDispatch* out = nullptr;
    ASSERT_EQ(SafeArrayGetElement(objects.psa, &zero, &out), S_OK);
    // One reference belongs to the array and one to out, which the Release gives back.
    EXPECT_EQ(object.References(), 2);
    out->Release();

    ArrayGuard variants{SafeArrayCreateVector(VT_VARIANT, 0, 1)};
    Var value = Dispatch(&object);
    ASSERT_EQ(SafeArrayPutElement(variants.psa, &zero, value.p()), S_OK);
    // The three references belong to the objects array, to value and to the copy inside the
    // variants array. Reading into got adds the fourth.
    EXPECT_EQ(object.References(), 3);
    Var got;
    ASSERT_EQ(SafeArrayGetElement(variants.psa, &zero, got.p()), S_OK);
    EXPECT_EQ(object.References(), 4);
  }
  // Checked after the inner scope, once the guards and Vars have let go of their references.
  EXPECT_EQ(object.References(), 0);
}

TEST(SafeArrayTest, LocksProtectTheData) {
  ArrayGuard guard{SafeArrayCreateVector(VT_I4, 0, 2)};
  SAFEARRAY* psa = guard.psa;
  EXPECT_EQ(SafeArrayUnlock(psa), E_UNEXPECTED);
  void* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(psa, &data), S_OK);
  EXPECT_EQ(data, psa->pvData);
  EXPECT_EQ(SafeArrayDestroy(psa), DISP_E_ARRAYISLOCKED);
  SAFEARRAYBOUND bigger{4, 0};
  EXPECT_EQ(SafeArrayRedim(psa, &bigger), DISP_E_ARRAYISLOCKED);
  // Locks are counted. This one nests inside the lock taken by SafeArrayAccessData, so after its
  // unlock one lock remains and destruction is still refused.
  ASSERT_EQ(SafeArrayLock(psa), S_OK);
  ASSERT_EQ(SafeArrayUnlock(psa), S_OK);
  EXPECT_EQ(SafeArrayDestroy(psa), DISP_E_ARRAYISLOCKED);
  ASSERT_EQ(SafeArrayUnaccessData(psa), S_OK);
  EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
  // The array is gone, so the guard must not destroy it again.
  guard.psa = nullptr;
  EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);
}

// Readers on several threads each lock the array for the moment of a read;
// once they are done it is unlocked again and can be resized and destroyed.
TEST(SafeArrayTest, ConcurrentReadersLeaveTheArrayUnlocked) {
  constexpr int kReaders = 4;
  constexpr int kReads = 50000;
  ArrayGuard guard{SafeArrayCreateVector(VT_I4, 0, 8)};
  SAFEARRAY* psa = guard.psa;
  for (LONG i = 0; i < 8; ++i) {
    LONG value = i * 10;
    ASSERT_EQ(SafeArrayPutElement(psa, &i, &value), S_OK);
  }
  // Holds the readers until all four have arrived, so that their lock and unlock calls overlap.
  std::latch start(kReaders);
  std::vector<long long> sums(kReaders, 0);
  std::vector<std::thread> readers;
  for (int r = 0; r < kReaders; ++r) {
    // r is captured by value because the loop variable changes while threads start. Each thread
    // adds to its own element of sums, so the additions need no lock.
    readers.emplace_back([&, r] {
      start.arrive_and_wait();
      for (int n = 0; n < kReads; ++n) {
        LONG index = n % 8;
        LONG value = -1;
        if (SafeArrayGetElement(psa, &index, &value) == S_OK) sums[r] += value;
        void* data = nullptr;
        if (SafeArrayAccessData(psa, &data) == S_OK) SafeArrayUnaccessData(psa);
      }
    });
  }
  for (std::thread& t : readers) t.join();
  // 50000 reads make 6250 passes over eight elements whose sum is 280, giving 1750000. kReads must
  // stay a multiple of 8 for this formula.
  for (long long sum : sums) EXPECT_EQ(sum, kReads / 8 * (0 + 10 + 20 + 30 + 40 + 50 + 60 + 70));
  EXPECT_EQ(psa->cLocks, 0u);
  SAFEARRAYBOUND bigger{16, 0};
  EXPECT_EQ(SafeArrayRedim(psa, &bigger), S_OK);
  EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
  guard.psa = nullptr;
}

TEST(SafeArrayTest, CopyIsDeep) {
  SAFEARRAYBOUND bounds[2] = {{2, 1}, {2, 1}};
  ArrayGuard source{SafeArrayCreate(VT_BSTR, 2, bounds)};
  LONG index[2] = {2, 1};
  BSTR text = AllocBstr(u"x");
  ASSERT_EQ(SafeArrayPutElement(source.psa, index, text), S_OK);
  SysFreeString(text);
  SAFEARRAY* copied = nullptr;
  ASSERT_EQ(SafeArrayCopy(source.psa, &copied), S_OK);
  ArrayGuard copy{copied};
  EXPECT_EQ(SafeArrayGetDim(copy.psa), 2u);
  LONG lower = 0;
  ASSERT_EQ(SafeArrayGetLBound(copy.psa, 2, &lower), S_OK);
  EXPECT_EQ(lower, 1);
  BSTR read = nullptr;
  ASSERT_EQ(SafeArrayGetElement(copy.psa, index, &read), S_OK);
  EXPECT_EQ(BstrView(read), u"x");
  SysFreeString(read);
  // Index {2, 1} with both lower bounds at 1 is offset (2 - 1) + 2 * (1 - 1) = 1, hence slot 1 in
  // both arrays.
  EXPECT_NE(static_cast<BSTR*>(copy.psa->pvData)[1], static_cast<BSTR*>(source.psa->pvData)[1]);

  // A non-null marker that is not dereferenced: it shows that copying a null array succeeds and
  // writes null.
  SAFEARRAY* none = reinterpret_cast<SAFEARRAY*>(1);
  ASSERT_EQ(SafeArrayCopy(nullptr, &none), S_OK);
  EXPECT_EQ(none, nullptr);
}

TEST(SafeArrayTest, RedimChangesTheLastDimensionAndKeepsElements) {
  SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
  ArrayGuard guard{SafeArrayCreate(VT_BSTR, 2, bounds)};
  SAFEARRAY* psa = guard.psa;
  for (LONG j = 0; j < 2; ++j) {
    for (LONG i = 0; i < 2; ++i) {
      LONG index[2] = {i, j};
      // The text spells the element's original indices, so "10" was stored at i = 1, j = 0 and can
      // be recognised after the bounds have moved.
      const char16_t text[3] = {char16_t(u'0' + i), char16_t(u'0' + j), 0};
      BSTR b = SysAllocString(text);
      ASSERT_EQ(SafeArrayPutElement(psa, index, b), S_OK);
      SysFreeString(b);
    }
  }
  // Three elements starting at 10: the old columns 0 and 1 become 10 and 11, and 12 is new.
  // Elements keep their position, not their index, so {1, 11} finds the text "11" stored at {1,
  // 1}.
  SAFEARRAYBOUND grown{3, 10};
  ASSERT_EQ(SafeArrayRedim(psa, &grown), S_OK);
  LONG lower = 0, upper = 0;
  ASSERT_EQ(SafeArrayGetLBound(psa, 2, &lower), S_OK);
  ASSERT_EQ(SafeArrayGetUBound(psa, 2, &upper), S_OK);
  EXPECT_EQ(lower, 10);
  EXPECT_EQ(upper, 12);
  LONG kept[2] = {1, 11};
  BSTR read = nullptr;
  ASSERT_EQ(SafeArrayGetElement(psa, kept, &read), S_OK);
  EXPECT_EQ(BstrView(read), u"11");
  SysFreeString(read);
  LONG added[2] = {0, 12};
  ASSERT_EQ(SafeArrayGetElement(psa, added, &read), S_OK);
  // Elements added by growing start as null strings.
  EXPECT_EQ(read, nullptr);

  // Shrinking releases the strings that fall off (the leak checker notices otherwise).
  SAFEARRAYBOUND shrunk{1, 0};
  // Only the first column survives, and its index goes from 10 back to 0. The strings "01" and
  // "11" in the second column are dropped.
  ASSERT_EQ(SafeArrayRedim(psa, &shrunk), S_OK);
  LONG first[2] = {1, 0};
  ASSERT_EQ(SafeArrayGetElement(psa, first, &read), S_OK);
  EXPECT_EQ(BstrView(read), u"10");
  SysFreeString(read);
  LONG gone[2] = {0, 1};
  EXPECT_EQ(SafeArrayGetElement(psa, gone, &read), DISP_E_BADINDEX);
}

TEST(SafeArrayTest, RefusedShapes) {
  SAFEARRAYBOUND one{1, 0};
  EXPECT_EQ(SafeArrayCreate(VT_I4, 0, &one), nullptr);
  EXPECT_EQ(SafeArrayCreate(VT_DECIMAL, 1, &one), nullptr);
  EXPECT_EQ(SafeArrayCreate(VT_EMPTY, 1, &one), nullptr);
  EXPECT_EQ(SafeArrayCreate(VT_I4 | VT_BYREF, 1, &one), nullptr);
  // The element count alone nearly fills 64 bits, so multiplying by the size of a VARIANT
  // overflows. The size has to be checked before memory is requested.
  SAFEARRAYBOUND huge[2] = {{0xFFFFFFFF, 0}, {0xFFFFFFFF, 0}};
  EXPECT_EQ(SafeArrayCreate(VT_VARIANT, 2, huge), nullptr);
  // The last index would be 0x7FFFFFFF + 2 - 1, one more than a LONG can hold.
  EXPECT_EQ(SafeArrayCreateVector(VT_I4, 0x7FFFFFFF, 2), nullptr) << "upper bound beyond a LONG";
  ArrayGuard variants{SafeArrayCreateVector(VT_VARIANT, 0, 1)};
  EXPECT_EQ(SafeArrayGetElemsize(variants.psa), sizeof(VARIANT));
}

}  // namespace
}  // namespace qv::testing
