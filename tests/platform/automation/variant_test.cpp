/*
 * Pins down who owns what after VariantCopy, VariantClear and VariantCopyInd: strings and arrays
 * are duplicated, interfaces are counted, and by-reference values stay with their owner. Inputs
 * come from the shared builders, and results are read through Describe, raw pointers or the count
 * of a FakeObject. Var destructors clear their VARIANTs at the end of the scope, so a test that
 * installs a refused tag puts VT_EMPTY back, and one that locks an array unlocks it.
 */
#include <gtest/gtest.h>

#include "platform/automation/safearray.h"
#include "platform/automation/variant.h"
#include "tests/platform/automation/variant_fixtures.h"

namespace qv::testing {
namespace {

TEST(VariantTest, CopyIsDeep) {
  // The explicit length keeps the embedded null; built from the pointer alone, the view would end
  // after "a".
  Var text = Str(std::u16string_view(u"a\0b", 3));
  Var copy = I4(1);
  ASSERT_EQ(VariantCopy(copy.p(), text.p()), S_OK);
  EXPECT_NE(copy.get().bstrVal, text.get().bstrVal);
  EXPECT_EQ(SysStringLen(copy.get().bstrVal), 3u);
  EXPECT_EQ(Describe(copy.get()), Describe(text.get()));

  // Two elements from lower bound 1, so index 2 is the last valid one and reading it from the copy
  // also checks that the bounds were carried over.
  Var array = Make(VT_ARRAY | VT_BSTR, [](VARIANT& v) { v.parray = SafeArrayCreateVector(VT_BSTR, 1, 2); });
  LONG index = 2;
  BSTR element = AllocBstr(u"two");
  ASSERT_EQ(SafeArrayPutElement(array.get().parray, &index, element), S_OK);
  // The array stored its own copy of the string, so this one is still the test's to free.
  SysFreeString(element);
  Var arrayCopy;
  ASSERT_EQ(VariantCopy(arrayCopy.p(), array.p()), S_OK);
  ASSERT_NE(arrayCopy.get().parray, array.get().parray);
  BSTR read = nullptr;
  ASSERT_EQ(SafeArrayGetElement(arrayCopy.get().parray, &index, &read), S_OK);
  EXPECT_EQ(BstrView(read), u"two");
  SysFreeString(read);
}

TEST(VariantTest, InterfacesAreCountedAndReferencesAreNotOwned) {
  FakeObject object;
  {
    Var held = Dispatch(&object);
    Var copy;
    ASSERT_EQ(VariantCopy(copy.p(), held.p()), S_OK);
    // One reference from the Dispatch builder and one added by the copy.
    EXPECT_EQ(object.References(), 2);
    ASSERT_EQ(VariantClear(copy.p()), S_OK);
    EXPECT_EQ(copy.get().vt, VT_EMPTY);
    EXPECT_EQ(object.References(), 1);

    // A by-reference VARIANT points at the caller's value: clearing or
    // copying it leaves that value alone.
    IDispatch* target = &object;
    Var reference = Make(VT_BYREF | VT_DISPATCH, [&](VARIANT& v) { v.ppdispVal = &target; });
    Var referenceCopy;
    ASSERT_EQ(VariantCopy(referenceCopy.p(), reference.p()), S_OK);
    EXPECT_EQ(referenceCopy.get().ppdispVal, &target);
    ASSERT_EQ(VariantClear(reference.p()), S_OK);
    EXPECT_EQ(object.References(), 1);
  }
  // Read after the block, since held gives back the last reference in its destructor; the two
  // by-reference values contribute none.
  EXPECT_EQ(object.References(), 0);
}

TEST(VariantTest, CopyIndTakesTheReferencedValue) {
  LONG number = 5;
  BSTR text = AllocBstr(u"text");
  Var inner = R8(2.5);
  Var numberRef = Make(VT_BYREF | VT_I4, [&](VARIANT& v) { v.plVal = &number; });
  Var textRef = Make(VT_BYREF | VT_BSTR, [&](VARIANT& v) { v.pbstrVal = &text; });
  Var variantRef = Make(VT_BYREF | VT_VARIANT, [&](VARIANT& v) { v.pvarVal = inner.p(); });
  struct Case {
    Var* source;
    const char* expected;
  } cases[] = {{&numberRef, "I4:5"}, {&textRef, "BSTR:'text'"}, {&variantRef, "R8:2.5"}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.expected);
    // Starts with a live string, so the call has to replace a value and not merely fill an empty
    // VARIANT.
    Var out = Str(u"old");
    ASSERT_EQ(VariantCopyInd(out.p(), c.source->p()), S_OK);
    EXPECT_EQ(Describe(out.get()), c.expected);
  }
  Var copiedText;
  ASSERT_EQ(VariantCopyInd(copiedText.p(), textRef.p()), S_OK);
  EXPECT_NE(copiedText.get().bstrVal, text);

  // In place: the reference is replaced by the value.
  ASSERT_EQ(VariantCopyInd(numberRef.p(), numberRef.p()), S_OK);
  EXPECT_EQ(Describe(numberRef.get()), "I4:5");

  // A reference without a target is reported as an error, not followed.
  Var nullRef = Make(VT_BYREF | VT_I4, [](VARIANT& v) { v.plVal = nullptr; });
  Var out;
  EXPECT_EQ(VariantCopyInd(out.p(), nullRef.p()), E_INVALIDARG);
  // Freed by the test because textRef merely points at the variable and does not free its string
  // when cleared.
  SysFreeString(text);
}

TEST(VariantTest, CopyFromAnElementOfTheDestinationsOwnArray) {
  // The source lives inside the array that the destination owns: clearing
  // the destination first would free the source before it is read.
  Var holder = Make(VT_ARRAY | VT_VARIANT, [](VARIANT& v) { v.parray = SafeArrayCreateVector(VT_VARIANT, 0, 1); });
  Var element = Str(u"inner");
  LONG index = 0;
  ASSERT_EQ(SafeArrayPutElement(holder.get().parray, &index, element.p()), S_OK);
  VARIANT* data = static_cast<VARIANT*>(holder.get().parray->pvData);
  ASSERT_EQ(VariantCopy(holder.p(), &data[0]), S_OK);
  // The copy has replaced the array that held the source, so data must not be used from here on.
  EXPECT_EQ(Describe(holder.get()), "BSTR:'inner'");
}

TEST(VariantTest, BadTypesAndLockedArrays) {
  Var bad = Raw(VT_DECIMAL);
  EXPECT_EQ(VariantClear(bad.p()), DISP_E_BADVARTYPE);
  Var out;
  EXPECT_EQ(VariantCopy(out.p(), bad.p()), DISP_E_BADVARTYPE);
  bad.get().vt = VT_EMPTY;
  // Each tag is refused for its form: VT_EMPTY and VT_NULL have no value to refer to or to fill an
  // array with, VT_RESERVED is not a permitted flag, and VT_VARIANT needs VT_BYREF or VT_ARRAY
  // beside it.
  for (VARTYPE vt : {VARTYPE(VT_BYREF | VT_EMPTY), VARTYPE(VT_BYREF | VT_NULL), VARTYPE(VT_ARRAY | VT_EMPTY),
                     VARTYPE(VT_RESERVED | VT_I4), VARTYPE(VT_VARIANT)}) {
    SCOPED_TRACE(vt);
    Var odd = Raw(vt);
    EXPECT_EQ(VariantClear(odd.p()), DISP_E_BADVARTYPE);
    odd.get().vt = VT_EMPTY;
  }

  Var locked = Make(VT_ARRAY | VT_I4, [](VARIANT& v) { v.parray = SafeArrayCreateVector(VT_I4, 0, 1); });
  ASSERT_EQ(SafeArrayLock(locked.get().parray), S_OK);
  EXPECT_EQ(VariantClear(locked.p()), DISP_E_ARRAYISLOCKED);
  // A refused clear leaves the tag, so the Var still owns the array; after the unlock below its
  // destructor can free it.
  EXPECT_EQ(locked.get().vt, VT_ARRAY | VT_I4);
  ASSERT_EQ(SafeArrayUnlock(locked.get().parray), S_OK);
}

}  // namespace
}  // namespace qv::testing
