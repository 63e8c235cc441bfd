// The lists committed without a reload while a script goes on editing
// them: the request is on the wire with no lock held, so edits made in
// that window (here by the server's handler, before it answers) were not
// sent and must stay for the next commit.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "client/core/records/frec.h"
#include "tests/client/entities/customization/session/session_fixture.h"

namespace qv::testing {
namespace {

CComPtr<ICustomizationListNode3> AddChild(ICustomizationListNode3* parent, std::u16string_view name) {
  CComPtr<IDispatch> made;
  EXPECT_EQ(parent->AddChild(VariantArg(name), &made), S_OK);
  return NodeOf(made.get());
}

// The node records of a lists change text, each as "ID:Deleted:LS_NAME",
// sorted.
std::vector<std::u16string> NodeRecords(const std::u16string& lists) {
  std::vector<std::u16string> out;
  CFrec records{CBstr(lists)};
  while (records.ReadRecord() == 1) {
    CFrec nodes{records.Get(u"Nodes")};
    while (nodes.ReadRecord() == 1) {
      out.push_back(nodes.Get(u"ID").Str() + u":" + nodes.Get(u"Deleted").Str() + u":" + nodes.Get(u"LS_NAME").Str());
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The server's answer: every new node (negative number) gets the next
// number from `next` on.
std::u16string DiffOf(const std::u16string& lists, long next) {
  CFrec diff;
  CFrec records{CBstr(lists)};
  while (records.ReadRecord() == 1) {
    CFrec nodes{records.Get(u"Nodes")};
    while (nodes.ReadRecord() == 1) {
      if (nodes.GetLong(u"ID") >= 0) continue;
      diff.AddLong(u"ID", next++);
      diff.Add(u"OLD_ID", nodes.Get(u"ID"));
      diff.EndRecord();
    }
  }
  CFrec answer;
  answer.Add(u"DIFF", diff.GetText());
  return answer.WriteText().Str();
}

std::u16string ListsOf(const std::u16string& request) {
  CFrec record{CBstr(request)};
  return record.ReadRecord() == 1 ? record.Get(u"Lists").Str() : std::u16string();
}

using ListsCommitSession = CustomizationSession;

TEST_F(ListsCommitSession, EditsMadeWhileTheCommitIsOnTheWireGoWithTheNextCommit) {
  const auto customization = Customization();
  ASSERT_TRUE(customization);
  const auto list = BugStatus();
  ASSERT_TRUE(list);
  CComPtr<IDispatch> rootObject;
  ASSERT_EQ(list->get_RootNode(&rootObject), S_OK);
  const auto root = NodeOf(rootObject.get());
  const auto open = NodeNamed(list.get(), u"Open");
  const auto closed = NodeNamed(list.get(), u"Closed");
  const auto urgent = AddChild(root.get(), u"Urgent");
  ASSERT_TRUE(open && closed && urgent);
  LONG urgentTemporary = 0;
  ASSERT_EQ(urgent->get_ID(&urgentTemporary), S_OK);

  // While the first request is on the wire: a clean node renamed, a node
  // added, a node deleted, and the node being sent renamed again.
  CComPtr<ICustomizationListNode3> deferred;
  bool edited = false;
  auto& commits = project_.CustomizationCommits();
  commits.SetListsDiffer([&](const std::u16string& sent) {
    if (!edited) {
      edited = true;
      EXPECT_EQ(open->put_Name(Bstr(u"Opened")), S_OK);
      deferred = AddChild(root.get(), u"Deferred");
      EXPECT_EQ(closed->put_Deleted(VARIANT_TRUE), S_OK);
      EXPECT_EQ(urgent->put_Name(Bstr(u"Critical")), S_OK);
    }
    return DiffOf(sent, 57);
  });
  commits.Serve(gateway_);

  ASSERT_EQ(customization->CommitListsWithoutReload(), S_OK);
  ASSERT_TRUE(edited);
  ASSERT_TRUE(deferred);
  LONG urgentId = 0;
  ASSERT_EQ(urgent->get_ID(&urgentId), S_OK);
  EXPECT_EQ(urgentId, 57);
  LONG deferredId = 0;
  ASSERT_EQ(deferred->get_ID(&deferredId), S_OK);
  EXPECT_LT(deferredId, 0);
  // The deletion was not sent: the node is still in the tree.
  EXPECT_TRUE(NodeNamed(list.get(), u"Closed"));
  EXPECT_TRUE(IsChanged());

  ASSERT_EQ(customization->CommitListsWithoutReload(), S_OK);
  const auto sent = commits.ListsCommits();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(NodeRecords(ListsOf(sent[0])), std::vector<std::u16string>{CBstr(urgentTemporary).Str() + u":N:Urgent"});
  std::vector<std::u16string> expected = {u"3:N:Opened", u"5:Y:Closed", u"57:N:Critical",
                                          CBstr(deferredId).Str() + u":N:Deferred"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(NodeRecords(ListsOf(sent[1])), expected);
  EXPECT_FALSE(IsChanged());
}

}  // namespace
}  // namespace qv::testing
