// The library information and the verification answer: what each form of
// filling gives, and the argument and out-slot checks of their members.
#include <gtest/gtest.h>

#include <string>

#include "client/core/records/frec.h"
#include "client/entities/libraries/library_info/answer_record.h"
#include "client/entities/libraries/library_info/library_info.h"
#include "client/entities/libraries/library_info/library_info_list.h"
#include "client/entities/libraries/library_info/library_operation_result.h"
#include "platform/automation/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/text/utf.h"

namespace {

// Checks the library information, the operation result and the list of library information as
// plain objects, with no gateway or connection. Records are built in memory with CFrec, wrapped by
// AnswerRecordArgument and handed to the Create functions, and the values come back through the
// property getters. The Text overloads and Number take a pointer to a getter, so a test can name
// the property and its expected value on one line; they check for S_OK, and Text copies and frees
// the string it was given.
std::u16string Text(HRESULT (ILibraryInfo::*getter)(BSTR*), ILibraryInfo* info) {
  BSTR text = nullptr;
  EXPECT_EQ((info->*getter)(&text), S_OK);
  std::u16string copy(qv::BstrView(text));
  SysFreeString(text);
  return copy;
}

// The same reading for the operation result. The type of the member pointer picks the overload, so
// callers write Text for both interfaces.
std::u16string Text(HRESULT (ILibraryOperationResult::*getter)(BSTR*), ILibraryOperationResult* result) {
  BSTR text = nullptr;
  EXPECT_EQ((result->*getter)(&text), S_OK);
  std::u16string copy(qv::BstrView(text));
  SysFreeString(text);
  return copy;
}

LONG Number(HRESULT (ILibraryInfo::*getter)(LONG*), ILibraryInfo* info) {
  // Starts at a value that no test here expects, so a getter that answers S_OK without writing its
  // slot fails the comparison.
  LONG number = -7;
  EXPECT_EQ((info->*getter)(&number), S_OK);
  return number;
}

TEST(LibraryOperationResult, PassesOnTrueOrYInAnyCaseOnly) {
  // The text must match as a whole: "yes" begins with y and still does not pass, and neither does
  // "1".
  struct Case {
    const char16_t* passed;  // null: no entry
    VARIANT_BOOL expected;
  } cases[] = {{u"TRUE", VARIANT_TRUE}, {u"true", VARIANT_TRUE}, {u"True", VARIANT_TRUE}, {u"y", VARIANT_TRUE},
               {u"Y", VARIANT_TRUE},    {u"yes", VARIANT_FALSE}, {u"1", VARIANT_FALSE},   {u"", VARIANT_FALSE},
               {u"N", VARIANT_FALSE},   {nullptr, VARIANT_FALSE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.passed ? qv::text::Utf16ToUtf8(c.passed) : std::string("(none)"));
    CFrec record;
    // A null case leaves the entry out altogether, which is a different record from the one with
    // an empty text. Both must read as not passed.
    if (c.passed) record.Add(u"IS_VERIFICATION_PASSED", c.passed);
    record.Add(u"VERIFICATION_RESULT", u"checked");
    CComPtr<ILibraryOperationResult> result;
    ASSERT_EQ(CLibraryOperationResult::Create(AnswerRecordArgument(record), &result), S_OK);
    // 5 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so the comparison below fails if the
    // getter leaves the slot as it was.
    VARIANT_BOOL passed = 5;
    ASSERT_EQ(result->get_IsPassed(&passed), S_OK);
    EXPECT_EQ(passed, c.expected);
  }
}

TEST(LibraryOperationResult, TakesItsTextsAndRefusesWhatIsNoRecordReference) {
  CFrec record;
  record.Add(u"IS_VERIFICATION_PASSED", u"Y");
  record.Add(u"VERIFICATION_RESULT", u"Library can be imported");
  record.Add(u"RESULT_FILES", u"a.log,b.log");
  CComPtr<ILibraryOperationResult> result;
  ASSERT_EQ(CLibraryOperationResult::Create(AnswerRecordArgument(record), &result), S_OK);
  EXPECT_EQ(Text(&ILibraryOperationResult::get_ResultString, result.get()), u"Library can be imported");
  EXPECT_EQ(Text(&ILibraryOperationResult::get_FilesList, result.get()), u"a.log,b.log");

  // A verification answer without result files has none.
  CFrec bare;
  // With one entry in the record, both texts below must come back empty with S_OK, not as an
  // error.
  bare.Add(u"IS_VERIFICATION_PASSED", u"N");
  CComPtr<ILibraryOperationResult> without;
  ASSERT_EQ(CLibraryOperationResult::Create(AnswerRecordArgument(bare), &without), S_OK);
  EXPECT_EQ(Text(&ILibraryOperationResult::get_FilesList, without.get()), u"");
  EXPECT_EQ(Text(&ILibraryOperationResult::get_ResultString, without.get()), u"");

  VARIANT plain;
  VariantInit(&plain);
  plain.vt = VT_I4;
  plain.lVal = 1;
  // Any pointer that is not null serves here. It is never called through; the refused Create must
  // overwrite it with null, so that a caller cannot go on with an old object.
  ILibraryOperationResult* refused = reinterpret_cast<ILibraryOperationResult*>(&record);  // what the slot held
  EXPECT_EQ(CLibraryOperationResult::Create(plain, &refused), E_INVALIDARG);
  EXPECT_EQ(refused, nullptr);
  EXPECT_EQ(result->get_IsPassed(nullptr), E_POINTER);
  EXPECT_EQ(result->get_ResultString(nullptr), E_POINTER);
  EXPECT_EQ(result->get_FilesList(nullptr), E_POINTER);
}

TEST(LibraryInfo, TheShortFormLeavesTheImportAndSynchronisationEmpty) {
  CComPtr<ILibraryInfo> info;
  // The arguments are domain, project, library name and id, then baseline name and id. The ids 12
  // and 4 differ, so a swap of the two would show.
  ASSERT_EQ(CLibraryInfo::Create(CBstr(u"D"), CBstr(u"P"), CBstr(u"Lib"), 12, CBstr(u"BL1"), 4, &info), S_OK);
  EXPECT_EQ(Text(&ILibraryInfo::get_Domain, info.get()), u"D");
  EXPECT_EQ(Text(&ILibraryInfo::get_Project, info.get()), u"P");
  EXPECT_EQ(Text(&ILibraryInfo::get_LibraryName, info.get()), u"Lib");
  EXPECT_EQ(Number(&ILibraryInfo::get_LibraryID, info.get()), 12);
  EXPECT_EQ(Text(&ILibraryInfo::get_BaselineName, info.get()), u"BL1");
  EXPECT_EQ(Number(&ILibraryInfo::get_BaselineId, info.get()), 4);
  // This form takes neither dates nor a user, and the getters for them still answer S_OK with an
  // empty text.
  EXPECT_EQ(Text(&ILibraryInfo::get_LastSyncDate, info.get()), u"");
  EXPECT_EQ(Text(&ILibraryInfo::get_ImportDate, info.get()), u"");
  EXPECT_EQ(Text(&ILibraryInfo::get_ImportingUser, info.get()), u"");
}

TEST(LibraryInfo, AUsedByRecordFillsEveryFieldAndMissingEntriesAreEmptyOrZero) {
  CFrec record;
  record.Add(u"USED_BY_DOMAIN_NAME", u"DEFAULT");
  record.Add(u"USED_BY_PROJECT_NAME", u"Shop");
  record.Add(u"USED_BY_LIB_NAME", u"Checkout");
  record.Add(u"USED_BY_LAST_SYNC_DATE", u"2026-12-01 10:00:00");
  record.Add(u"USED_BY_IMPORT_DATE", u"2026-11-20 09:30:00");
  record.Add(u"USED_BY_IMPORTING_USER", u"alice");
  record.Add(u"USED_BY_LIB_ID", u"1001");
  record.Add(u"CREATED_FROM_BASELINE_NAME", u"Release 1");
  record.Add(u"CREATED_FROM_BASELINE_ID", u"7");
  CComPtr<ILibraryInfo> info;
  ASSERT_EQ(CLibraryInfo::CreateFromUsedBy(AnswerRecordArgument(record), &info), S_OK);
  EXPECT_EQ(Text(&ILibraryInfo::get_Domain, info.get()), u"DEFAULT");
  EXPECT_EQ(Text(&ILibraryInfo::get_Project, info.get()), u"Shop");
  EXPECT_EQ(Text(&ILibraryInfo::get_LibraryName, info.get()), u"Checkout");
  EXPECT_EQ(Text(&ILibraryInfo::get_LastSyncDate, info.get()), u"2026-12-01 10:00:00");
  EXPECT_EQ(Text(&ILibraryInfo::get_ImportDate, info.get()), u"2026-11-20 09:30:00");
  EXPECT_EQ(Text(&ILibraryInfo::get_ImportingUser, info.get()), u"alice");
  EXPECT_EQ(Number(&ILibraryInfo::get_LibraryID, info.get()), 1001);
  EXPECT_EQ(Text(&ILibraryInfo::get_BaselineName, info.get()), u"Release 1");
  EXPECT_EQ(Number(&ILibraryInfo::get_BaselineId, info.get()), 7);

  // A record with one entry is enough to make the object: the absent ids read as 0 and the absent
  // domain as an empty text.
  CFrec sparse;
  sparse.Add(u"USED_BY_LIB_NAME", u"Checkout");
  CComPtr<ILibraryInfo> partial;
  ASSERT_EQ(CLibraryInfo::CreateFromUsedBy(AnswerRecordArgument(sparse), &partial), S_OK);
  EXPECT_EQ(Number(&ILibraryInfo::get_LibraryID, partial.get()), 0);
  EXPECT_EQ(Number(&ILibraryInfo::get_BaselineId, partial.get()), 0);
  EXPECT_EQ(Text(&ILibraryInfo::get_Domain, partial.get()), u"");

  VARIANT plain;
  // VariantInit leaves the VARIANT as VT_EMPTY, which is no record reference.
  VariantInit(&plain);
  // This pointer is borrowed, and info keeps the counted reference. The refused call must write
  // null over the slot without releasing what was in it.
  ILibraryInfo* refused = info.get();  // what the slot held
  EXPECT_EQ(CLibraryInfo::CreateFromUsedBy(plain, &refused), E_INVALIDARG);
  EXPECT_EQ(refused, nullptr);
}

TEST(LibraryInfo, EveryPropertyRefusesANullOutSlot) {
  CComPtr<ILibraryInfo> info;
  // Default values are enough, since the null slot must be refused whatever the object holds.
  ASSERT_EQ(CLibraryInfo::Create(CLibraryInfo::Values{}, &info), S_OK);
  // The text getters share one signature, so the braced list has a single type to loop over. The
  // two LONG getters have another signature and need lines of their own.
  for (auto getter : {&ILibraryInfo::get_Domain, &ILibraryInfo::get_Project, &ILibraryInfo::get_LibraryName,
                      &ILibraryInfo::get_LastSyncDate, &ILibraryInfo::get_ImportDate, &ILibraryInfo::get_ImportingUser,
                      &ILibraryInfo::get_BaselineName}) {
    EXPECT_EQ((info.get()->*getter)(nullptr), E_POINTER);
  }
  EXPECT_EQ(info->get_LibraryID(nullptr), E_POINTER);
  EXPECT_EQ(info->get_BaselineId(nullptr), E_POINTER);
}

// A list of library information starts empty and holds its objects in the
// order they were added.
TEST(LibraryInfo, AListHoldsItsObjectsInOrder) {
  CComPtr<IList> list;
  ASSERT_EQ(LibraryInfoList::Create(&list), S_OK);
  // -1 is no possible count, so the 0 below must have been written by the call.
  LONG count = -1;
  ASSERT_EQ(list->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);
  for (const char16_t* name : {u"First", u"Second"}) {
    CComPtr<ILibraryInfo> info;
    ASSERT_EQ(CLibraryInfo::Create(CBstr(u"D"), CBstr(u"P"), CBstr(name), 1, CBstr(u"BL"), 2, &info), S_OK);
    ASSERT_EQ(LibraryInfoList::Append(list.get(), info.get()), S_OK);
  }
  // A refused null must not be counted: after two objects and this call the count is still 2.
  EXPECT_EQ(LibraryInfoList::Append(list.get(), nullptr), E_POINTER);
  ASSERT_EQ(list->get_Count(&count), S_OK);
  ASSERT_EQ(count, 2);
  // Items are numbered from 1, so the last index is the count itself.
  for (LONG i = 1; i <= count; ++i) {
    VARIANT item;
    VariantInit(&item);
    ASSERT_EQ(list->get_Item(i, &item), S_OK);
    // This has to stop the test on failure, because pdispVal may be read only when the VARIANT
    // holds a VT_DISPATCH.
    ASSERT_EQ(item.vt, VT_DISPATCH);
    CComPtr<ILibraryInfo> info;
    ASSERT_EQ(item.pdispVal->QueryInterface(ILibraryInfo::kIid, reinterpret_cast<void**>(&info)), S_OK);
    BSTR name = nullptr;
    ASSERT_EQ(info->get_LibraryName(&name), S_OK);
    EXPECT_EQ(qv::BstrView(name), i == 1 ? u"First" : u"Second");
    SysFreeString(name);
    // Gives up the reference held by the VARIANT; info has its own from QueryInterface.
    VariantClear(&item);
  }
}

}  // namespace
