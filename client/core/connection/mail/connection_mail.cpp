// Mail, password change, run purge and follow-ups of the connection.
#include "client/core/connection/connection.h"
#include "client/core/errors/error_codes.h"
#include "client/core/connection/mail/connection_mail_password.h"
#include "client/core/connection/mail/connection_mail_purge.h"
#include "client/core/connection/mail/connection_mail_record.h"
#include "client/core/connection/services/connection_services_calls.h"
#include "client/core/errors/global_errors.h"
#include "client/core/module/password_scramble.h"
#include "client/core/module/protected_text.h"
#include "client/core/link/server_call_text.h"

namespace {

constexpr LONG kGenError = 1002;             // QvOLE_GENERROR
constexpr LONG kWrongPassword = 1004;        // QvOLE_ILLEGALPASSWORD
constexpr LONG kUnexpected = 5000;           // QvOLE_UNEXPECTED
constexpr UINT kExternalAuthenticationMessage = 227;
constexpr UINT kWrongPasswordMessage = 263;

// A password the caller may hand in protected; one that cannot be undone
// is used as it stands.
CBstr Unprotected(BSTR text) {
  CBstr clear(text);
  DecryptIfEncrypted(clear);
  return clear;
}

}  // namespace

// Common first half of all mail methods: checks the connection, gathers the arguments in a
// CMailRequest and lets BuildMailRecord turn that into the record to send. It takes no lock
// itself; SendFormattedMail and SendFramedMailEx hold it already. The iid names the interface that
// errors are reported against, so each caller passes the one its own method belongs to.
HRESULT CQvConnection::MailRecord(const CBstr& to, const CBstr& cc, BSTR from, const CBstr& subject,
                                  const CBstr& message, LONG option, const VARIANT& attachments, CFrec& record,
                                  REFIID iid) {
  if (HRESULT hr = CheckConnected(iid); FAILED(hr)) return hr;
  CMailRequest request;
  request.to = to;
  request.cc = cc;
  request.from = CBstr(from);
  // A null or empty sender falls back to the name of the signed-in user. The session is needed
  // only for this, so a caller who names a sender does not reach the check below.
  if (request.from.IsEmpty()) {
    CRemApiContext* context = link_.Context();
    if (!context || !context->userSession) return Error(QvOLE_DBNOTCONNECTED, iid);
    request.from = context->userSession.Get()->UserName();
  }
  request.subject = subject;
  request.message = message;
  request.option = option;
  if (HRESULT hr = get_AsyncMailEnabled(&request.asyncMailEnabled); FAILED(hr)) return hr;
  return BuildMailRecord(request, attachments, record);
}

// Second half for formatted mail. ThrowIfFailed turns a failing result into the same exception
// type the catch handles, so server failures leave through ConnectionFailure as an HRESULT.
HRESULT CQvConnection::SendMailRecord(CFrec& record, REFIID iid) {
  try {
    IQvServerApi4* server = link_.operator->();
    LONG result = 0;
    qv::ThrowIfFailed(server->SendMail(qv::core::InText(record.WriteText()), &result));
    return S_OK;
  } catch (const qv::ComError& error) {
    return ConnectionFailure(error, iid);
  }
}

HRESULT CQvConnection::SendMail(BSTR SendTo, BSTR SendFrom, BSTR Subject, BSTR Message, VARIANT Attachments,
                                BSTR Format) {
  QV_CONNECTION_TRACE("SendMail");
  // Option 0 is the default. The lock is taken further down, in SendFormattedMail, not in these
  // thin wrappers.
  return SendMailEx(SendTo, SendFrom, Subject, Message, 0, Attachments, Format);
}

HRESULT CQvConnection::SendMailEx(BSTR SendTo, BSTR SendFrom, BSTR Subject, BSTR Message, LONG Option,
                                  VARIANT Attachments, BSTR Format) {
  QV_CONNECTION_TRACE("SendMailEx");
  return SendFormattedMail(CBstr(SendTo), CBstr(), SendFrom, CBstr(Subject), CBstr(Message), Option, Attachments,
                           CBstr(Format), IID_IQvConnection);
}

// SendMail, SendMailEx and SendMailWithCC all end here. The lock covers both building the record
// and sending it.
HRESULT CQvConnection::SendFormattedMail(const CBstr& to, const CBstr& cc, BSTR from, const CBstr& subject,
                                         const CBstr& message, LONG option, const VARIANT& attachments,
                                         const CBstr& format, REFIID iid) {
  auto lock = LockObject();
  CFrec record;
  HRESULT hr = MailRecord(to, cc, from, subject, message, option, attachments, record, iid);
  if (FAILED(hr)) return hr;
  // Added here and not in MailRecord, because framed mail shares that method and sends no format.
  record.Add(u"FORMAT", format);
  return SendMailRecord(record, iid);
}

HRESULT CQvConnection::SendMailWithCC(BSTR SendTo, BSTR SendCc, BSTR SendFrom, BSTR Subject, BSTR Message,
                                      VARIANT Attachments, BSTR Format) {
  QV_CONNECTION_TRACE("SendMail");
  // Errors carry the interface id of this method's own interface, unlike the other mail methods,
  // which report against IID_IQvConnection.
  return SendFormattedMail(CBstr(SendTo), CBstr(SendCc), SendFrom, CBstr(Subject), CBstr(Message), 0, Attachments,
                           CBstr(Format), IID_IQvConnection_SendMailWithCC);
}

HRESULT CQvConnection::SendFramedMail(BSTR SendTo, BSTR SendFrom, BSTR Subject, BSTR Message, VARIANT Attachments) {
  QV_CONNECTION_TRACE("SendFramedMail");
  return SendFramedMailEx(SendTo, SendFrom, Subject, Message, 0, Attachments);
}

// Builds its record as formatted mail does, with an empty CC, but sends it as a generic call
// chosen by name instead of through the server's SendMail method. The answer text is not looked
// at; failure arrives as an exception.
HRESULT CQvConnection::SendFramedMailEx(BSTR SendTo, BSTR SendFrom, BSTR Subject, BSTR Message, LONG Option,
                                        VARIANT Attachments) {
  QV_CONNECTION_TRACE("SendFramedMailEx");
  auto lock = LockObject();
  CFrec record;
  HRESULT hr = MailRecord(CBstr(SendTo), CBstr(), SendFrom, CBstr(Subject), CBstr(Message), Option, Attachments,
                          record, IID_IQvConnection);
  if (FAILED(hr)) return hr;
  try {
    CBstr answer;
    GuardedGenericCall(link_, CBstr(u"SendFramedMail"), record.WriteText(), answer);
    return S_OK;
  } catch (const qv::ComError& error) {
    return ConnectionFailure(error, IID_IQvConnection);
  }
}

// Works in stages, each of which can end the change: connection and session, kind of
// authentication, comparison with the password kept on the client, verification by the server, and
// only then storing. The lock is held throughout, so the kept password cannot be replaced between
// the check and the store by another method that takes it.
HRESULT CQvConnection::ChangePassword(BSTR OldPassword, BSTR NewPassword) {
  QV_CONNECTION_TRACE("ChangePassword");
  auto lock = LockObject();
  if (HRESULT hr = CheckConnected(IID_IQvConnection); FAILED(hr)) return hr;
  const CBstr oldPassword = Unprotected(OldPassword);
  const CBstr newPassword = Unprotected(NewPassword);
  CRemApiContext* context = link_.Context();
  if (!context || !context->userSession) return Error(QvOLE_DBNOTCONNECTED);
  // Only an exact S_FALSE refuses the change; any other result goes on to the password checks.
  if (UsesOwnAuthentication() == S_FALSE) return ErrorMessage(kGenError, kExternalAuthenticationMessage);
  // Checked here first so that a wrong guess costs no server call when the
  // site does not let users change their password locally anyway.
  const CBstr& kept = context->loginInfo ? context->loginInfo.Get()->Password() : context->userSession.Get()->Password();
  // With localUserPasswordChangeEnabled_ set, a mismatch is not final: the kept copy may be out of
  // date, so the server decides. A match does not skip the server either.
  if (!(oldPassword == kept) && !localUserPasswordChangeEnabled_) {
    return ErrorMessage(kWrongPassword, kWrongPasswordMessage);
  }
  try {
    CFrec request;
    CBstr scrambled;
    // The request carries the scrambled form, never the clear text.
    ObfuscatePassword(oldPassword, scrambled, true);
    request.Add(u"PASSWORD", scrambled);
    CBstr answer;
    GuardedGenericCall(link_, CBstr(u"VerifyPassword"), request.WriteText(), answer);
    CFrec verdict(answer);
    if (verdict.ReadRecord() == 1 && !verdict.GetBool(u"IS_VALID_PASSWORD")) {
      return ErrorMessage(kWrongPassword, kWrongPasswordMessage);
    }
  } catch (const qv::ComError& error) {
    return ConnectionFailure(error, IID_IQvConnection);
  }
  return StoreNewPassword(context->userSession.Get()->UserName(), newPassword);
}

// Writes the password through the customization object, then brings the client's kept copy into
// line. It relies on the lock that ChangePassword holds.
HRESULT CQvConnection::StoreNewPassword(const CBstr& userName, const CBstr& newPassword) {
  CComPtr<IDispatch> customization;
  HRESULT hr = get_Customization(&customization);
  if (FAILED(hr)) return hr;
  bool committed = false;
  hr = SetUserPasswordInCustomization(customization.get(), userName, newPassword, &committed);
  // A later reconnect signs in with what the server now holds.
  CRemApiContext* context = link_.Context();
  // The committed flag decides here, not hr: if the change was committed and a later step failed,
  // the kept password still moves on while the caller gets the failure. ChangePassword compares
  // the next old password with this copy, so leaving it behind would make a correct one look
  // wrong.
  if (committed && context && context->loginInfo) context->loginInfo.Get()->SetPassword(newPassword);
  return hr;
}

HRESULT CQvConnection::PurgeRuns(BSTR TestSetFilter, LONG KeepLast, VARIANT DateUnit, LONG UnitCount,
                                 VARIANT_BOOL StepsOnly) {
  // The null run filter stands for no filter given. Lock, trace and connection checks all happen
  // in the called method.
  return PurgeRuns2(TestSetFilter, nullptr, KeepLast, DateUnit, UnitCount, StepsOnly);
}

HRESULT CQvConnection::PurgeRuns2(BSTR TestSetFilter, BSTR RunFilter, LONG KeepLast, VARIANT DateUnit,
                                  LONG UnitCount, VARIANT_BOOL StepsOnly) {
  QV_CONNECTION_TRACE("PurgeRuns2");
  auto lock = LockObject();
  if (HRESULT hr = CheckConnected(IID_IQvConnection); FAILED(hr)) return hr;
  CRemApiContext* context = link_.Context();
  if (!context || !context->userSession) return Error(QvOLE_DBNOTCONNECTED);
  CPurgeRequest request;
  request.testSetFilter = CBstr(TestSetFilter);
  request.runFilter = CBstr(RunFilter);
  request.keepLast = KeepLast;
  request.unitCount = UnitCount;
  // Tests against VARIANT_FALSE because VARIANT_TRUE is -1: a caller who passes 1 is still
  // understood as true.
  request.stepsOnly = StepsOnly != VARIANT_FALSE;
  // DateUnit travels beside the request as the raw VARIANT; nothing here checks its type, so that
  // is left to the called function.
  return PurgeRunsOnServer(link_, &PurgeServices(), request, DateUnit, IID_IQvConnection);
}

// Uses two nested handlers. The inner one keeps the details of a server failure by way of
// ConnectionFailure; the outer one turns whatever else is thrown into a general error, so that no
// exception crosses the COM boundary. Without the inner one, server errors would all become
// kUnexpected.
HRESULT CQvConnection::SynchronizeFollowUps(BSTR Password) {
  QV_CONNECTION_TRACE("SynchronizeFollowUps");
  auto lock = LockObject();
  try {
    if (HRESULT hr = CheckConnected(IID_IQvConnection); FAILED(hr)) return hr;
    CRemApiContext* context = link_.Context();
    if (!context || !context->userSession) return ErrorMessage(kWrongPassword, kWrongPasswordMessage);
    const CBstr password = Unprotected(Password);
    // A user without the privileged flag gets the same error as a missing session above, so the
    // code alone does not tell a caller which of the two applied.
    if (!context->userSession.Get()->PrivilegedFlag()) return ErrorMessage(kWrongPassword, kWrongPasswordMessage);
    CBstr scrambled;
    ObfuscatePassword(password, scrambled, true);
    try {
      qv::ThrowIfFailed(link_->SynchronizeFollowUps(qv::core::InText(scrambled)));
    } catch (const qv::ComError& error) {
      return ConnectionFailure(error, IID_IQvConnection);
    }
    return S_OK;
  } catch (...) {
    return Error(kUnexpected);
  }
}

// Passes version-control sign-in details to the server, for privileged sessions only. It does not
// call CheckConnected; a missing context or session is what gives QvOLE_DBNOTCONNECTED here.
HRESULT CQvConnection::ConnectToVCSAs(BSTR UserName, BSTR Password, BSTR CopyDesignSteps) {
  auto lock = LockObject();
  const CBstr password = Unprotected(Password);
  CRemApiContext* context = link_.Context();
  if (!context || !context->userSession) return Error(QvOLE_DBNOTCONNECTED);
  if (!context->userSession.Get()->PrivilegedFlag()) return ErrorMessage(kWrongPassword, kWrongPasswordMessage);
  CFrec request;
  request.Add(u"USER", CBstr(UserName));
  // The version-control server signs in with it: the protocol carries the
  // clear password here.
  request.Add(u"PASSW", password);
  // Sent on as the caller's text, without being checked or converted to a flag here.
  request.Add(u"COPYDESSTEP", CBstr(CopyDesignSteps));
  try {
    qv::ThrowIfFailed(link_->UpdateVCSUser(qv::core::InText(request.WriteText())));
    return S_OK;
  } catch (const qv::ComError& error) {
    return ConnectionFailure(error, IID_IQvConnection);
  }
}
