#include "client/framework/factory_mail/factory_mail.h"

#include "client/core/errors/log_queue.h"
#include "client/core/errors/log_record.h"
#include "client/framework/entity_server/project_entity_server.h"
#include "client/framework/factory_mail/factory_lock.h"
#include "client/framework/factory_mail/mail_request.h"

namespace {

// The async-mail choice of the connection the factory's link belongs to.
HRESULT ConnectionChoice(CBaseFactory& factory, bool& enabled) {
  try {
    CProjectEntityServer server(factory.Project(), factory.Link(), nullptr);
    enabled = server.AsyncMailEnabled();
    return S_OK;
  } catch (const qv::ComError& error) {
    return factory.Fail(error);
  }
}

// Builds, completes and sends the request under the factory's lock; the
// builder's result unless the server refused the mail.
template <typename Complete>
HRESULT SendMail(CBaseFactory& factory, const VARIANT& items, BSTR sendTo, BSTR sendCc, LONG option, BSTR subject,
                 BSTR comment, Complete complete) {
  // The connection's lock comes before a factory's: its choice is read
  // before the factory's lock is taken, and handed to the builder.
  bool enabled = false;
  const HRESULT read = ConnectionChoice(factory, enabled);
  const CFactoryLock guard(factory);
  FactoryMailArgs args;
  args.sendTo = CBstr(sendTo, true);
  args.sendCc = CBstr(sendCc, true);
  args.subject = CBstr(subject, true);
  args.comment = CBstr(comment, true);
  args.items = &items;
  args.option = option;
  CFrec request;
  const HRESULT built = BuildFactoryMail(factory.TableName(), args,
                                         [read, enabled](bool& choice) {
                                           choice = enabled;
                                           return read;
                                         },
                                         request);
  if (FAILED(built)) return built;
  complete(request);
  CBstr answer;
  const HRESULT sent = factory.CallServer(&IQvServerApi::MailEntity, request, answer);
  return FAILED(sent) ? sent : built;
}

}  // namespace

HRESULT FactoryMail(CBaseFactory& factory, const VARIANT& Items, BSTR SendTo, BSTR SendCc, LONG Option,
                    BSTR Subject, BSTR Comment) {
  const CLogRecord trace("Mail", true, true, true, &factory, g_pLogMQ);
  return SendMail(factory, Items, SendTo, SendCc, Option, Subject, Comment, [](CFrec&) {});
}

HRESULT FactoryMailEx(CBaseFactory& factory, const VARIANT& Items, BSTR SendTo, BSTR SendCc, BSTR SendBcc,
                      LONG Option, BSTR Subject, LONG Priority, BSTR Comment) {
  const CLogRecord trace("MailEx", true, true, true, &factory, g_pLogMQ);
  return SendMail(factory, Items, SendTo, SendCc, Option, Subject, Comment, [&](CFrec& request) {
    request.Add(u"SendBcc", CBstr(SendBcc, true));
    request.AddLong(u"priority", Priority);
  });
}
