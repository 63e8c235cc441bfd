/*
 * Works out who is asking, builds the name of an action, and puts the question to an
 * action-permission object made for that one call. UserOf gives the user's name and exemption, the
 * two name functions give the action, and PermissionType or ActionEnabled takes the name and the
 * action. Neither question looks at the exemption, so a caller that wants it to count tests it
 * first. Refuse makes the error for a denied action.
 */
#include "client/entities/releases/analysis_rules/analysis_permission.h"

#include <memory>
#include <string>

#include "client/core/errors/global_errors.h"
#include "client/core/link/user_session.h"
#include "client/core/permissions/action_permission.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/permissions/user_action.h"
#include "client/core/project/project_data.h"
#include "platform/com/com_ptr.h"

namespace analysis {
namespace {

constexpr LONG kNotConnected = 1021;

// The project's customization for the action permission's kind question,
// which asks its owner for it.
class ProjectCustomizationOwner final : public IActionPermissionOwner {
 public:
  explicit ProjectCustomizationOwner(const CRemApiLinkXPtr& link) : link_(link) {}
  HRESULT GetCustomization(std::shared_ptr<ICustomizationService>& customization) override {
    RefPtr<CProjectData> data(static_cast<CProjectData*>(nullptr));
    const HRESULT hr = FindProjectDataOfSession(link_, data);
    if (FAILED(hr)) return hr;
    return data->GetCustomizationService(link_, customization);
  }

 private:
  // A reference, not a copy: the link must outlive this owner. It does in PermissionType, where
  // the owner lives only for the call.
  const CRemApiLinkXPtr& link_;
};

// Puts "_" before a part only once the name has some text: "ac", "add", "X", "public" give
// "ac_add_X_public". An empty part in the middle would leave two underscores in a row.
CBstr Joined(std::initializer_list<std::u16string_view> parts) {
  std::u16string name;
  for (const std::u16string_view part : parts) {
    if (!name.empty()) name += u'_';
    name += part;
  }
  return CBstr(name);
}

}  // namespace

bool IsExemptGroup(std::u16string_view group) {
  if (group.empty()) return false;
  const char16_t first = group.front();
  // Only the first character counts, and only in upper case: "80" and "A" are exempt, "08", "7"
  // and "a" are not.
  return (first >= u'8' && first <= u'9') || (first >= u'A' && first <= u'F');
}

HRESULT UserOf(const CRemApiLinkXPtr& link, CheckedUser& user) {
  // Reset first, so a failure leaves a user who is not exempt and has no name, whatever the caller
  // passed in.
  user = CheckedUser{};
  const auto session = UserSessionOf(link);
  if (!session) return Global::MakeQvError(kNotConnected, u"Not connected to a project.", GUID{}, GUID{});
  user.name = session->UserName();
  user.exempt = session->PrivilegedFlag() != 0 || IsExemptGroup(session->Group().View());
  return S_OK;
}

CBstr ItemActionName(std::u16string_view action, std::u16string_view itemType, bool isPublic) {
  return isPublic ? Joined({u"ac", action, itemType, u"public"}) : Joined({u"ac", u"manage", itemType, u"private"});
}

CBstr FolderActionName(std::u16string_view action, std::u16string_view folders) {
  return Joined({u"ac", action, folders, u"public"});
}

HRESULT PermissionType(const CRemApiLinkXPtr& link, const CBstr& action, const CBstr& user, LONG& type) {
  type = 0;
  CComObject<CActionPermission>* object = nullptr;
  HRESULT hr = CComObject<CActionPermission>::CreateInstance(&object);
  if (FAILED(hr)) return hr;
  CComPtr<IActionPermission2> held(static_cast<IActionPermission2*>(object));
  // The kind question needs the project's customization, which this owner fetches when asked;
  // ActionEnabled passes no owner.
  ProjectCustomizationOwner owner(link);
  object->Initialize(link, &owner, nullptr);
  BSTR actionName = action.AllocSysString();
  BSTR userName = user.AllocSysString();
  // The result is held back until both strings are freed and the owner is detached, so a failed
  // question cleans up just as a successful one does.
  hr = held->get_ActionPermissionType(actionName, userName, &type);
  SysFreeString(actionName);
  SysFreeString(userName);
  // The owner lives on this stack: the object forgets it before it goes.
  object->Initialize(link, nullptr, nullptr);
  return hr;
}

HRESULT ActionEnabled(const CRemApiLinkXPtr& link, const CBstr& action, const CBstr& user, bool& enabled) {
  enabled = false;
  CComObject<CActionPermission>* object = nullptr;
  HRESULT hr = CComObject<CActionPermission>::CreateInstance(&object);
  if (FAILED(hr)) return hr;
  CComPtr<IActionPermission2> held(static_cast<IActionPermission2*>(object));
  object->Initialize(link, nullptr, nullptr);
  VARIANT identity;
  VariantInit(&identity);
  action.CopyToVariant(&identity);
  VARIANT target;
  VariantInit(&target);
  user.CopyToVariant(&target);
  VARIANT_BOOL answer = VARIANT_FALSE;
  hr = held->get_ActionEnabled(identity, target, &answer);
  VariantClear(&identity);
  VariantClear(&target);
  // Tested only after both VARIANTs are cleared. On failure enabled keeps the false set at the
  // top, but the HRESULT tells a failed question from a refusal.
  if (FAILED(hr)) return hr;
  enabled = answer != VARIANT_FALSE;
  return S_OK;
}

HRESULT Refuse(REFCLSID source, REFIID face) {
  // A string_view has no promise of a closing null, so the text goes through a string, which lives
  // until the call has returned.
  return Global::MakeQvError(kRefused, std::u16string(kRefusedText).c_str(), source, face);
}

}  // namespace analysis
