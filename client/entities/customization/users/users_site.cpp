// The site-wide services of the users collection: they go straight to the
// server and leave the collection as it is (a new site user comes with the
// next load).
#include <set>
#include <string>

#include "client/core/errors/global_errors.h"
#include "client/core/link/server_call_text.h"
#include "client/core/link/user_session.h"
#include "client/core/records/frec.h"
#include "client/entities/customization/users/users_section.h"
#include "client/entities/customization/users/neighbours.h"
#include "platform/automation/bstr.h"
#include "platform/errors/com_error.h"

namespace qv::customization {
namespace {

// The first two have a server method of their own; kNamed goes through GenericFRecCall, which
// takes the operation's name as an argument.
enum class SiteCall { kDomainUsers, kAddSiteUser, kNamed };

// One server call through the link; a failure is raised as the server's
// COM error, which the member's handler hands on with its description.
CBstr Send(const CRemApiLinkXPtr& link, SiteCall call, const CBstr& operation, const CBstr& request) {
  IQvServerApi4* server = link.operator->();
  // Both text holders live until the function returns, so the strings handed to the server stay
  // valid during the call.
  const qv::core::InText sent(request);
  qv::core::OutText received;
  switch (call) {
    case SiteCall::kDomainUsers:
      qv::ThrowIfFailed(server->GetDomainUsers(sent, received.Out()));
      break;
    case SiteCall::kAddSiteUser:
      qv::ThrowIfFailed(server->AddSiteUser(sent, received.Out()));
      break;
    case SiteCall::kNamed: {
      // The operation's name is read in this case alone; callers of the other two pass an empty
      // text.
      const qv::core::InText name(operation);
      qv::ThrowIfFailed(server->GenericFRecCall(name, sent, received.Out()));
      break;
    }
  }
  CBstr answer;
  // Reached after a successful call only, since ThrowIfFailed leaves the function on failure.
  received.MoveTo(answer);
  return answer;
}

// The texts of a list argument (an IList as VT_DISPATCH) joined with ",";
// E_INVALIDARG for another argument or an item of another type.
HRESULT JoinList(const VARIANT& argument, bool numbersToo, CBstr& joined) {
  // An empty list gives an empty text and S_OK. The caller's joined is set at the very end, so it
  // stays unchanged when an argument or item is refused.
  if (argument.vt != VT_DISPATCH || !argument.pdispVal) return E_INVALIDARG;
  CComPtr<IList> list;
  if (FAILED(argument.pdispVal->QueryInterface(IID_IList, reinterpret_cast<void**>(&list)))) return E_INVALIDARG;
  LONG count = 0;
  HRESULT hr = list->get_Count(&count);
  if (FAILED(hr)) return hr;
  std::u16string text;
  // The list counts its items from 1.
  for (LONG i = 1; i <= count; ++i) {
    VARIANT item;
    VariantInit(&item);
    if (FAILED(hr = list->get_Item(i, &item))) return hr;
    // Strings are accepted in both modes, 16-bit and 32-bit integers only with numbersToo. The
    // items 7 and "12" then give "7,12", and without numbersToo the 7 ends the call with
    // E_INVALIDARG.
    const bool accepted = item.vt == VT_BSTR || (numbersToo && (item.vt == VT_I2 || item.vt == VT_I4));
    if (accepted) {
      // Testing the index is enough to place the commas, because a refused item ends the call and
      // each earlier one has therefore been added.
      if (i > 1) text += u',';
      text += CBstr(item).Str();
    }
    // Cleared before the refusal is returned, so a string or object in a refused item is released
    // too.
    VariantClear(&item);
    if (!accepted) return E_INVALIDARG;
  }
  joined = CBstr(std::move(text));
  return S_OK;
}

// The client receives a BSTR of its own and frees it, as COM expects of an out parameter.
HRESULT PutAnswer(const CBstr& answer, BSTR* out) {
  *out = answer.AllocSysString();
  return S_OK;
}

}  // namespace

// A failed call leaves by exception and the return value is S_OK otherwise, which is why the
// callers don't test it but must call it inside their try block.
HRESULT CCustomizationUsers::DomainUsersAnswer(CBstr& answer) {
  const CRemApiLinkXPtr link = Link();
  const std::shared_ptr<CQvUserSession> session = UserSessionOf(link);
  CFrec request;
  // Without a session the domain and project go out as empty texts, and the request is still sent.
  request.Add(u"DOMAIN_NAME", session ? session->DomainName() : CBstr());
  request.Add(u"CONNECT_AS", u"2");
  request.Add(u"PROJECT_NAME", session ? session->ProjectName() : CBstr());
  request.Add(u"SHORT", u"Y");
  answer = Send(link, SiteCall::kDomainUsers, CBstr(), request.WriteText());
  return S_OK;
}

HRESULT CCustomizationUsers::get_DomainUsers(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    CBstr answer;
    DomainUsersAnswer(answer);
    return PutAnswer(answer, pVal);
  } catch (...) {
    return FailCaught();
  }
}

// Takes the server's domain users, removes the project's own and returns the rest, each name
// followed by a comma. The set sorts them and drops repeats: from "bob", "ann" and "Cid", with
// "bob" and "cid" in the project, the result is "Cid,ann,", capitals sorting first.
HRESULT CCustomizationUsers::get_DomainUsersWithoutProjectUsers(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    CBstr answer;
    DomainUsersAnswer(answer);
    // Exact comparison here, unlike the collection's own look-ups: a
    // project user whose name differs only in case does not count.
    std::set<std::u16string> names;
    CFrec record;
    if (!answer.IsEmpty() && record.TrySetText(answer)) {
      while (record.ReadRecord() == 1) names.insert(record.Get(u"USER_NAME").Str());
    }
    // The snapshot is taken after the server has answered, so lock_ isn't held during the call.
    for (const auto& user : Snapshot()) names.erase(user->UserName().Str());
    std::u16string text;
    for (const std::u16string& name : names) text += name + u",";
    return PutAnswer(CBstr(std::move(text)), pVal);
  } catch (...) {
    return FailCaught();
  }
}

// The server's answer is dropped; success is told by the absence of an exception, so callers need
// a try block around this.
HRESULT CCustomizationUsers::SendSiteUser(BSTR userName, BSTR fullName, BSTR email, BSTR description, BSTR phone,
                                          const BSTR* domainAuthentication, const VARIANT& group) {
  CFrec request;
  request.Add(u"username", CBstr(BstrView(userName)));
  request.Add(u"fullname", CBstr(BstrView(fullName)));
  request.Add(u"Email", CBstr(BstrView(email)));
  request.Add(u"Description", CBstr(BstrView(description)));
  request.Add(u"Phone", CBstr(BstrView(phone)));
  request.AddVariant(u"Group", group);
  // The pointer decides whether the field is sent, not the string behind it: a null BSTR behind a
  // valid pointer still adds the field.
  if (domainAuthentication) request.Add(u"US_DOM_AUTH", CBstr(BstrView(*domainAuthentication)));
  Send(Link(), SiteCall::kAddSiteUser, CBstr(), request.WriteText());
  return S_OK;
}

HRESULT CCustomizationUsers::AddSiteUser(BSTR UserName, BSTR FullName, BSTR Email, BSTR Description, BSTR Phone,
                                         VARIANT Group) {
  try {
    // The null pointer keeps US_DOM_AUTH out of the request.
    return SendSiteUser(UserName, FullName, Email, Description, Phone, nullptr, Group);
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CCustomizationUsers::AddSiteAuthenticatedUser(BSTR UserName, BSTR FullName, BSTR Email, BSTR Description,
                                                      BSTR Phone, BSTR DomainAuthentication, VARIANT Group) {
  try {
    // The address of a parameter is never null, so this form sends US_DOM_AUTH even when the
    // client gave no text.
    return SendSiteUser(UserName, FullName, Email, Description, Phone, &DomainAuthentication, Group);
  } catch (...) {
    return FailCaught();
  }
}

// True needs a readable record with "Y" in ASSERT_USER_EXIST, in either case. An empty or
// unreadable answer gives false with S_OK, while a failed call gives an error.
HRESULT CCustomizationUsers::UserExistsInSite(BSTR UserName, VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_FALSE;
  try {
    CFrec request;
    request.Add(u"USER_NAME", CBstr(BstrView(UserName)));
    const CBstr answer = Send(Link(), SiteCall::kNamed, CBstr(u"UserExistsInSite"), request.WriteText());
    CFrec record;
    if (!answer.IsEmpty() && record.TrySetText(answer) && record.ReadRecord() == 1 &&
        record.Get(u"ASSERT_USER_EXIST").EqualsNoCase(CBstr(u"Y"))) {
      *pVal = VARIANT_TRUE;
    }
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CCustomizationUsers::GetUsersIdsInSite(BSTR NameLike, VARIANT_BOOL IsExcludeUsersInCurrentProject,
                                               BSTR* Response) {
  if (!Response) return E_POINTER;
  *Response = nullptr;
  try {
    CFrec request;
    request.Add(u"FORMAT", u"List");
    request.Add(u"FIELDS", u"USER_ID");
    const CBstr nameLike(BstrView(NameLike));
    // An empty pattern is left out altogether rather than sent as an empty field.
    if (!nameLike.IsEmpty()) request.Add(u"NAMELIKE", nameLike);
    // The comparison is with VARIANT_TRUE, which is -1; a client passing 1 gets "N".
    request.Add(u"IS_EXCLUDE_USERS_IN_CURRENT_PPROJECT", IsExcludeUsersInCurrentProject == VARIANT_TRUE ? u"Y" : u"N");
    return PutAnswer(Send(Link(), SiteCall::kNamed, CBstr(u"GetUsersIdsInSite"), request.WriteText()), Response);
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CCustomizationUsers::GetUsersPropertiesInSite(VARIANT vFields, VARIANT vIds, BSTR* Response) {
  if (!Response) return E_POINTER;
  *Response = nullptr;
  try {
    CBstr fields, ids;
    // Field names must be strings, while the ids below may also be integers. Both lists are joined
    // before the server is called, so a bad argument costs no request.
    if (const HRESULT hr = JoinList(vFields, false, fields); FAILED(hr)) return hr;
    if (const HRESULT hr = JoinList(vIds, true, ids); FAILED(hr)) return hr;
    CFrec request;
    request.Add(u"FIELDS", fields);
    request.Add(u"USER_ID", ids);
    return PutAnswer(Send(Link(), SiteCall::kNamed, CBstr(u"GetUsersPropertiesInSite"), request.WriteText()),
                     Response);
  } catch (...) {
    return FailCaught();
  }
}

}  // namespace qv::customization
