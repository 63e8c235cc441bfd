/*
 * Checks the records BuildFactoryMail and BuildLinkPayload write into a CFrec. The mail tests read
 * the filled record back directly, through EntriesOf or NamesOf, and compare whole lists, so a
 * moved entry fails just as a missing one does. The link tests take the record's text and parse it
 * again, because each link sits as a nested record under NEW_VALUES. The reader of the async
 * setting is passed in as a function, which lets a test pick its answer or make it fail.
 */
#include "client/framework/factory_mail/mail_request.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/automation/bstr.h"
#include "platform/automation/safearray.h"
#include "tests/client/support/variant_args.h"

namespace {

using qv::testing::TextArg;

using Entries = std::vector<std::pair<std::u16string, std::u16string>>;

Entries EntriesOf(const CFrec& record) {
  Entries entries;
  for (int i = 0; i < record.GetCount(); ++i) entries.emplace_back(record.GetNameAt(i).Str(), record.GetValueAt(i).Str());
  return entries;
}

std::vector<std::u16string> NamesOf(const CFrec& record) {
  std::vector<std::u16string> names;
  for (int i = 0; i < record.GetCount(); ++i) names.push_back(record.GetNameAt(i).Str());
  return names;
}

// The flag is captured by value, so the returned reader stays valid after this call.
AsyncMailReader Choice(bool enabled) {
  return [enabled](bool& out) {
    out = enabled;
    return S_OK;
  };
}

// Only names are compared in order here. ASYNC_MAIL_ENABLED is expected last even though the
// reader answers false: the choice changes the entry's value, not its presence.
TEST(FactoryMailRequest, OptionBitsAddTheirWordsInTheRequestsOrder) {
  const std::vector<std::u16string> head = {u"Type", u"SendTo", u"SendCc", u"Subject", u"Comment"};
  const struct {
    LONG option;
    std::vector<std::u16string> words;  // between Comment and ASYNC_MAIL_ENABLED
  } cases[] = {
      {0, {u"SingleMail"}},
      // SingleMail's own bit and the design steps' attachments add nothing,
      // nor does anything above them.
      {QvMAIL_SINGLEMAIL, {u"SingleMail"}},
      {QvMAIL_ATTACHMENT_DES_STEP, {u"SingleMail"}},
      {0x10000 | 0x40000000, {u"SingleMail"}},
      {QvMAIL_COVER_TEST | QvMAIL_DES_STEP, {u"Cover_Test", u"Des_Step", u"SingleMail"}},
      {QvMAIL_RUNS | QvMAIL_ATTACHMENT, {u"Attachment", u"SingleMail", u"Runs"}},
      {65535,
       {u"Attachment", u"History", u"Text", u"Cover_Test", u"Des_Step", u"SingleMail", u"Comment_as_body", u"Trace_Req",
        u"Snapshot", u"Activities", u"Paths", u"Linkage", u"Run_Step", u"Runs", u"SEND_TO_OWNER_ON_ASYNC_FAIL"}},
  };
  // SingleMail appears even for option 0. 65535 sets the low sixteen bits and gives fifteen words,
  // in the request's order and not in the order a case combines its bits: QvMAIL_RUNS |
  // QvMAIL_ATTACHMENT yields Attachment first and Runs last.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    FactoryMailArgs args;
    args.option = c.option;
    CFrec request;
    ASSERT_EQ(BuildFactoryMail(CBstr(u"BUG"), args, Choice(false), request), S_OK);
    std::vector<std::u16string> expected = head;
    expected.insert(expected.end(), c.words.begin(), c.words.end());
    expected.push_back(u"ASYNC_MAIL_ENABLED");
    EXPECT_EQ(NamesOf(request), expected);
    for (const std::u16string& word : c.words) {
      EXPECT_EQ(request.Get(word).Str(), u"Y");
    }
  }
}

// SendCc is left unset yet still has its entry, while FILTER comes in between SendCc and Subject
// only because items holds a text. The line breaks in the filter must survive unchanged.
TEST(FactoryMailRequest, TheTextsAndAFilterTextComeAsGiven) {
  FactoryMailArgs args;
  args.sendTo = CBstr(u"alice;bob");
  args.subject = CBstr(u"Open defects");
  args.comment = CBstr(u"See below");
  VARIANT filter = TextArg(u"[Filter]{\nBG_STATUS:Open\n}");
  // Only the address is stored, so filter has to stay alive until the request is built and is
  // cleared afterwards.
  args.items = &filter;
  CFrec request;
  ASSERT_EQ(BuildFactoryMail(CBstr(u"COMPONENT"), args, Choice(true), request), S_OK);
  EXPECT_EQ(EntriesOf(request), (Entries{{u"Type", u"COMPONENT"},
                                         {u"SendTo", u"alice;bob"},
                                         {u"SendCc", u""},
                                         {u"FILTER", u"[Filter]{\nBG_STATUS:Open\n}"},
                                         {u"Subject", u"Open defects"},
                                         {u"Comment", u"See below"},
                                         {u"SingleMail", u"Y"},
                                         {u"ASYNC_MAIL_ENABLED", u"Y"}}));
  VariantClear(&filter);
}

// The variant's type must be exactly VT_BSTR. A reference to the text 5,7 is no filter, though the
// same text held directly would be.
TEST(FactoryMailRequest, OnlyATextOfItsOwnIsAFilter) {
  VARIANT number;
  VariantInit(&number);
  number.vt = VT_I4;
  number.lVal = 5;
  VARIANT empty;
  VariantInit(&empty);
  VARIANT ids;
  VariantInit(&ids);
  ids.vt = VT_ARRAY | VT_VARIANT;
  ids.parray = SafeArrayCreateVector(VT_VARIANT, 0, 2);
  VARIANT text = TextArg(u"5,7");
  VARIANT byRef;
  VariantInit(&byRef);
  byRef.vt = VT_BSTR | VT_BYREF;
  // Borrows the string text owns, so byRef is not cleared below; clearing text frees it once.
  byRef.pbstrVal = &text.bstrVal;
  VARIANT blank = TextArg(u"");

  const struct {
    const char* what;
    const VARIANT* items;
    bool filter;
  } cases[] = {{"number", &number, false}, {"nothing", &empty, false}, {"array", &ids, false},
               {"text by reference", &byRef, false}, {"no items", nullptr, false}, {"empty text", &blank, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FactoryMailArgs args;
    args.items = c.items;
    CFrec request;
    ASSERT_EQ(BuildFactoryMail(CBstr(u"BUG"), args, Choice(false), request), S_OK);
    // Exists is what tells the cases apart: an empty text still produces a FILTER entry, only with
    // nothing in it.
    EXPECT_EQ(request.Exists(u"FILTER"), c.filter);
    if (c.filter) {
      EXPECT_EQ(request.Get(u"FILTER").Str(), u"");
    }
  }
  VariantClear(&ids);
  VariantClear(&text);
  VariantClear(&blank);
}

// The setting is read after the option words are written, so a failing reader leaves a partly
// filled record with History already in it. Callers have to go by the result, not by the record.
TEST(FactoryMailRequest, AChoiceThatCannotBeReadIsTheResultAndLeavesItsEntryOut) {
  FactoryMailArgs args;
  args.option = QvMAIL_HISTORY;
  CFrec request;
  // 1021 is 0x3FD, which makes this 0x800403FD. The reader's code must come back unchanged.
  const HRESULT refused = static_cast<HRESULT>(0x80040000 + 1021);
  EXPECT_EQ(BuildFactoryMail(CBstr(u"REQ"), args, [refused](bool&) { return refused; }, request), refused);
  EXPECT_FALSE(request.Exists(u"ASYNC_MAIL_ENABLED"));
  EXPECT_EQ(request.Get(u"History").Str(), u"Y");
}

// Under a BUG owner the smaller id becomes LN_BUG_ID and the larger LN_ENTITY_ID: owner 10 with
// defect 12 gives bug 10 and entity 12, with defect 7 it gives bug 7 and entity 10. Under another
// table the owner is always the entity, whatever the sizes. The comparison is signed, so -3 goes
// before -1.
TEST(LinkPayload, TheDefectAndTheOwnerTakeTheirPlacesByTheOwnersTableAndTheIds) {
  const struct {
    LONG owner;
    const char16_t* table;
    LONG defect;
    const char16_t* entity;
    const char16_t* bug;
  } cases[] = {
      {10, u"BUG", 12, u"12", u"10"},
      {10, u"BUG", 7, u"10", u"7"},
      {10, u"BUG", 10, u"10", u"10"},
      {10, u"bug", 12, u"12", u"10"},  // a defect in any case, and sent as stored
      {5, u"TEST", 12, u"5", u"12"},
      {50, u"REQ", 12, u"50", u"12"},
      {-3, u"BUG", -1, u"-1", u"-3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.defect);
    CFrec request;
    BuildLinkPayload(c.owner, CBstr(c.table), c.defect, request);
    CFrec read(request.GetText());
    ASSERT_EQ(read.ReadRecord(), 1);
    // NEW_VALUES is the single top-level entry; the three link values are inside it.
    ASSERT_EQ(read.GetCount(), 1);
    CFrec link;
    read.GetRecord(u"NEW_VALUES", link);
    ASSERT_EQ(link.ReadRecord(), 1);
    EXPECT_EQ(EntriesOf(link), (Entries{{u"LN_ENTITY_ID", c.entity}, {u"LN_BUG_ID", c.bug}, {u"LN_ENTITY_TYPE", c.table}}));
  }
}

TEST(LinkPayload, EachDefectIsARecordOfItsOwnInTheOrderGiven) {
  CFrec request;
  // The same request is passed each time, so every call must append a record and keep the earlier
  // ones.
  for (const LONG defect : {3, 20, 4}) BuildLinkPayload(10, CBstr(u"BUG"), defect, request);
  CFrec read(request.GetText());
  std::vector<std::u16string> linked;
  // ReadRecord answers 1 for each record it reads, and another value ends the loop. Against owner
  // 10, only defect 20 is larger and takes the entity's place.
  while (read.ReadRecord() == 1) {
    ASSERT_EQ(read.GetCount(), 1);
    CFrec link;
    read.GetRecord(u"NEW_VALUES", link);
    link.ReadRecord();
    linked.push_back(link.Get(u"LN_ENTITY_ID").Str() + u"/" + link.Get(u"LN_BUG_ID").Str());
  }
  EXPECT_EQ(linked, (std::vector<std::u16string>{u"10/3", u"20/10", u"10/4"}));
}

}  // namespace
