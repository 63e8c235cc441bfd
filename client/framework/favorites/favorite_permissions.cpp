#include "client/framework/favorites/favorite_permissions.h"

#include "client/core/link/user_session.h"
#include "client/core/permissions/action_permission.h"
#include "platform/com/com_ptr.h"

namespace {

std::u16string_view ActionWord(FavoriteAction action) {
  switch (action) {
    case FavoriteAction::kAdd:
      return u"add";
    case FavoriteAction::kModify:
      return u"modify";
    case FavoriteAction::kDelete:
      return u"delete";
  }
  return u"";
}

}  // namespace

CBstr FavoritePermissionName(const FavoriteKind& kind, FavoriteAction action, bool isPublic) {
  if (!isPublic) return kind.isFolder ? CBstr() : CBstr(kManagePrivateFavorites);
  std::u16string name = u"ac_";
  name += ActionWord(action);
  name += u"_public_";
  name += kind.publicNoun;
  return CBstr(name);
}

bool IsPublicFlag(const CBstr& flag) { return flag.EqualsNoCase(u"Y"); }

HRESULT IsFavoriteActionEnabled(const CRemApiLinkXPtr& link, const CBstr& name, bool& enabled) {
  enabled = false;
  if (name.IsEmpty()) {
    enabled = true;
    return S_OK;
  }
  const auto session = UserSessionOf(link);
  if (!session) return E_UNEXPECTED;
  // The permission object is made over the link rather than asked of the
  // connection: the connection's object lock comes before the factory and
  // entity locks these checks run under.
  CComObject<CActionPermission>* object = nullptr;
  HRESULT hr = CComObject<CActionPermission>::CreateInstance(&object);
  if (FAILED(hr)) return hr;
  CComPtr<IActionPermission2> held(static_cast<IActionPermission2*>(object));
  object->Initialize(link, nullptr, nullptr);
  VARIANT identity;
  VariantInit(&identity);
  name.CopyToVariant(&identity);
  VARIANT user;
  VariantInit(&user);
  CBstr(session->UserName()).CopyToVariant(&user);
  VARIANT_BOOL answer = VARIANT_FALSE;
  hr = held->get_ActionEnabled(identity, user, &answer);
  VariantClear(&identity);
  VariantClear(&user);
  if (FAILED(hr)) return hr;
  enabled = answer != VARIANT_FALSE;
  return S_OK;
}
