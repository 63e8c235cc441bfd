// Helper objects of other areas that the connection creates and guards:
// the command object, the database manager, the mail conditions, the rule
// manager, the analysis objects, the text parser and the extended storage,
// and the names of the project's user groups.
#include <vector>

#include "client/core/entities/cache_paths.h"
#include "client/core/errors/error_codes.h"
#include "client/core/connection/connection.h"
#include "client/core/connection/services/connection_services_objects.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/permissions/permission_mask.h"
#include "client/core/project/project_data.h"
#include "client/core/values/variant_list.h"
#include "platform/automation/variant.h"
#include "platform/com/dispatch_driver.h"
#include "platform/text/case.h"

namespace {

constexpr LONG kNoPermission = 1300;
constexpr UINT kCommandRefusedMessage = 258;
constexpr UINT kCustomizationRefusedMessage = 265;
constexpr UINT kExtendedStorageRefusedMessage = 289;

// Keeps empty parts between separators but adds none after a trailing one: "a;;b;" gives "a", ""
// and "b". An empty text gives no parts at all.
std::vector<CBstr> SplitAt(const CBstr& text, char16_t separator) {
  std::vector<CBstr> parts;
  std::u16string_view rest = text.View();
  while (!rest.empty()) {
    const std::size_t at = rest.find(separator);
    // With no separator left, at is npos, and substr then takes the whole rest as the last part.
    parts.emplace_back(rest.substr(0, at));
    if (at == std::u16string_view::npos) break;
    rest.remove_prefix(at + 1);
  }
  return parts;
}

// The ids of the group objects of a list.
std::vector<LONG> GroupIds(ICustomizationService& customization, IList* groups) {
  std::vector<LONG> ids;
  LONG count = 0;
  // A null list or a failed count ends in no ids, which UserInNamedGroup reads as a user who is in
  // no group.
  if (!groups || FAILED(groups->get_Count(&count))) return ids;
  for (LONG i = 1; i <= count; ++i) {
    VARIANT item;
    VariantInit(&item);
    LONG id = -1;
    // An item that is not an object, or whose id cannot be read, is left out instead of failing
    // the call, so the result can be shorter than count.
    if (SUCCEEDED(groups->get_Item(i, &item)) && item.vt == VT_DISPATCH && item.pdispVal &&
        SUCCEEDED(customization.GroupId(item.pdispVal, &id))) {
      ids.push_back(id);
    }
    VariantClear(&item);
  }
  return ids;
}

}  // namespace

// Tests the first bit of the session's group mask and is false without a project session. It reads
// the link's context without taking the lock, so its callers hold the object lock already.
bool CQvConnection::InGroupZero() {
  CRemApiContext* context = link_.Context();
  return context && context->userSession && PermissionMaskFirstBit(context->userSession.Get()->Group()) != 0;
}

// Resolves the user's groups to ids once, then turns each name of the semicolon-separated list
// into an id and stops at the first match. A failure on the way, or a name that leads to no group,
// counts as not being a member, so errors deny access and do not grant it.
bool CQvConnection::UserInNamedGroup(const CBstr& groupNames) {
  CRemApiContext* context = link_.Context();
  std::shared_ptr<ICustomizationService> customization;
  if (!context || !context->userSession || FAILED(CustomizationService(customization)) || !customization) return false;
  std::shared_ptr<ICustomizationUser> user;
  if (FAILED(customization->User(context->userSession.Get()->UserName(), user)) || !user) return false;
  CComPtr<IList> userGroups;
  if (FAILED(user->GroupsList(&userGroups))) return false;
  const std::vector<LONG> ids = GroupIds(*customization, userGroups.get());
  for (const CBstr& name : SplitAt(groupNames, u';')) {
    CComPtr<IDispatch> group;
    LONG id = -1;
    // The test is for S_OK exactly: another success code, such as S_FALSE, is taken as no group
    // found, and the next name is tried.
    if (customization->GroupByName(name, &group) != S_OK || !group || FAILED(customization->GroupId(group.get(), &id)))
      continue;
    for (LONG userGroup : ids)
      if (userGroup == id) return true;
  }
  return false;
}

// The policy parameter of the login decides, compared without regard to case. All refuses
// everyone, ReadOnly admits members of the listed groups with a read-only object, and N admits
// everyone. Any other value, the empty one included, needs group zero or the group property.
HRESULT CQvConnection::get_Command(IDispatch** pVal) {
  QV_CONNECTION_TRACE("get_Command");
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  auto lock = LockObject();
  if (const HRESULT hr = CheckConnected(IID_IQvConnection); FAILED(hr)) return hr;
  CRemApiContext* context = link_.Context();
  if (!context || !context->userSession) return ErrorText(QvOLE_DBNOTCONNECTED, u"Project is not connected.");
  CBstr policy;
  // Without login info the policy stays empty, so the last branch below decides.
  if (context->loginInfo) context->loginInfo.Get()->GetParam(u"DISABLE_COMMAND_INTERFACE", policy);
  bool allowed = false;
  bool readOnly = false;
  if (qv::text::EqualsNoCase(policy.View(), u"All")) {
    allowed = false;
  } else if (qv::text::EqualsNoCase(policy.View(), u"ReadOnly")) {
    CBstr groups;
    if (context->loginInfo) context->loginInfo.Get()->GetParam(u"COMMAND_INTERFACE_READ_ONLY_GROUPS", groups);
    // One answer sets both flags: a member gets the command object, but read-only, and anybody
    // else is refused. An empty group list therefore admits nobody.
    allowed = readOnly = !groups.IsEmpty() && UserInNamedGroup(groups);
  } else if (qv::text::EqualsNoCase(policy.View(), u"N")) {
    allowed = true;
  } else {
    allowed = InGroupZero() || IsAllowedByGroupProperty(u"DISABLE_COMMAND_INTERFACE", link_);
  }
  if (!allowed) return ErrorMessage(kNoPermission, kCommandRefusedMessage);
  CConnectionObjectArgs args{link_, nullptr, {}};
  args.readOnly = readOnly;
  return CreateConnectionObject(u"CCommand", args, pVal);
}

// One of three rights is enough: the session's privileged flag, the first bit of its group mask or
// its elevation flag. UserMayReadPassword applies the same three tests.
HRESULT CQvConnection::get_DBManager(IDispatch** pVal) {
  QV_CONNECTION_TRACE("get_DBManager");
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  auto lock = LockObject();
  if (const HRESULT hr = CheckConnected(IID_IQvConnection); FAILED(hr)) return hr;
  CRemApiContext* context = link_.Context();
  if (!context || !context->userSession) return ErrorText(QvOLE_DBNOTCONNECTED, u"Project is not connected.");
  // Kept in a named variable while the reference below is in use, so that the reference does not
  // hang on a temporary result of Get().
  const auto held = context->userSession.Get();
  CQvUserSession& session = *held;
  if (!session.PrivilegedFlag() && !InGroupZero() && !session.ElevationFlag())
    return ErrorMessage(kNoPermission, kCommandRefusedMessage);
  return CreateConnectionObject(u"CDBManager", CConnectionObjectArgs{link_, nullptr, {}}, pVal);
}

// Narrower than get_DBManager: the first bit of the group mask alone opens it, and the privileged
// and elevation flags do not count.
HRESULT CQvConnection::get_MailConditions(IDispatch** pVal) {
  QV_CONNECTION_TRACE("get_MailConditions");
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  auto lock = LockObject();
  if (const HRESULT hr = CheckConnected(IID_IQvConnection); FAILED(hr)) return hr;
  CRemApiContext* context = link_.Context();
  if (!context || !context->userSession) return ErrorText(QvOLE_DBNOTCONNECTED, u"Project is not connected.");
  if (!InGroupZero()) return ErrorMessage(kNoPermission, kCustomizationRefusedMessage);
  return CreateConnectionObject(u"CQvMailConditions", CConnectionObjectArgs{link_, nullptr, {}}, pVal);
}

// Needs a project session but tests no group or flag, so each user of an open project gets the
// rule manager.
HRESULT CQvConnection::get_Rules(IDispatch** pVal) {
  QV_CONNECTION_TRACE("get_Rules");
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  auto lock = LockObject();
  if (const HRESULT hr = CheckConnected(IID_IQvConnection); FAILED(hr)) return hr;
  CRemApiContext* context = link_.Context();
  if (!context || !context->userSession) return ErrorText(QvOLE_DBNOTCONNECTED, u"Project is not connected.");
  return CreateConnectionObject(u"CQvRuleManager", CConnectionObjectArgs{link_, nullptr, {}}, pVal);
}

// Asks for a connected link but not for a user session, so the object can be had before a project
// is open.
HRESULT CQvConnection::get_Analysis(IDispatch** pVal) {
  QV_CONNECTION_TRACE("get_Analysis");
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  auto lock = LockObject();
  if (const HRESULT hr = CheckConnected(IID_IQvConnection); FAILED(hr)) return hr;
  return CreateConnectionObject(u"CAnalysis", CConnectionObjectArgs{link_, nullptr, {}}, pVal);
}

HRESULT CQvConnection::get_TextParam(IDispatch** pVal) {
  QV_CONNECTION_TRACE("get_TextParam");
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  auto lock = LockObject();
  if (const HRESULT hr = CheckConnected(IID_IQvConnection); FAILED(hr)) return hr;
  // The parser works on texts alone; it gets no link to keep.
  const CRemApiLinkXPtr none;
  return CreateConnectionObject(u"CTextParser", CConnectionObjectArgs{none, nullptr, {}}, pVal);
}

// Makes no connection check of its own, so the request reaches CreateConnectionObject whatever
// state the link is in. The two getters below do the same.
HRESULT CQvConnection::get_GraphBuilder(IDispatch** pVal) {
  auto lock = LockObject();
  return CreateConnectionObject(u"CGraphBuilder", CConnectionObjectArgs{link_, nullptr, {}}, pVal);
}

HRESULT CQvConnection::get_CrossProjectAPI(IDispatch** pVal) {
  auto lock = LockObject();
  return CreateConnectionObject(u"CCrossProjectAPI", CConnectionObjectArgs{link_, nullptr, {}}, pVal);
}

HRESULT CQvConnection::get_ExcelReportManager(IDispatch** pVal) {
  auto lock = LockObject();
  return CreateConnectionObject(u"CExcelReportManager", CConnectionObjectArgs{link_, nullptr, {}}, pVal);
}

// The client path is the link's cache folder, a backslash and the session's project folder: cache
// folder C and project folder P give C\P. Without a project folder the path stays empty.
HRESULT CQvConnection::get_ExtendedStorage(IDispatch** pVal) {
  auto lock = LockObject();
  QV_CONNECTION_TRACE("get_ExtendedStorage");
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (const HRESULT hr = CheckConnected(IID_IQvConnection); FAILED(hr)) return hr;
  CRemApiContext* context = link_.Context();
  if (!context || !context->userSession) return ErrorMessage(kNoPermission, kExtendedStorageRefusedMessage);
  const CBstr& projectFolder = context->userSession.Get()->ProjectFolder();
  CBstr clientPath;
  if (!projectFolder.IsEmpty()) clientPath = CBstr(GetCacheFolderForLink(link_).Str() + u"\\" + projectFolder.Str());
  return CreateExtendedStorage(CBstr(), clientPath, link_, pVal, false, static_cast<IQvConnection13*>(this));
}

// Copies the names of the customization's groups, in order, into a new list. It is all or nothing:
// the first group that cannot be read ends the call with its error, and pVal stays null.
HRESULT CQvConnection::get_UserGroupsList(IList** pVal) {
  QV_CONNECTION_TRACE("get_UserGroupsList");
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  auto lock = LockObject();
  if (const HRESULT hr = CheckConnected(IID_IQvConnection); FAILED(hr)) return hr;
  std::shared_ptr<ICustomizationService> customization;
  HRESULT hr = CustomizationService(customization);
  if (FAILED(hr)) return hr;
  if (!customization) return E_POINTER;
  CComPtr<IList> groups;
  hr = customization->Groups(&groups);
  if (FAILED(hr)) return hr;
  CComPtr<IList> names;
  hr = CVariantList::CreateList(&names);
  if (FAILED(hr)) return hr;
  LONG count = 0;
  // A null group list leaves count at 0, so the caller gets an empty list and S_OK.
  if (groups) groups->get_Count(&count);
  for (LONG i = 1; i <= count; ++i) {
    VARIANT group, name;
    VariantInit(&group);
    VariantInit(&name);
    hr = groups->get_Item(i, &group);
    // Each step runs only if the one before it succeeded, and both variants are cleared on either
    // path before the return below, so a failure leaks neither the group nor its name.
    if (SUCCEEDED(hr)) hr = group.vt == VT_DISPATCH && group.pdispVal ? S_OK : E_UNEXPECTED;
    if (SUCCEEDED(hr)) hr = qv::com::GetProperty(group.pdispVal, u"Name", &name);
    if (SUCCEEDED(hr)) hr = names->Add(name);
    VariantClear(&group);
    VariantClear(&name);
    if (FAILED(hr)) return hr;
  }
  *pVal = names.Detach();
  return S_OK;
}
