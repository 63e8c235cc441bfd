#pragma once
// The project's customization as a script meets it: the connection made
// through the registry, the sample project open over the loopback gateway,
// and its Customization object with every section the module carries. The
// sample account is an administrator here, so that every section may be
// committed, and the project also serves one module, "Defects" (visible
// to group 0).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/idl/customization.h"
#include "client/idl/customization_actions.h"
#include "client/idl/customization_lists.h"
#include "client/idl/customization_modules.h"
#include "client/idl/customization_users.h"
#include "tests/client/connection_login/session_fixture.h"
#include "tests/gateway/customization/permission_sections.h"

namespace qv::testing {

// A VARIANT argument that clears itself.
class VariantArg {
 public:
  explicit VariantArg(LONG number);
  explicit VariantArg(std::u16string_view text);
  ~VariantArg();
  VariantArg(const VariantArg&) = delete;
  VariantArg& operator=(const VariantArg&) = delete;
  operator VARIANT() const { return value_; }

 private:
  VARIANT value_;
};

class CustomizationSession : public ConnectionSession {
 protected:
  CustomizationSession();

  static const std::vector<gateway::PermissionRow>& ModuleRows();
  // The open project's customization; null (with a failure) when it cannot
  // be had.
  CComPtr<ICustomization> Customization();
  // A section of it through its own face.
  template <class Face>
  CComPtr<Face> Section(HRESULT (ICustomization::*getter)(IDispatch**), const IID& iid) {
    CComPtr<Face> face;
    CComPtr<IDispatch> object;
    if (!customization_) return face;
    EXPECT_EQ((customization_.get()->*getter)(&object), S_OK);
    if (object) {
      EXPECT_EQ(object->QueryInterface(iid, reinterpret_cast<void**>(&face)), S_OK);
    }
    return face;
  }
  CComPtr<ICustomizationUser2> User(std::u16string_view name);
  // The sample's "Bug Status" list, and the first node of a name in it.
  CComPtr<ICustomizationList2> BugStatus();
  static CComPtr<ICustomizationListNode3> NodeNamed(ICustomizationList2* list, std::u16string_view name);
  bool IsChanged();
  // The connection Customization opened.
  IQvConnection13* Connection() { return connection_.get(); }

 private:
  CComPtr<IQvConnection13> connection_;
  CComPtr<ICustomization> customization_;
};

// A list node's face of an object; null for anything else.
CComPtr<ICustomizationListNode3> NodeOf(IDispatch* object);

// The product error a member failed with: its code and the description.
std::pair<unsigned, std::u16string> ProductFailure(HRESULT hr);

}  // namespace qv::testing
