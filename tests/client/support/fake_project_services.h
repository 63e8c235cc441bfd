/*
 * Hands a project canned services whose answers a test sets through public members and whose calls
 * it reads back afterwards. FakeServiceMaker gives out shared fakes, so the test and the project
 * work on the same objects. Questions to the customization, and to the action, user and permission
 * objects it makes, pass through FakeCustomization::Step, which logs the name and then succeeds,
 * fails or throws. Those objects hold plain references to the customization, which must outlive
 * them. Groups and entities are recognised by the address of their object, so a test must pass the
 * very objects that Group and Entity return.
 */
#pragma once
// Fakes of a project's neighbouring services: a customization with users,
// groups, actions and field rights that a test fills in, and a maker that
// hands it (and the other services) out. Group objects are plain value
// lists, so any object will do as a group.
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "client/core/project/customization_service.h"
#include "client/core/permissions/permission_mask.h"
#include "client/core/project/project_services.h"
#include "client/core/link/server_link.h"
#include "client/core/values/variant_list.h"
#include "platform/com/com_ptr.h"
#include "platform/errors/com_error.h"

namespace qv::testing {

// The sets and the masks are separate answers: IsGroupPermited and IsOwnerGroup read the sets,
// ActionPermissionType reads the masks. Neither is derived from the other, so a test whose code
// uses both ways must fill both.
struct FakeAction {
  std::set<LONG> permitted;
  std::set<LONG> ownerGroups;
  // Groups of the full and the owner-only rights, as masks.
  CBstr fullMask{u"0"};
  CBstr ownerMask{u"0"};
};

// The ids are those given to FakeCustomization::Group. An id in both sets counts as granted, since
// CanModifyField looks at grant first.
struct FakeField {
  std::set<LONG> grant;  // may modify
  std::set<LONG> owner;  // may modify what they own
};

// A field change the permissions were asked about.
struct FakeFieldChange {
  IDispatch* item;  // compared only, never called
  std::u16string table, field, from, to;
  bool asWorkflow;
  // Equality compares the item by address and the texts exactly, so a test can compare a whole
  // recorded change at once.
  bool operator==(const FakeFieldChange&) const = default;
};

class FakeCustomization : public ICustomizationService {
 public:
  // Every question asked, in order, so that a test can see which were.
  std::vector<std::string> calls;
  // Counts attempts: it rises before Step decides, so a failed Initialize is included.
  int initializeCount = 0;
  // An action object keeps a reference to its entry here, so an entry must not be erased while
  // such an object is in use; adding others is harmless, as map nodes stay in place.
  std::map<std::u16string, FakeAction> actions;
  // User copies the ids when the user object is made; later changes here reach only users asked
  // for afterwards.
  std::map<std::u16string, std::vector<LONG>> userGroups;
  std::map<std::pair<std::u16string, std::u16string>, FakeField> fields;  // {table, field}
  // The key is a bare address that holds no reference, so the test must keep the entity alive.
  // GetOwner answers E_INVALIDARG for an entity that is not listed.
  std::map<IDispatch*, std::u16string> owners;  // entity object -> its owner's user name
  std::map<LONG, CComPtr<IDispatch>> lists;
  // A module listed with no ids yields an empty list, while a module not listed yields
  // E_INVALIDARG.
  std::map<LONG, std::vector<LONG>> moduleGroups;
  // Subtypes per table: name and info object (a null name: an item that is
  // no object).
  std::map<std::u16string, std::vector<std::pair<const char16_t*, CComPtr<IDispatch>>>> subtypes;
  // Filled before the check is answered, so refused checks appear here too.
  std::vector<std::u16string> grantTables;  // tables of the item grant checks, in order
  std::vector<FakeFieldChange> fieldChanges;  // field changes asked about, in order
  std::vector<IDispatch*> removedItems;  // items of the remove checks, in order (null: none given)
  std::function<void()> onRemoveCheck;   // run inside each remove check of an item, when set
  // Left at S_OK, naming a member in failing changes nothing unless throwOn is set. Use a failure
  // code: members that test FAILED(hr) go on with their normal answer after a code such as
  // S_FALSE.
  HRESULT failOn = S_OK;           // answer of the member named in failing
  // Must equal the logged name exactly. For ActionPermissionType that name includes the mask, so
  // "ActionPermissionType:5" fails only the question about mask 5.
  std::string failing;
  // Takes precedence over failOn, which is then not returned.
  bool throwOn = false;            // the member named in failing throws

  // A group of an id and a name, made on first use.
  IDispatch* Group(LONG id, std::u16string name = {}) {
    // One object per id, kept for the life of the fake, because IdOf and GroupId find the id again
    // by comparing addresses.
    auto& slot = groups_[id];
    if (!slot) {
      CComPtr<IList> object;
      CVariantList::CreateList(&object);
      slot = static_cast<IDispatch*>(object.get());
    }
    // A name can be given on a later call for a known id, and one id can have several names.
    // Reusing a name for another id moves it there.
    if (!name.empty()) names_[name] = id;
    // The pointer is borrowed from the map; a member that hands it to a caller must add a
    // reference first.
    return slot.get();
  }
  // A plain object that stands for an entity with a key.
  // Lets a test's own object stand for the key.
  void SetEntity(const std::u16string& key, IDispatch* object) { entities_[key] = object; }
  // Makes the entity on first use and afterwards returns the same object, borrowed from the map,
  // so that KeyOf can lead back to the key.
  IDispatch* Entity(const std::u16string& key) {
    auto& slot = entities_[key];
    if (!slot) {
      CComPtr<IList> object;
      CVariantList::CreateList(&object);
      slot = static_cast<IDispatch*>(object.get());
    }
    return slot.get();
  }

  HRESULT Initialize(const CRemApiLinkXPtr&) override {
    ++initializeCount;
    return Step("Initialize");
  }
  // On failure the out pointer is left untouched. On success each call gives the same object with
  // a reference for the caller.
  HRESULT QueryDispatch(IDispatch** customization) override {
    HRESULT hr = Step("QueryDispatch");
    if (FAILED(hr)) return hr;
    *customization = Self();
    (*customization)->AddRef();
    return S_OK;
  }
  HRESULT Action(const CBstr& name, std::shared_ptr<ICustomizationAction>& action) override;
  HRESULT User(const CBstr& name, std::shared_ptr<ICustomizationUser>& user) override;
  HRESULT Groups(IList** groups) override {
    HRESULT hr = Step("Groups");
    if (FAILED(hr)) return hr;
    // The ids come out in ascending order, not in order of creation: groups made as 7 and then 3
    // are listed as 3, 7.
    std::vector<LONG> all;
    for (const auto& [id, object] : groups_) all.push_back(id);
    return MakeGroupList(all, groups);
  }
  HRESULT GroupByName(const CBstr& name, IDispatch** group) override {
    HRESULT hr = Step("GroupByName");
    if (FAILED(hr)) return hr;
    const auto found = names_.find(name.Str());
    // An unknown name is S_FALSE, a success code, with the out pointer untouched, so a caller has
    // to tell it from S_OK before using the group.
    if (found == names_.end()) return S_FALSE;
    *group = Group(found->second);
    (*group)->AddRef();
    return S_OK;
  }
  HRESULT GroupById(LONG id, IDispatch** group) override {
    HRESULT hr = Step("GroupById");
    if (FAILED(hr)) return hr;
    // Checked before Group is called, since Group would create the missing id and every id would
    // seem to exist.
    if (!groups_.count(id)) return S_FALSE;
    *group = Group(id);
    (*group)->AddRef();
    return S_OK;
  }
  HRESULT GroupId(IDispatch* group, LONG* id) override {
    HRESULT hr = Step("GroupId");
    if (FAILED(hr)) return hr;
    // Matches by address, so another object with equal contents is not this group and ends in
    // E_INVALIDARG.
    for (const auto& [groupId, object] : groups_) {
      if (object.get() == group) {
        *id = groupId;
        return S_OK;
      }
    }
    return E_INVALIDARG;
  }
  HRESULT ModuleGroups(LONG moduleId, IList** groups) override {
    HRESULT hr = Step("ModuleGroups");
    if (FAILED(hr)) return hr;
    const auto found = moduleGroups.find(moduleId);
    if (found == moduleGroups.end()) return E_INVALIDARG;
    return MakeGroupList(found->second, groups);
  }
  // An entry in lists must hold an object, because a reference is added to it without a null
  // check.
  HRESULT List(LONG id, IDispatch** list) override {
    HRESULT hr = Step("List");
    if (FAILED(hr)) return hr;
    const auto found = lists.find(id);
    if (found == lists.end()) return E_INVALIDARG;
    *list = found->second.get();
    (*list)->AddRef();
    return S_OK;
  }
  HRESULT Permissions(std::shared_ptr<ICustomizationPermissions>& permissions) override;
  HRESULT Subtypes(const CBstr& table, std::shared_ptr<ISubtypeCollection>& collection) override;

  // The ids of the groups in a list of group objects.
  HRESULT MakeGroupList(const std::vector<LONG>& ids, IList** list) {
    CComPtr<IList> result;
    CVariantList::CreateList(&result);
    // Ids not seen before are created by Group, so a test can name ids in userGroups or
    // moduleGroups without making the groups first.
    for (LONG id : ids) {
      VARIANT item;
      VariantInit(&item);
      item.vt = VT_DISPATCH;
      // The VARIANT only borrows the map's pointer. Clearing it here would release a reference the
      // map still counts on.
      item.pdispVal = Group(id);
      result->Add(item);
    }
    *list = result.Detach();
    return S_OK;
  }
  // A fake call: records it, then throws or fails when asked to.
  HRESULT Step(const std::string& name) {
    // Logged before the outcome is decided, so calls also shows the call that failed or threw.
    calls.push_back(name);
    if (name != failing) return S_OK;
    if (throwOn) throw std::runtime_error("customization failed");
    return failOn;
  }
  // Gives -1 for an unknown object. Unlike GroupId it is not logged, so the fakes can use it
  // without disturbing calls.
  LONG IdOf(IDispatch* group) const {
    for (const auto& [id, object] : groups_) {
      if (object.get() == group) return id;
    }
    return -1;
  }
  // Searches by address and gives an empty key for an unknown object. If SetEntity put one object
  // under two keys, the key that sorts first wins.
  std::u16string KeyOf(IDispatch* entity) const {
    for (const auto& [key, object] : entities_) {
      if (object.get() == entity) return key;
    }
    return {};
  }

 private:
  // Made once and kept, so repeated QueryDispatch calls can be compared by identity.
  IDispatch* Self() {
    if (!self_) {
      CComPtr<IList> object;
      CVariantList::CreateList(&object);
      self_ = static_cast<IDispatch*>(object.get());
    }
    return self_.get();
  }

  std::map<LONG, CComPtr<IDispatch>> groups_;
  std::map<std::u16string, LONG> names_;
  std::map<std::u16string, CComPtr<IDispatch>> entities_;
  CComPtr<IDispatch> self_;
};

class FakeCustomizationAction : public ICustomizationAction {
 public:
  FakeCustomizationAction(FakeCustomization& owner, FakeAction& action) : owner_(owner), action_(action) {}
  HRESULT IsGroupPermited(const VARIANT& group, VARIANT_BOOL* permitted) override {
    HRESULT hr = owner_.Step("IsGroupPermited");
    if (FAILED(hr)) return hr;
    *permitted = action_.permitted.count(Id(group)) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT IsOwnerGroup(const VARIANT& group, VARIANT_BOOL* ownerGroup) override {
    HRESULT hr = owner_.Step("IsOwnerGroup");
    if (FAILED(hr)) return hr;
    *ownerGroup = action_.ownerGroups.count(Id(group)) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT ActionPermissionType(const CBstr& groupMask, LONG* type) override {
    // The mask becomes part of the logged name, so a test can see which mask was asked about. The
    // characters are narrowed one by one, which suits plain digits.
    HRESULT hr = owner_.Step("ActionPermissionType:" + std::string(groupMask.View().begin(), groupMask.View().end()));
    if (FAILED(hr)) return hr;
    // Full rights are tested first: a group mask that meets both masks gets FULL_PERMISSION, not
    // the owner-only answer.
    if (PermissionMasksIntersect(groupMask, action_.fullMask)) {
      *type = FULL_PERMISSION;
    } else if (PermissionMasksIntersect(groupMask, action_.ownerMask)) {
      *type = BY_OWNER_ONLY_PERMISSION;
    } else {
      *type = NO_PERMISSION;
    }
    return S_OK;
  }

 private:
  // Anything but an object, and any object that is not a known group, becomes -1, which matches no
  // set unless a test puts -1 there.
  LONG Id(const VARIANT& group) const { return group.vt == VT_DISPATCH ? owner_.IdOf(group.pdispVal) : -1; }
  FakeCustomization& owner_;
  FakeAction& action_;
};

class FakeCustomizationUser : public ICustomizationUser {
 public:
  FakeCustomizationUser(FakeCustomization& owner, std::vector<LONG> groups) : owner_(owner), groups_(groups) {}
  HRESULT GroupsList(IList** groups) override {
    HRESULT hr = owner_.Step("GroupsList");
    if (FAILED(hr)) return hr;
    // The list holds the same objects as FakeCustomization::Group, so they can be passed back to
    // IsGroupPermited and recognised.
    return owner_.MakeGroupList(groups_, groups);
  }

 private:
  FakeCustomization& owner_;
  std::vector<LONG> groups_;
};

class FakeCustomizationPermissions : public ICustomizationPermissions {
 public:
  explicit FakeCustomizationPermissions(FakeCustomization& owner) : owner_(owner) {}
  HRESULT CanModifyField(const CBstr& entityName, const VARIANT& field, const VARIANT& group, LONG* value) override {
    HRESULT hr = owner_.Step("CanModifyField");
    if (FAILED(hr)) return hr;
    const auto found = owner_.fields.find({entityName.Str(), CBstr(field).Str()});
    const LONG id = group.vt == VT_DISPATCH ? owner_.IdOf(group.pdispVal) : -1;
    *value = kFieldModifyNone;
    // A field with no entry is no error: the call succeeds and the value stays kFieldModifyNone.
    if (found != owner_.fields.end()) {
      if (found->second.grant.count(id)) {
        *value = kFieldModifyGranted;
      } else if (found->second.owner.count(id)) {
        *value = kFieldModifyOwnerOnly;
      }
    }
    return S_OK;
  }
  HRESULT GetOwner(IDispatch* entity, CBstr& owner) override {
    HRESULT hr = owner_.Step("GetOwner");
    if (FAILED(hr)) return hr;
    const auto found = owner_.owners.find(entity);
    if (found == owner_.owners.end()) return E_INVALIDARG;
    owner = CBstr(found->second);
    return S_OK;
  }
  HRESULT CheckCanRemoveItem(const CBstr& table) override { return Asked("CheckCanRemoveItem", table); }
  HRESULT CheckCanAddItem(const CBstr& table) override { return Asked("CheckCanAddItem", table); }
  HRESULT CheckCanModifyItem(const CBstr& table) override { return Asked("CheckCanModifyItem", table); }
  // Allowed unless failing names it (failOn is the refusal).
  HRESULT CheckCanModifyField(IDispatch* item, const CBstr& table, const CBstr& field, const CBstr& current,
                              const CBstr& newText, bool asWorkflow) override {
    // Recorded before Step answers, so a refused change, or one that throws, is still in the list.
    owner_.fieldChanges.push_back({item, table.Str(), field.Str(), current.Str(), newText.Str(), asWorkflow});
    return owner_.Step("CheckCanModifyField");
  }
  // The item asked about is kept in the owner's removedItems.
  HRESULT CheckCanRemoveItemOf(IDispatch* item, const CBstr& table) override {
    owner_.removedItems.push_back(item);
    // Runs after the item is recorded but before the check is answered, so the callback can still
    // set failing and decide this very check. The logged name is CheckCanRemoveItem, the same as
    // for the check by table.
    if (owner_.onRemoveCheck) owner_.onRemoveCheck();
    return CheckCanRemoveItem(table);
  }

 private:
  // The table asked about is kept in the owner's grantTables.
  HRESULT Asked(const char* name, const CBstr& table) {
    owner_.grantTables.push_back(table.Str());
    return owner_.Step(name);
  }

  FakeCustomization& owner_;
};

class FakeSubtypes : public ISubtypeCollection {
 public:
  // Keeps a reference to the owner's vector, so entries a test adds later show up in a collection
  // already handed out.
  FakeSubtypes(FakeCustomization& owner, std::vector<std::pair<const char16_t*, CComPtr<IDispatch>>>& items)
      : owner_(owner), items_(items) {}
  // The count is written before Step, so it is set even when the call is made to fail.
  HRESULT Count(LONG* count) override {
    *count = static_cast<LONG>(items_.size());
    return owner_.Step("SubtypeCount");
  }
  HRESULT Item(LONG index, VARIANT* item) override {
    // Indexes start at 1: index 1 is items_[0]. Index 0 or one past the count makes at() throw
    // std::out_of_range instead of returning an error.
    const auto& entry = items_.at(index - 1);
    if (!entry.first) {
      item->vt = VT_I4;
      item->lVal = index;
    } else {
      item->vt = VT_DISPATCH;
      // The key depends on the subtype's name alone, so subtypes of the same name in two tables
      // share one entity object.
      item->pdispVal = owner_.Entity(std::u16string(u"subtype:") + entry.first);
      item->pdispVal->AddRef();
    }
    return S_OK;
  }
  HRESULT Name(IDispatch* item, CBstr& name) override {
    // Drops the eight characters of "subtype:", so the key "subtype:manual" gives "manual". The
    // item must be one that Item returned as an object; the empty key of an unknown one makes
    // substr throw.
    name = CBstr(owner_.KeyOf(item).substr(8));
    return S_OK;
  }
  HRESULT Info(IDispatch* item, IDispatch** info) override {
    for (auto& [name, object] : items_) {
      // Entries with a null name are skipped, since they were never given an entity object.
      if (name && owner_.KeyOf(item) == std::u16string(u"subtype:") + name) {
        *info = object.get();
        (*info)->AddRef();
        return S_OK;
      }
    }
    return E_FAIL;
  }

 private:
  FakeCustomization& owner_;
  std::vector<std::pair<const char16_t*, CComPtr<IDispatch>>>& items_;
};

// Defined after the helper classes because make_shared needs the complete type; the same holds for
// the three members below.
inline HRESULT FakeCustomization::Action(const CBstr& name, std::shared_ptr<ICustomizationAction>& action) {
  HRESULT hr = Step("Action");
  if (FAILED(hr)) return hr;
  const auto found = actions.find(name.Str());
  if (found == actions.end()) return E_INVALIDARG;
  action = std::make_shared<FakeCustomizationAction>(*this, found->second);
  return S_OK;
}

inline HRESULT FakeCustomization::User(const CBstr& name, std::shared_ptr<ICustomizationUser>& user) {
  HRESULT hr = Step("User");
  if (FAILED(hr)) return hr;
  const auto found = userGroups.find(name.Str());
  if (found == userGroups.end()) return E_INVALIDARG;
  user = std::make_shared<FakeCustomizationUser>(*this, found->second);
  return S_OK;
}

inline HRESULT FakeCustomization::Permissions(std::shared_ptr<ICustomizationPermissions>& permissions) {
  HRESULT hr = Step("Permissions");
  if (FAILED(hr)) return hr;
  permissions = std::make_shared<FakeCustomizationPermissions>(*this);
  return S_OK;
}

inline HRESULT FakeCustomization::Subtypes(const CBstr& table, std::shared_ptr<ISubtypeCollection>& collection) {
  HRESULT hr = Step("Subtypes");
  if (FAILED(hr)) return hr;
  // The index operator creates an empty entry for an unknown table, so the answer is a collection
  // with count 0, where Action and User refuse an unknown name.
  collection = std::make_shared<FakeSubtypes>(*this, subtypes[table.Str()]);
  return S_OK;
}

// A service that records what was done to it.
struct FakeAlertManager : IAlertManagerService {
  int stops = 0;
  HRESULT QueryDispatch(IDispatch** manager) override {
    if (!object) {
      CComPtr<IList> list;
      CVariantList::CreateList(&list);
      object = static_cast<IDispatch*>(list.get());
    }
    *manager = object.get();
    (*manager)->AddRef();
    return S_OK;
  }
  void Stop() override { ++stops; }
  CComPtr<IDispatch> object;
};

struct FakeExtendedStorage : IExtendedStorageObject {
  CBstr clientPath;
  CBstr serverPath;
  BYTE elevationWhileServerPathSet = 0;
  // Points at a byte owned elsewhere, which must outlive its use here. SetServerPath copies its
  // value, so a test can check afterwards what it was during that call.
  BYTE* elevationFlag = nullptr;
  HRESULT clientPathResult = S_OK;
  HRESULT SetClientPath(const CBstr& path) override {
    clientPath = path;
    return clientPathResult;
  }
  HRESULT SetServerPath(const CBstr& path) override {
    serverPath = path;
    if (elevationFlag) elevationWhileServerPathSet = *elevationFlag;
    return E_FAIL;  // ignored by the caller
  }
  HRESULT QueryDispatch(IDispatch** storage) override {
    // Each call makes a new list and passes its only reference to the caller, so two results are
    // never the same object.
    CComPtr<IList> list;
    CVariantList::CreateList(&list);
    *storage = static_cast<IDispatch*>(list.Detach());
    return S_OK;
  }
};

struct FakeSystemFields : ISystemFields {
  bool hasLink = false;
  std::map<std::pair<std::u16string, std::u16string>, std::u16string> values;  // {field, property}
  bool HasLink() const override { return hasLink; }
  // Only the fact that a link was given is kept, not the link.
  void SetLink(const CRemApiLinkXPtr&) override { hasLink = true; }
  CBstr FieldProperty(const CBstr& field, const CBstr& property) override {
    const auto found = values.find({field.Str(), property.Str()});
    return found == values.end() ? CBstr() : CBstr(found->second);
  }
};

// Hands out the fakes above; a creation the test names fails.
class FakeServiceMaker : public IProjectServiceMaker {
 public:
  std::shared_ptr<FakeCustomization> customization = std::make_shared<FakeCustomization>();
  std::shared_ptr<FakeAlertManager> alertManager = std::make_shared<FakeAlertManager>();
  std::shared_ptr<FakeExtendedStorage> storage = std::make_shared<FakeExtendedStorage>();
  std::shared_ptr<FakeSystemFields> systemFields = std::make_shared<FakeSystemFields>();
  std::function<std::unique_ptr<ISubscriptionRegistry>()> makeRegistry;
  std::shared_ptr<ITestFactoryService> testFactory;
  // When set, each storage is made by it instead of handing out `storage`.
  std::function<std::shared_ptr<IExtendedStorageObject>()> makeStorage;
  int customizationsMade = 0;
  HRESULT createResult = S_OK;  // of every creation
  bool systemFieldsThrow = false;

  HRESULT CreateCustomization(const CRemApiLinkXPtr&, std::shared_ptr<ICustomizationService>& made) override {
    if (FAILED(createResult)) return createResult;
    ++customizationsMade;
    made = customization;
    return S_OK;
  }
  HRESULT CreateSystemFields(const CRemApiLinkXPtr& link, CProjectData&, std::shared_ptr<ISystemFields>& made) override {
    // Comes before createResult, so the throw wins when both are set.
    if (systemFieldsThrow) throw qv::ComError(E_ACCESSDENIED);
    if (FAILED(createResult)) return createResult;
    // The fake is shared between creations, so hasLink stays set for whoever receives it next.
    systemFields->SetLink(link);
    made = systemFields;
    return S_OK;
  }
  HRESULT CreateAlertManager(const CRemApiLinkXPtr&, std::shared_ptr<IAlertManagerService>& made) override {
    if (FAILED(createResult)) return createResult;
    made = alertManager;
    return S_OK;
  }
  // Does not look at createResult; whether it fails depends only on makeRegistry being set.
  // CreateTestFactory depends on testFactory in the same way.
  HRESULT CreateSubscriptionRegistry(std::unique_ptr<ISubscriptionRegistry>& made) override {
    if (!makeRegistry) return CLASS_E_CLASSNOTAVAILABLE;
    made = makeRegistry();
    return S_OK;
  }
  HRESULT CreateExtendedStorage(IUnknown*, const CRemApiLinkXPtr&,
                                std::shared_ptr<IExtendedStorageObject>& made) override {
    if (FAILED(createResult)) return createResult;
    if (makeStorage) {
      made = makeStorage();
      // A makeStorage that returns null stands for a failed creation and is reported as E_FAIL.
      return made ? S_OK : E_FAIL;
    }
    made = storage;
    return S_OK;
  }
  HRESULT CreateTestFactory(const CRemApiLinkXPtr&, std::shared_ptr<ITestFactoryService>& made) override {
    if (!testFactory) return CLASS_E_CLASSNOTAVAILABLE;
    made = testFactory;
    return S_OK;
  }
};

// Installs a maker for the life of a test.
class InstalledServices {
 public:
  explicit InstalledServices(std::shared_ptr<IProjectServiceMaker> maker) { InstallProjectServiceMaker(maker); }
  // Installs null rather than the maker that was there before, so nested instances do not restore
  // the outer one.
  ~InstalledServices() { InstallProjectServiceMaker(nullptr); }
  InstalledServices(const InstalledServices&) = delete;
  InstalledServices& operator=(const InstalledServices&) = delete;
};

}  // namespace qv::testing
