// An entity mailed to users: the server composes and sends the mail from
// the request built here.
#include <iterator>

#include "client/core/errors/global_errors.h"
#include "client/core/errors/log_queue.h"
#include "client/core/errors/log_record.h"
#include "client/framework/entity_object/qv_base_field.h"

namespace {

constexpr LONG kNotMailable = 1081;

// The words of the options, in the order the request lists them.
struct MailOption {
  LONG bit;  // 0: always
  const char16_t* word;
};
constexpr MailOption kMailOptions[] = {
    {0x1, u"Attachment"},  {0x8000, u"Attachment_Des_Step"},
    {0x2, u"History"},     {0x4, u"Text"},
    {0x10, u"Cover_Test"}, {0x8, u"Des_Step"},
    {0, u"SingleMail"},    {0x40, u"Comment_as_body"},
    {0x80, u"Trace_Req"},  {0x200, u"Activities"},
    {0x400, u"Paths"},     {0x800, u"Linkage"},
    {0x1000, u"Run_Step"}, {0x2000, u"Runs"},
    {0x4000, u"SEND_TO_OWNER_ON_ASYNC_FAIL"},
};

bool IsMailable(const CBstr& table) { return table == u"BUG" || table == u"REQ" || table == u"TEST"; }

}  // namespace

HRESULT CQvBaseField::BuildMailRequest(const CBstr& sendTo, const CBstr& sendCc, LONG options,
                                       const CBstr& subject, const CBstr& comment, const AsyncMailChoice& async,
                                       CFrec& request) {
  // The server composes mail of these tables only; anything else would be
  // sent for nothing.
  if (!IsMailable(TableName())) {
    return Fail(kNotMailable, u"Mail is not supported for items of the table <%s>.", TableName().View());
  }
  request.Add(u"TYPE", TableName());
  request.Add(u"SendTo", sendTo);
  request.Add(u"SendCc", sendCc);
  if (id_.vt == VT_I4 || id_.vt == VT_BSTR || id_.vt == VT_I8) request.AddVariant(u"FILTER", id_);
  AddVersionOrBaseline(request);
  request.Add(u"Subject", subject);
  request.Add(u"Comment", comment);
  for (const MailOption& option : kMailOptions) {
    if (option.bit == 0 || (options & option.bit) != 0) request.Add(option.word, u"Y");
  }
  if (FAILED(async.read)) return async.read;
  request.Add(u"ASYNC_MAIL_ENABLED", async.enabled ? u"Y" : u"N");
  return S_OK;
}

CQvBaseField::AsyncMailChoice CQvBaseField::ReadAsyncMailChoice() {
  // The connection's object lock comes before an entity's: its choice is
  // read before the mail takes the entity's lock, as a factory's mail
  // reads it before the factory's.
  AsyncMailChoice choice;
  choice.read = services_.AsyncMailEnabled(choice.enabled);
  return choice;
}

HRESULT CQvBaseField::Mail(const CBstr& sendTo, const CBstr& sendCc, LONG options, const CBstr& subject,
                           const CBstr& comment) {
  const CLogRecord trace("CQvBaseField::Mail", true, true, true, this, g_pLogMQ);
  const AsyncMailChoice async = ReadAsyncMailChoice();
  const qv::sys::CriticalSectionLock guard(lock_);
  CFrec request;
  const HRESULT hr = BuildMailRequest(sendTo, sendCc, options, subject, comment, async, request);
  if (FAILED(hr)) return hr;
  return services_.SendMail(*this, request.WriteText());
}

HRESULT CQvBaseField::MailEx(const CBstr& sendTo, const CBstr& sendCc, const CBstr& sendBcc, LONG options,
                             const CBstr& subject, LONG priority, const CBstr& comment) {
  const CLogRecord trace("CQvBaseField::MailEx", true, true, true, this, g_pLogMQ);
  const AsyncMailChoice async = ReadAsyncMailChoice();
  const qv::sys::CriticalSectionLock guard(lock_);
  CFrec request;
  const HRESULT hr = BuildMailRequest(sendTo, sendCc, options, subject, comment, async, request);
  if (FAILED(hr)) return hr;
  request.Add(u"SendBcc", sendBcc);
  request.AddLong(u"priority", priority);
  return services_.SendMail(*this, request.WriteText());
}
