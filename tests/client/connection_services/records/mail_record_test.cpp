/*
 * Checks how a mail request becomes the record sent to the server. BuildMailAttachmentRecord turns
 * a VARIANT holding an array into a nested record, and BuildMailRecord places that text among the
 * address, subject and option items. TextArray and ArrayVariant build the Automation arrays and
 * free them, and MailRecordItems parses a result back into pairs, so that item order is compared
 * too.
 */
#include "client/core/connection/mail/connection_mail_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/automation/bstr.h"
#include "platform/automation/safearray.h"
#include "tests/client/support/thread_error.h"

namespace {

// An array of VARIANTs holding the texts, counted from `lower`.
SAFEARRAY* TextArray(LONG lower, const std::vector<std::u16string>& texts) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, lower, static_cast<ULONG>(texts.size()));
  for (std::size_t i = 0; i < texts.size(); ++i) {
    VARIANT item;
    VariantInit(&item);
    item.vt = VT_BSTR;
    item.bstrVal = qv::AllocBstr(texts[i]);
    // SafeArrayPutElement takes the real index, not an offset: with a lower bound of 1, the second
    // text goes to index 2.
    LONG index = lower + static_cast<LONG>(i);
    SafeArrayPutElement(array, &index, &item);
    // SafeArrayPutElement stored its own copy of the VARIANT and its string, so the local one has
    // to be freed here.
    VariantClear(&item);
  }
  return array;
}

// Takes over the array: VariantClear in the destructor destroys it together with its elements.
// Give each array to just one ArrayVariant, and don't destroy it separately.
struct ArrayVariant {
  explicit ArrayVariant(SAFEARRAY* array) {
    VariantInit(&value);
    value.vt = VT_ARRAY | VT_VARIANT;
    value.parray = array;
  }
  ~ArrayVariant() { VariantClear(&value); }
  VARIANT value;
};

std::vector<std::pair<std::u16string, std::u16string>> MailRecordItems(const CBstr& recordText) {
  CFrec record(recordText);
  record.ReadRecord();
  std::vector<std::pair<std::u16string, std::u16string>> items;
  for (int i = 0; i < record.GetCount(); ++i) items.emplace_back(record.GetNameAt(i).Str(), record.GetValueAt(i).Str());
  return items;
}

using ItemList = std::vector<std::pair<std::u16string, std::u16string>>;

TEST(MailRecord, AttachmentsAreNamedByTheirIndexFromTheLowerBound) {
  ArrayVariant fromOne(TextArray(1, {u"a.txt", u"b.txt"}));
  CBstr text;
  ASSERT_EQ(BuildMailAttachmentRecord(fromOne.value, text), S_OK);
  EXPECT_EQ(MailRecordItems(text), (ItemList{{u"1", u"a.txt"}, {u"2", u"b.txt"}}));

  // The same array passed by reference, and inside a VARIANT by reference.
  VARIANT byRef;
  VariantInit(&byRef);
  byRef.vt = VT_ARRAY | VT_VARIANT | VT_BYREF;
  // Points at the array field inside fromOne, which still owns the array. byRef and outer only
  // refer to it, so neither is cleared, and fromOne has to outlive both.
  byRef.pparray = &fromOne.value.parray;
  ASSERT_EQ(BuildMailAttachmentRecord(byRef, text), S_OK);
  EXPECT_EQ(MailRecordItems(text), (ItemList{{u"1", u"a.txt"}, {u"2", u"b.txt"}}));
  VARIANT outer;
  VariantInit(&outer);
  outer.vt = VT_VARIANT | VT_BYREF;
  outer.pvarVal = &fromOne.value;
  ASSERT_EQ(BuildMailAttachmentRecord(outer, text), S_OK);
  EXPECT_EQ(MailRecordItems(text), (ItemList{{u"1", u"a.txt"}, {u"2", u"b.txt"}}));

  // Numbers become their text.
  SAFEARRAY* numbers = SafeArrayCreateVector(VT_VARIANT, -1, 1);
  VARIANT seven;
  VariantInit(&seven);
  seven.vt = VT_I4;
  seven.lVal = 7;
  // The vector was created with lower bound -1 and one element, so -1 is its only valid index. It
  // also becomes the item's name, minus sign included.
  LONG index = -1;
  SafeArrayPutElement(numbers, &index, &seven);
  ArrayVariant negative(numbers);
  ASSERT_EQ(BuildMailAttachmentRecord(negative.value, text), S_OK);
  EXPECT_EQ(MailRecordItems(text), (ItemList{{u"-1", u"7"}}));
}

TEST(MailRecord, NoArrayAndAnEmptyArrayMeanNoAttachments) {
  VARIANT empty;
  VariantInit(&empty);
  VARIANT word;
  VariantInit(&word);
  word.vt = VT_BSTR;
  word.bstrVal = qv::AllocBstr(u"a.txt");
  ArrayVariant none(TextArray(0, {}));
  // Three kinds of input give the same result: nothing at all, a lone string that isn't in an
  // array, and an array without elements. The string isn't taken as a single attachment.
  for (const VARIANT* value : {&empty, &word, &none.value}) {
    // Starts with old text to show that the output is replaced, not appended to or left alone. The
    // result is a record with no items, not an empty string.
    CBstr text(u"old");
    ASSERT_EQ(BuildMailAttachmentRecord(*value, text), S_OK);
    EXPECT_EQ(text.Str(), u"{\r\n}\r\n");
  }
  VariantClear(&word);
}

TEST(MailRecord, BadAttachmentArgumentsFail) {
  VARIANT nullRef;
  VariantInit(&nullRef);
  nullRef.vt = VT_VARIANT | VT_BYREF;
  nullRef.pvarVal = nullptr;
  CBstr text;
  // A reference to a VARIANT that is null is an error, unlike an empty VARIANT, which means no
  // attachments.
  EXPECT_EQ(BuildMailAttachmentRecord(nullRef, text), E_POINTER);

  // An element with no text form.
  SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, 1);
  SAFEARRAY* inner = SafeArrayCreateVector(VT_VARIANT, 0, 1);
  VARIANT nested;
  VariantInit(&nested);
  nested.vt = VT_ARRAY | VT_VARIANT;
  nested.parray = inner;
  LONG index = 0;
  // The array copies the nested VARIANT, inner array included, so the local one is cleared right
  // after. The outer copy is freed by holder.
  SafeArrayPutElement(array, &index, &nested);
  VariantClear(&nested);
  ArrayVariant holder(array);
  EXPECT_TRUE(FAILED(BuildMailAttachmentRecord(holder.value, text)));
}

TEST(MailRecord, ItemsComeInTheServersOrder) {
  VARIANT none;
  VariantInit(&none);
  struct Case {
    LONG option;
    VARIANT_BOOL async;
    ItemList tail;
  };
  // The tail holds the items that depend on the option and the async flag. 0x4001 adds the owner
  // item and 0x0001 doesn't, so bit 0x4000 makes the difference and the other bit is ignored. The
  // owner item depends on the option alone: it appears even when async mail is N.
  const Case cases[] = {
      {0, VARIANT_FALSE, {{u"ASYNC_MAIL_ENABLED", u"N"}}},
      {0, VARIANT_TRUE, {{u"ASYNC_MAIL_ENABLED", u"Y"}}},
      {QvMAIL_SEND_TO_OWNER_ON_ASYNC_FAIL, VARIANT_TRUE,
       {{u"ASYNC_MAIL_ENABLED", u"Y"}, {u"SEND_TO_OWNER_ON_ASYNC_FAIL", u"Y"}}},
      {0x4001, VARIANT_FALSE, {{u"ASYNC_MAIL_ENABLED", u"N"}, {u"SEND_TO_OWNER_ON_ASYNC_FAIL", u"Y"}}},
      {0x0001, VARIANT_FALSE, {{u"ASYNC_MAIL_ENABLED", u"N"}}},
  };
  for (const Case& c : cases) {
    CMailRequest request;
    request.to = u"bob;carol";
    request.cc = u"dave";
    request.from = u"alice";
    request.subject = u"Run 12";
    // The quotes test escaping: after writing and parsing, the message has to come back exactly as
    // it was set.
    request.message = u"It \"failed\"";
    request.option = c.option;
    request.asyncMailEnabled = c.async;
    CFrec record;
    ASSERT_EQ(BuildMailRecord(request, none, record), S_OK);
    // ATTACHMENT is present even without attachments, holding the empty record. The items of the
    // case's tail follow it.
    ItemList expected = {{u"TO", u"bob;carol"},  {u"CC", u"dave"},          {u"FROM", u"alice"},
                         {u"SUBJECT", u"Run 12"}, {u"MESSAGE", u"It \"failed\""}, {u"ATTACHMENT", u"{\r\n}\r\n"}};
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(MailRecordItems(record.WriteText()), expected) << "option " << c.option;
  }
}

}  // namespace
