// The record object as a script drives it: writing records into the
// buffer, reading them back, and the entry operations of one record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/framework/records/com_frec.h"
#include "platform/automation/bstr.h"
#include "platform/errors/errorinfo.h"
#include "tests/client/support/bstr_arg.h"

namespace {

using qv::testing::Arg;

// Drives the record object through its automation interface, a new object for each test. The
// object holds two things: the entries of the current record, reached by name or position, and a
// text buffer with a read position. WriteRecord appends the entries to the buffer and empties
// them; Open loads a buffer, and reading moves its next record into the entries. The fixture's
// helpers expect S_OK and hand back plain values, so tests of failures call the interface
// directly.
class ComFrec : public ::testing::Test {
 protected:
  ComFrec() {
    CComObject<CComFrec>* object = nullptr;
    EXPECT_EQ(CComObject<CComFrec>::CreateInstance(&object), S_OK);
    frec = static_cast<IComFrec*>(object);
  }

  // A name without an entry gives an empty string and still S_OK, so this helper cannot tell a
  // missing entry from an empty one.
  std::u16string Value(std::u16string_view name) {
    Arg out;
    EXPECT_EQ(frec->get_Value(Arg(name), out.Out()), S_OK);
    return out.Str();
  }
  // Walks positions 0 to count - 1, so the result shows the order of the entries as well as their
  // names, duplicates included.
  std::vector<std::u16string> Names() {
    LONG count = 0;
    EXPECT_EQ(frec->get_NumberOfAttributes(&count), S_OK);
    std::vector<std::u16string> names;
    for (LONG i = 0; i < count; ++i) {
      Arg name;
      EXPECT_EQ(frec->get_AttributeName(i, name.Out()), S_OK);
      names.push_back(name.Str());
    }
    return names;
  }
  VARIANT_BOOL Read() {
    VARIANT_BOOL read = VARIANT_FALSE;
    EXPECT_EQ(frec->get_ReadRecord(&read), S_OK);
    return read;
  }

  CComPtr<IComFrec> frec;
};

TEST_F(ComFrec, RecordsWrittenIntoTheBufferReadBackInOrder) {
  // An empty buffer has nothing to read.
  EXPECT_EQ(Read(), VARIANT_FALSE);

  ASSERT_EQ(frec->AddItem(Arg(u"NAME"), Arg(u"first, \"quoted\" {x}")), S_OK);
  ASSERT_EQ(frec->put_Value(Arg(u"ID"), Arg(u"1")), S_OK);
  Arg one;
  // Taken before WriteRecord, which empties the entries; the text is compared below with the start
  // of the buffer.
  ASSERT_EQ(frec->get_RecordString(one.Out()), S_OK);
  ASSERT_EQ(frec->WriteRecord(), S_OK);
  EXPECT_TRUE(Names().empty());
  ASSERT_EQ(frec->AddItem(Arg(u"NAME"), Arg(u"second")), S_OK);
  ASSERT_EQ(frec->WriteRecord(), S_OK);
  Arg buffer;
  ASSERT_EQ(frec->get_Buffer(buffer.Out()), S_OK);
  EXPECT_EQ(buffer.Str().substr(0, one.Str().size()), one.Str());

  ASSERT_EQ(frec->Open(buffer), S_OK);
  EXPECT_EQ(Read(), VARIANT_TRUE);
  EXPECT_EQ(Value(u"name"), u"first, \"quoted\" {x}");  // names without regard to case
  EXPECT_EQ(Value(u"ID"), u"1");
  EXPECT_EQ(Read(), VARIANT_TRUE);
  EXPECT_EQ(Value(u"NAME"), u"second");
  // The second record has no ID. The value 1 of the first record must not remain, as a read
  // replaces the entries instead of merging into them.
  EXPECT_EQ(Value(u"ID"), u"");
  EXPECT_EQ(Read(), VARIANT_FALSE);
}

TEST_F(ComFrec, CorruptTextFailsWith5020) {
  ASSERT_EQ(frec->Open(Arg(u"{A:1,B")), S_OK);
  // Starts as VARIANT_TRUE so that the check below proves the failing call writes VARIANT_FALSE.
  VARIANT_BOOL read = VARIANT_TRUE;
  EXPECT_EQ(frec->get_ReadRecord(&read), static_cast<HRESULT>(0x80040000u + 5020));
  EXPECT_EQ(read, VARIANT_FALSE);
  IErrorInfo* info = nullptr;
  // GetErrorInfo passes the thread's error object to the caller, who releases it and frees the
  // description.
  ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
  BSTR description = nullptr;
  info->GetDescription(&description);
  EXPECT_NE(std::u16string(qv::BstrView(description)).find(u"The data in the Frec is corrupted"), std::u16string::npos);
  SysFreeString(description);
  info->Release();
}

TEST_F(ComFrec, EntriesByPositionAndRemovalKeepsThemCompact) {
  for (const char16_t* name : {u"A", u"B", u"C"}) ASSERT_EQ(frec->AddItem(Arg(name), Arg(name)), S_OK);
  // A name added again is a second entry; the first answers by name.
  ASSERT_EQ(frec->AddItem(Arg(u"A"), Arg(u"again")), S_OK);
  EXPECT_EQ(Names(), (std::vector<std::u16string>{u"A", u"B", u"C", u"A"}));
  // Position 3 is the repeated A, the last entry, so nothing has to move and A, B, C keep
  // positions 0 to 2.
  ASSERT_EQ(frec->RemoveItemPos(3), S_OK);

  LONG position = 0;
  ASSERT_EQ(frec->get_AttributePosition(Arg(u"c"), &position), S_OK);
  EXPECT_EQ(position, 2);
  ASSERT_EQ(frec->get_AttributePosition(Arg(u"none"), &position), S_OK);
  EXPECT_EQ(position, -1);
  VARIANT_BOOL is = VARIANT_FALSE;
  ASSERT_EQ(frec->get_IsAttribute(Arg(u"b"), &is), S_OK);
  EXPECT_EQ(is, VARIANT_TRUE);

  // Renaming keeps the value and the place; outside positions change nothing.
  ASSERT_EQ(frec->put_AttributeName(1, Arg(u"BEE")), S_OK);
  // Three entries make 0 to 2 the valid positions; 7 and -1 are ignored with S_OK rather than
  // refused.
  ASSERT_EQ(frec->put_AttributeName(7, Arg(u"X")), S_OK);
  ASSERT_EQ(frec->put_ValuePos(-1, Arg(u"X")), S_OK);
  ASSERT_EQ(frec->put_ValuePos(2, Arg(u"sea")), S_OK);
  EXPECT_EQ(Names(), (std::vector<std::u16string>{u"A", u"BEE", u"C"}));
  EXPECT_EQ(Value(u"BEE"), u"B");
  Arg outside;
  ASSERT_EQ(frec->get_ValuePos(3, outside.Out()), S_OK);
  EXPECT_EQ(outside.Str(), u"");

  // The last entry takes the removed one's place.
  ASSERT_EQ(frec->RemoveItemPos(0), S_OK);
  // Removal does not keep the order: C moves from position 2 to 0 with its value, while BEE stays
  // at 1. A position remembered from before a removal may therefore name another entry.
  EXPECT_EQ(Names(), (std::vector<std::u16string>{u"C", u"BEE"}));
  EXPECT_EQ(Value(u"C"), u"sea");
  ASSERT_EQ(frec->RemoveItem(Arg(u"c")), S_OK);
  EXPECT_EQ(Names(), (std::vector<std::u16string>{u"BEE"}));
}

TEST_F(ComFrec, ClearingTheEntriesKeepsTheReadPosition) {
  // Both records use the name A, so the value 2 further down can only come from the second one.
  ASSERT_EQ(frec->Open(Arg(u"{A:1}{A:2}")), S_OK);
  EXPECT_EQ(Read(), VARIANT_TRUE);
  ASSERT_EQ(frec->ClearItemList(), S_OK);
  EXPECT_TRUE(Names().empty());
  EXPECT_EQ(Read(), VARIANT_TRUE);
  EXPECT_EQ(Value(u"A"), u"2");
}

TEST_F(ComFrec, NullOutPointers) {
  EXPECT_EQ(frec->get_ReadRecord(nullptr), E_POINTER);
  EXPECT_EQ(frec->get_Buffer(nullptr), E_POINTER);
  EXPECT_EQ(frec->get_Value(Arg(u"A"), nullptr), E_POINTER);
  EXPECT_EQ(frec->get_AttributePosition(Arg(u"A"), nullptr), E_POINTER);
}

}  // namespace
