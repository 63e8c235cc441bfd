#pragma once
// What the users and groups tests share: the gateway's customization
// server in process with the fixture's groups and users, a link whose
// session is a given user with a given group mask (its server a fake that
// records what the site calls send), and the customization loaded over
// both with the real sections.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/core/link/login_info.h"
#include "client/core/link/user_session.h"
#include "client/core/records/frec.h"
#include "client/entities/customization/customization.h"
#include "client/entities/customization/section_registry.h"
#include "client/entities/customization/users/users_install.h"
#include "client/idl/customization_users.h"
#include "platform/com/com_ptr.h"
#include "tests/client/entities/customization/customization_fixture.h"
#include "tests/client/support/bstr_arg.h"
#include "tests/client/support/fake_server_api.h"
#include "tests/client/support/thread_error.h"
#include "tests/gateway/customization/users_groups_fixture.h"

namespace qv::testing {

// A product error's HRESULT.
constexpr HRESULT ProductError(unsigned code) { return static_cast<HRESULT>(0x80040000u + code); }

// A text VARIANT that frees itself.
class TextVariant {
 public:
  explicit TextVariant(std::u16string_view text) {
    VariantInit(&value_);
    value_.vt = VT_BSTR;
    value_.bstrVal = qv::AllocBstr(text);
  }
  ~TextVariant() { VariantClear(&value_); }
  TextVariant(const TextVariant&) = delete;
  TextVariant& operator=(const TextVariant&) = delete;
  operator VARIANT() const { return value_; }  // NOLINT: passed by value as the members take it

 private:
  VARIANT value_;
};

inline VARIANT LongVariant(LONG value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

class UsersAndGroups : public ::testing::Test {
 protected:
  ~UsersAndGroups() override {
    customization::RegisterSectionMaker(u"Groups", {});
    customization::RegisterSectionMaker(u"Users", {});
  }

  // The session's user, his group mask and the site parameters (records of
  // PARAM_NAME and PARAM_VALUE).
  void Session(const char16_t* user, const char16_t* mask, const char16_t* siteParams = u"") {
    link_.SetServer(&fake_);
    link_.NewContext();
    link_.Context()->loginInfo = std::make_unique<CLoginInfo>(CBstr(u"http://h/x"), CBstr(user), CBstr(), 0, 0,
                                                              CBstr(siteParams), CBstr(), CBstr(), CBstr());
    link_.Context()->userSession = std::make_unique<CQvUserSession>(
        link_.Context()->loginInfo.Get(), CBstr(), CBstr(u"h"), CBstr(u"DEMO"), CBstr(u"Sample"), CBstr(),
        CBstr(mask), CBstr(), 0, CBstr());
  }

  // Loads the customization over the fixture's sections (the session of
  // alice, group 0, unless a test set another first).
  void Load(const std::vector<gateway::FixtureGroup>& groups = gateway::ProjectGroups(),
            const std::vector<gateway::FixtureUser>& users = gateway::ProjectUsers()) {
    if (!link_.Context()) Session(u"alice", u"C");
    gateway::SetUsersAndGroups(server_, groups, users);
    customization::InstallUsersAndGroups();
    customization::CustomizationSetup setup;
    setup.backgroundLoad = false;
    core_ = std::make_shared<customization::CCustomization>(std::make_unique<InProcessServer>(server_), setup);
    ASSERT_EQ(core_->InitSections(), S_OK);
    core_->BindSections(link_);
    ASSERT_EQ(core_->StartAsyncLoad(), S_OK);
    groups_ = nullptr;
    users_ = nullptr;
    CComPtr<IDispatch> object;
    ASSERT_EQ(core_->GetSection(u"Groups", u"Users groups", &object), S_OK);
    ASSERT_EQ(object->QueryInterface(IID_ICustomizationUsersGroups3, reinterpret_cast<void**>(&groups_)), S_OK);
    object = nullptr;
    ASSERT_EQ(core_->GetSection(u"Users", u"Users", &object), S_OK);
    ASSERT_EQ(object->QueryInterface(IID_ICustomizationUsers3, reinterpret_cast<void**>(&users_)), S_OK);
  }

  CComPtr<ICustomizationUsersGroup3> Group(const char16_t* name) {
    CComPtr<IDispatch> object;
    EXPECT_EQ(groups_->get_Group(Arg(name), &object), S_OK);
    CComPtr<ICustomizationUsersGroup3> group;
    if (object) object->QueryInterface(IID_ICustomizationUsersGroup3, reinterpret_cast<void**>(&group));
    return group;
  }

  CComPtr<ICustomizationUser2> User(const char16_t* name) {
    CComPtr<IDispatch> object;
    EXPECT_EQ(users_->get_User(Arg(name), &object), S_OK);
    CComPtr<ICustomizationUser2> user;
    if (object) object->QueryInterface(IID_ICustomizationUser2, reinterpret_cast<void**>(&user));
    return user;
  }

  static std::u16string NameOf(IDispatch* object, bool group) {
    Arg name;
    if (group) {
      CComPtr<ICustomizationUsersGroup> face;
      object->QueryInterface(IID_ICustomizationUsersGroup, reinterpret_cast<void**>(&face));
      face->get_Name(name.Out());
    } else {
      CComPtr<ICustomizationUser2> face;
      object->QueryInterface(IID_ICustomizationUser2, reinterpret_cast<void**>(&face));
      face->get_Name(name.Out());
    }
    return name.Str();
  }

  // The names of a list of groups or users, in order.
  static std::vector<std::u16string> Names(IList* list, bool groups) {
    std::vector<std::u16string> names;
    LONG count = 0;
    list->get_Count(&count);
    for (LONG i = 1; i <= count; ++i) {
      VARIANT item;
      VariantInit(&item);
      list->get_Item(i, &item);
      if (item.vt == VT_DISPATCH && item.pdispVal) names.push_back(NameOf(item.pdispVal, groups));
      VariantClear(&item);
    }
    return names;
  }

  // The records of a multi-record text, each as name=value pairs.
  static std::vector<std::vector<std::pair<std::u16string, std::u16string>>> Records(const CBstr& text) {
    std::vector<std::vector<std::pair<std::u16string, std::u16string>>> records;
    CFrec record;
    if (text.IsEmpty() || !record.TrySetText(text)) return records;
    while (record.ReadRecord() == 1) {
      auto& entries = records.emplace_back();
      for (int i = 0; i < record.GetCount(); ++i) entries.emplace_back(record.GetNameAt(i).Str(), record.GetValueAt(i).Str());
    }
    return records;
  }

  gateway::CustomizationServer server_;
  FakeServerApi fake_;
  CRemApiLinkXPtr link_;
  std::shared_ptr<customization::CCustomization> core_;
  CComPtr<ICustomizationUsersGroups3> groups_;
  CComPtr<ICustomizationUsers3> users_;
};

}  // namespace qv::testing
