#pragma once
// What a workflow script asks of the project: its user-defined lists
// (TScriptLists) and the logged-in user (TScriptUser), over the object
// model's connection.
#include <string>
#include <string_view>

#include "client/idl/connection.h"
#include "client/idl/tree_node.h"
#include "platform/com/com_ptr.h"

namespace qv::flatapi {

class TScriptLists {
 public:
  explicit TScriptLists(IQvConnection* connection = nullptr) : connection_(connection) {}
  void SetConnection(IQvConnection* connection) { connection_ = connection; }
  // The root node of the list of that name; null without connection or
  // name. A list that does not exist raises the object model's error.
  CComPtr<ISysTreeNode> List(std::string_view name) const;

 private:
  CComPtr<IQvConnection> connection_;
};

class TScriptUser {
 public:
  explicit TScriptUser(IQvConnection* connection = nullptr) : connection_(connection) {}
  void SetConnection(IQvConnection* connection) { connection_ = connection; }
  // Empty texts and no group without connection.
  std::string UserName() const;
  std::string FullName() const;
  bool IsInGroup(std::string_view group) const;

 private:
  CComPtr<IDispatch> LoggedInUser() const;

  CComPtr<IQvConnection> connection_;
};

}  // namespace qv::flatapi
