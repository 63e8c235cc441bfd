/*
 * Follows project data through its shared life: attaching the same project key and user twice
 * gives one object and a count of two, and each detach takes one off. The last detach shuts the
 * object down and removes it from lookup. These entries live outside the test's own variables, so
 * the other user and the other project are detached at the end too.
 */
#include "client/core/project/project_map.h"

#include <gtest/gtest.h>

namespace {

constexpr HRESULT kInvalidProjectData = static_cast<HRESULT>(0x80041392);

TEST(ProjectMap, SharedPerProjectAndUserUntilTheLastDetach) {
  const CBstr key(u"Srv@@D@@P");
  RefPtr<CProjectData> first = AttachProjectData(key, CBstr(u"alice"), CBstr(u"{DBPath:a}"));
  RefPtr<CProjectData> second = AttachProjectData(CBstr(u"srv@@d@@p"), CBstr(u"ALICE"), CBstr(u"{DBPath:b}"));
  EXPECT_EQ(first.get(), second.get());  // names compare without case
  // The second attach joins the existing object and its {DBPath:b} is ignored.
  EXPECT_EQ(first->DBPath.Str(), u"a");
  EXPECT_EQ(first->connectionCount.load(), 2);
  RefPtr<CProjectData> other = AttachProjectData(key, CBstr(u"bob"), CBstr());
  EXPECT_NE(other.get(), first.get());  // another user never shares a store
  RefPtr<CProjectData> otherProject = AttachProjectData(CBstr(u"Srv@@D@@Q"), CBstr(u"alice"), CBstr());
  EXPECT_NE(otherProject.get(), first.get());

  first->SetNamedValue(CBstr(u"n"), CBstr(u"v"));
  DetachProjectData(key, CBstr(u"alice"), 1);
  RefPtr<CProjectData> found;
  ASSERT_EQ(FindProjectData(key, CBstr(u"alice"), found), S_OK);
  EXPECT_EQ(found.get(), first.get());
  EXPECT_EQ(first->GetNamedValue(CBstr(u"n")).Str(), u"v");  // not shut down yet

  DetachProjectData(key, CBstr(u"alice"), 2);
  // The RefPtr still holds the object, so it can be asked after the shutdown.
  EXPECT_EQ(first->GetNamedValue(CBstr(u"n")).Str(), u"-1");  // shut down
  EXPECT_EQ(FindProjectData(key, CBstr(u"alice"), found), kInvalidProjectData);
  DetachProjectData(key, CBstr(u"alice"), 2);  // nothing left: no effect

  DetachProjectData(key, CBstr(u"bob"), 3);
  DetachProjectData(CBstr(u"Srv@@D@@Q"), CBstr(u"alice"), 4);
}

}  // namespace
