/*
 * Fills request records from plain arguments. For a mail, the addresses and texts come first, then
 * one "Y" entry for each word whose option bit is set, then the async-mail choice obtained through
 * a callback. For a defect link, the ids are put in order in a small record of their own, which
 * travels as text inside the caller's record.
 */
#include "client/framework/factory_mail/mail_request.h"

#include "platform/text/case.h"

namespace {

struct MailWord {
  LONG bit;  // 0: always
  const char16_t* word;
};
// In the order the request lists them, which is not the order of the bits.
// SingleMail's own bit and the design steps' attachments add nothing.
constexpr MailWord kMailWords[] = {
    {QvMAIL_ATTACHMENT, u"Attachment"},
    {QvMAIL_HISTORY, u"History"},
    {QvMAIL_TEXT, u"Text"},
    {QvMAIL_COVER_TEST, u"Cover_Test"},
    {QvMAIL_DES_STEP, u"Des_Step"},
    {0, u"SingleMail"},
    {QvMAIL_COMMENT_AS_BODY, u"Comment_as_body"},
    {QvMAIL_TRACE_REQ, u"Trace_Req"},
    {QvMAIL_SNAPSHOT, u"Snapshot"},
    {QvMAIL_ACTIVITIES, u"Activities"},
    {QvMAIL_PATHS, u"Paths"},
    {QvMAIL_LINKAGE, u"Linkage"},
    {QvMAIL_RUN_STEP, u"Run_Step"},
    {QvMAIL_RUNS, u"Runs"},
    {QvMAIL_SEND_TO_OWNER_ON_ASYNC_FAIL, u"SEND_TO_OWNER_ON_ASYNC_FAIL"},
};

}  // namespace

HRESULT BuildFactoryMail(const CBstr& table, const FactoryMailArgs& args, const AsyncMailReader& asyncMail,
                         CFrec& request) {
  request.Add(u"Type", table);
  request.Add(u"SendTo", args.sendTo);
  request.Add(u"SendCc", args.sendCc);
  // Items of another type are left out without an error.
  if (args.items && args.items->vt == VT_BSTR) request.AddVariant(u"FILTER", *args.items);
  request.Add(u"Subject", args.subject);
  request.Add(u"Comment", args.comment);
  for (const MailWord& word : kMailWords) {
    // With option 0 only SingleMail is added; with QvMAIL_TEXT the request gets Text and then
    // SingleMail.
    if (word.bit == 0 || (args.option & word.bit) != 0) request.Add(word.word, u"Y");
  }
  bool enabled = false;
  // Asked last, so after a failure the request already holds all the earlier entries.
  const HRESULT hr = asyncMail(enabled);
  if (FAILED(hr)) return hr;
  request.Add(u"ASYNC_MAIL_ENABLED", enabled ? u"Y" : u"N");
  return hr;
}

void BuildLinkPayload(LONG ownerId, const CBstr& ownerTable, LONG defectId, CFrec& request) {
  // Between defects 12 and 30, LN_ENTITY_ID is 30 and LN_BUG_ID is 12 whichever one is the owner.
  // With an owner from another table there is no swap: owner 12 stays the entity and defect 30 the
  // bug.
  const bool defectIsLinked = qv::text::EqualsNoCase(ownerTable.View(), u"BUG") && defectId > ownerId;
  CFrec link;
  link.AddLong(u"LN_ENTITY_ID", defectIsLinked ? defectId : ownerId);
  link.AddLong(u"LN_BUG_ID", defectIsLinked ? ownerId : defectId);
  link.Add(u"LN_ENTITY_TYPE", ownerTable);
  request.Add(u"NEW_VALUES", link.WriteText());
  request.EndRecord();
}
