// A list node's name as a script adds it through the connection's
// customization: trimmed of the same white space as every other tree's
// items (tests/client/support/tree_node_blanks.h holds the cases the
// library folders take too).
#include <gtest/gtest.h>

#include <string>

#include "platform/text/utf.h"
#include "tests/client/entities/customization/session/session_fixture.h"
#include "tests/client/support/tree_node_blanks.h"

namespace qv::testing {
namespace {

using NodeNameSession = CustomizationSession;

TEST_F(NodeNameSession, ANewNodesNameIsTrimmedOfTheWhiteSpaceEveryTreeTrims) {
  ASSERT_TRUE(Customization());
  const auto list = BugStatus();
  ASSERT_TRUE(list);
  CComPtr<IDispatch> rootObject;
  ASSERT_EQ(list->get_RootNode(&rootObject), S_OK);
  const auto root = NodeOf(rootObject.get());
  ASSERT_TRUE(root);
  for (const SpacedName& c : kSpacedNames) {
    const std::string label = text::Utf16ToUtf8(c.given);
    CComPtr<IDispatch> made;
    const HRESULT hr = root->AddChild(VariantArg(std::u16string_view(c.given)), &made);
    if (!c.trimmed) {
      EXPECT_EQ(ProductFailure(hr), std::make_pair(1305u, std::u16string(kEmptyNameMessage))) << label;
      continue;
    }
    ASSERT_EQ(hr, S_OK) << label;
    const auto node = NodeOf(made.get());
    ASSERT_TRUE(node) << label;
    Bstr name;
    ASSERT_EQ(node->get_Name(name.Out()), S_OK);
    EXPECT_EQ(name.Text(), c.trimmed) << label;
  }
}

}  // namespace
}  // namespace qv::testing
