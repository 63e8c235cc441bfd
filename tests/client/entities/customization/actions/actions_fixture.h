/*
 * Serves groups, users and a permissions object from memory to the actions tests, and builds the
 * section text those tests load. A test puts its section in the public section field and binds the
 * section back to the service; Action then forwards to that section, while users and groups are
 * answered here. Each group object is made once, in the constructor, and is told apart by its
 * pointer, so lists, lookups and GroupId have to pass round the same objects. Calls to the
 * permissions object end up in removals, where a test reads them.
 */
#pragma once
// What the action tests share: a customization service whose user groups
// are named late-bound objects (0 "Admin", 1 "QA", 2 "Dev", 3 "Viewer"),
// whose users are alice (QA) and bob (Dev, Viewer), whose permissions
// object records its puts, and whose actions are a real actions section
// loaded from rows the test gives.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/core/values/variant_list.h"
#include "client/entities/customization/actions/customization_actions.h"
#include "client/entities/customization/section_data.h"
#include "tests/client/support/fake_project_services.h"
#include "tests/client/support/scripted_object.h"

namespace qv::testing {

class GroupsService final : public FakeCustomization {
 public:
  GroupsService() {
    for (const auto& [id, name] : std::map<LONG, std::u16string>{{0, u"Admin"}, {1, u"QA"}, {2, u"Dev"}, {3, u"Viewer"}}) {
      VARIANT value;
      VariantInit(&value);
      CBstr(name).CopyToVariant(&value);
      IDispatch* group = NewPropertyObject(u"Name", value);
      VariantClear(&value);
      named_[id] = {name, CComPtr<IDispatch>(group)};
      // The CComPtr in named_ holds its own reference, so the one that came with the new object is
      // given back here.
      group->Release();
    }
    userGroups[u"alice"] = {1};
    userGroups[u"bob"] = {2, 3};
    permissions_ = new ScriptedObject();
    permissions_->AddRef();
    // The arguments are read by position: table, group, value. at() throws when one is missing,
    // and the group may be an object or a number because Id takes both.
    permissions_->members[u"CanRemoveItem"] = [this](const std::vector<VARIANT>& args, VARIANT*) {
      removals.push_back({CBstr(CBstr::FromVariant(args.at(0))), Id(args.at(1)), args.at(2).lVal});
      return S_OK;
    };
    object_ = new ScriptedObject();
    object_->AddRef();
    object_->members[u"Permissions"] = [this](const std::vector<VARIANT>&, VARIANT* result) {
      result->vt = VT_DISPATCH;
      // The pointer goes out with a reference of its own, which the caller's VariantClear
      // releases; without the AddRef that release would eat the one the destructor gives back.
      result->pdispVal = permissions_;
      permissions_->AddRef();
      return S_OK;
    };
  }
  ~GroupsService() override {
    permissions_->Release();
    object_->Release();
  }

  // Lends the pointer without an AddRef, so the caller must not release it. An id outside 0 to 3
  // throws from at().
  IDispatch* NamedGroup(LONG id) { return named_.at(id).second.get(); }

  HRESULT QueryDispatch(IDispatch** customization) override {
    *customization = object_;
    object_->AddRef();
    return S_OK;
  }
  // The section has to be set before this is called, as the pointer is used unchecked.
  HRESULT Action(const CBstr& name, std::shared_ptr<ICustomizationAction>& action) override {
    return section->FindAction(name, action);
  }
  // User names match exactly here, unlike action names. The user gets a copy of the ids, so a
  // later change to userGroups does not reach it.
  HRESULT User(const CBstr& name, std::shared_ptr<ICustomizationUser>& user) override {
    const auto found = userGroups.find(name.Str());
    if (found == userGroups.end()) return E_INVALIDARG;
    user = std::make_shared<Groups>(*this, found->second);
    return S_OK;
  }
  // A miss gives S_FALSE and leaves *group as it was, whereas GroupById sets it to null first.
  HRESULT GroupByName(const CBstr& name, IDispatch** group) override {
    for (const auto& [id, entry] : named_) {
      if (entry.first == name.Str()) return GroupById(id, group);
    }
    return S_FALSE;
  }
  HRESULT GroupById(LONG id, IDispatch** group) override {
    *group = nullptr;
    const auto found = named_.find(id);
    if (found == named_.end()) return S_FALSE;
    *group = found->second.second.get();
    (*group)->AddRef();
    return S_OK;
  }
  // Compares pointers, not names, so an object with the same Name made elsewhere gives
  // E_INVALIDARG and leaves *id untouched.
  HRESULT GroupId(IDispatch* group, LONG* id) override {
    for (const auto& [groupId, entry] : named_) {
      if (entry.second.get() == group) {
        *id = groupId;
        return S_OK;
      }
    }
    return E_INVALIDARG;
  }

  // A list of the named groups of some ids.
  HRESULT ListOf(const std::vector<LONG>& ids, IList** list) {
    CComPtr<IList> made;
    CVariantList::CreateList(&made);
    for (LONG id : ids) {
      VARIANT item;
      VariantInit(&item);
      item.vt = VT_DISPATCH;
      item.pdispVal = NamedGroup(id);
      // The item borrows the group's pointer and is therefore not cleared; a VariantClear would
      // release a reference that was not taken here.
      made->Add(item);
    }
    *list = made.Detach();
    return S_OK;
  }

  struct Removal {
    CBstr table;
    LONG group;
    LONG value;
    bool operator==(const Removal& other) const {
      return table.Str() == other.table.Str() && group == other.group && value == other.value;
    }
  };
  std::vector<Removal> removals;
  std::shared_ptr<customization::CCustomizationActions> section;

 private:
  class Groups final : public ICustomizationUser {
   public:
    Groups(GroupsService& owner, std::vector<LONG> ids) : owner_(owner), ids_(std::move(ids)) {}
    HRESULT GroupsList(IList** groups) override { return owner_.ListOf(ids_, groups); }

   private:
    GroupsService& owner_;
    std::vector<LONG> ids_;
  };
  LONG Id(const VARIANT& group) {
    // Stays -1 when the object is not one of the named groups or the variant has another type, so
    // a bad argument shows up in removals.
    LONG id = -1;
    if (group.vt == VT_DISPATCH) GroupId(group.pdispVal, &id);
    if (group.vt == VT_I4) id = group.lVal;
    return id;
  }

  std::map<LONG, std::pair<std::u16string, CComPtr<IDispatch>>> named_;
  ScriptedObject* permissions_ = nullptr;
  ScriptedObject* object_ = nullptr;
};

// An actions section text of rows: name, grant mask, owner-sensible text,
// audit, owned table, template flag.
inline CBstr ActionsText(const std::vector<std::vector<std::u16string>>& rows) {
  // The cells of a row are matched to these names by position, so the order here is the order in
  // which tests write their rows.
  const std::vector<std::u16string> columns = {u"AC_ACTION_NAME", u"AC_GRANT_MASK", u"AC_OWNER_SENSIBLE",
                                               u"AC_IS_AUDIT",    u"AC_OWNERED_TABLE", u"IS_TEMPLATE"};
  std::vector<customization::SectionRow> data;
  for (const auto& row : rows) {
    customization::SectionRow values;
    // A short row leaves its last columns out instead of writing them empty, and cells past the
    // sixth are dropped: {"a", "4"} gives just a name and a grant mask.
    for (std::size_t i = 0; i < columns.size() && i < row.size(); ++i) values.emplace_back(columns[i], row[i]);
    data.push_back(std::move(values));
  }
  return customization::WriteSectionText(
      CBstr(u"actions-1"),
      customization::WriteSectionData(columns, data, customization::HeaderConvention::kNamed));
}

}  // namespace qv::testing
