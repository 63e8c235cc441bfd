#pragma once
// CScopedItem<Base>: the permission checks of a leaf of the analysis
// area's trees (an analysis item, a dashboard page). Its right is asked by
// kind (ActionPermissionType) under the name its type gives
// (analysis_permission.h); a right on owned items only is the owner's for
// a public leaf. Moving a leaf to another folder or scope is a delete from
// its scope and an add to the new one. The checks run before a put or post
// takes the entity's lock: they may fetch the target folder.
#include "client/entities/releases/analysis_rules/analysis_entity.h"
#include "client/entities/releases/analysis_rules/analysis_permission.h"
#include "client/entities/releases/analysis_rules/value_change.h"
#include <string_view>

#include "platform/automation/guid.h"

namespace analysis {

template <class Base>
class CScopedItem : public CAnalysisEntity<Base> {
  using Entity = CAnalysisEntity<Base>;

 public:
  // ownerColumn: the column of the leaf's owner's name.
  CScopedItem(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link, LONG typeCode, Tree tree,
              PlaceColumns place, const char16_t* ownerColumn, IID face)
      : Entity(std::move(binding), std::move(link), typeCode, tree, place), ownerColumn_(ownerColumn), face_(face) {}

  // "modify" for the leaf's own scope, then the owner check of it.
  HRESULT VerifyModifyItemPermission() {
    CheckedUser user;
    HRESULT hr = UserOf(this->link_, user);
    if (FAILED(hr)) return hr;
    if (FAILED(hr = ActionCheck(user, u"modify", Scope::kOwn))) return hr;
    return OwnerCheck(user, u"modify");
  }

 protected:
  enum class Scope { kOwn, kPublic, kPrivate };

  // The type part of the leaf's action names.
  virtual HRESULT RightType(CBstr& type) = 0;

  HRESULT Refused() { return Refuse(this->TypeInfo().typeGuid, face_); }

  HRESULT ActionCheck(const CheckedUser& user, const char16_t* action, Scope scope) {
    if (user.exempt) return S_OK;
    bool isPublic = scope == Scope::kPublic;
    HRESULT hr = S_OK;
    if (scope == Scope::kOwn && FAILED(hr = this->CurrentScope(isPublic, false))) return hr;
    CBstr type;
    if (FAILED(hr = RightType(type))) return hr;
    LONG permission = 0;
    if (FAILED(hr = PermissionType(this->link_, ItemActionName(action, type.View(), isPublic), user.name, permission))) {
      return hr;
    }
    return permission == 0 ? Refused() : S_OK;
  }

  HRESULT OwnerCheck(const CheckedUser& user, const char16_t* action) {
    if (user.exempt) return S_OK;
    bool isPublic = false;
    HRESULT hr = this->CurrentScope(isPublic, false);
    if (FAILED(hr)) return hr;
    if (!isPublic) return S_OK;
    CBstr type;
    if (FAILED(hr = RightType(type))) return hr;
    LONG permission = 0;
    if (FAILED(hr = PermissionType(this->link_, ItemActionName(action, type.View(), true), user.name, permission))) {
      return hr;
    }
    if (permission != 1) return S_OK;
    // A right on owned items only: an owner that cannot be read refuses as
    // surely as another owner does.
    CBstr owner;
    if (FAILED(hr = this->GetFieldString(CBstr(ownerColumn_), owner))) return hr;
    return owner.EqualsNoCase(user.name) ? S_OK : Refused();
  }

  // The check of a change of a posted leaf's field to the value.
  HRESULT CheckFieldChange(const CBstr& name, const VARIANT& value) override {
    bool rescoped = false;
    bool newPublic = false;
    HRESULT hr = this->ScopeAfter(name, value, rescoped, newPublic);
    if (FAILED(hr)) return hr;
    if (!rescoped) return VerifyModifyItemPermission();
    CheckedUser user;
    if (FAILED(hr = UserOf(this->link_, user))) return hr;
    // A move out of a scope and into another.
    if (FAILED(hr = ActionCheck(user, u"delete", Scope::kOwn))) return hr;
    if (FAILED(hr = OwnerCheck(user, u"delete"))) return hr;
    return ActionCheck(user, u"add", newPublic ? Scope::kPublic : Scope::kPrivate);
  }

  // A new leaf's "add" check, asked before the post takes the lock.
  HRESULT PreparePostUnlocked() override {
    if (!this->IsNew()) return S_OK;
    CheckedUser user;
    const HRESULT hr = UserOf(this->link_, user);
    if (FAILED(hr)) return hr;
    return ActionCheck(user, u"add", Scope::kOwn);
  }

 private:
  const char16_t* const ownerColumn_;
  const IID face_;
};

// CScopedFolder<Base>: the permission checks of a folder of the analysis
// area's trees. A private folder's own changes ask nothing; a public one's
// ask whether "ac_<action>_<folders>_public" is enabled.
template <class Base>
class CScopedFolder : public CAnalysisEntity<Base> {
  using Entity = CAnalysisEntity<Base>;

 public:
  // folders: the name part of the folders' actions.
  CScopedFolder(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link, LONG typeCode, Tree tree,
                PlaceColumns place, std::u16string_view folders, IID face)
      : Entity(std::move(binding), std::move(link), typeCode, tree, place), folders_(folders), face_(face) {}

 protected:
  // The action enabled for the user, else the refusal.
  HRESULT Ask(const CheckedUser& user, const CBstr& action) {
    bool enabled = false;
    const HRESULT hr = ActionEnabled(this->link_, action, user.name, enabled);
    if (FAILED(hr)) return hr;
    return enabled ? S_OK : Refuse(this->TypeInfo().typeGuid, face_);
  }
  // mode 2: the folder's own scope (a private folder passes); 1 public; 0
  // private (passes).
  HRESULT FolderCheck(const CheckedUser& user, const char16_t* action, int mode) {
    if (mode == 0) return S_OK;
    if (mode == 2) {
      bool isPublic = false;
      const HRESULT hr = this->CurrentScope(isPublic, false);
      if (FAILED(hr)) return hr;
      if (!isPublic) return S_OK;
    }
    if (user.exempt) return S_OK;
    return Ask(user, FolderActionName(action, folders_));
  }
  // A new folder's "add" check, asked before the post takes the lock.
  HRESULT PreparePostUnlocked() override {
    if (!this->IsNew()) return S_OK;
    CheckedUser user;
    const HRESULT hr = UserOf(this->link_, user);
    if (FAILED(hr)) return hr;
    return FolderCheck(user, u"add", 2);
  }

  const std::u16string_view folders_;

 private:
  const IID face_;
};

// A factory's check before a leaf is removed: exempt users pass; else the
// kind of right to delete it in its scope (a type column, or the fixed
// type when typeColumn is null); none refuses, one on owned items only
// needs the owner. askEnabled: the enabled question is asked first as the
// server's client asks it; only its failure counts.
struct LeafColumns {
  const char16_t* typeColumn;
  const char16_t* fixedType;
  const char16_t* isPublic;
  const char16_t* owner;
};
HRESULT CheckLeafRemoval(const CRemApiLinkXPtr& link, IDispatch* item, const LeafColumns& columns, bool askEnabled,
                         REFCLSID source, REFIID face);
// A factory's check before a folder is removed: a private folder may go;
// a public one needs its "delete" right (folders: the folders' name part).
// The exemption is not applied here.
HRESULT CheckFolderRemoval(const CRemApiLinkXPtr& link, IDispatch* folder, const char16_t* publicColumn,
                           std::u16string_view folders, REFCLSID source, REFIID face);

}  // namespace analysis
