// The server's environments through the connection's factory: their list,
// the name read as a field (the face has no Name), and what a new
// environment's post and a removal send.
#include <gtest/gtest.h>

#include "client/entities/libraries/environments/environment.h"
#include "client/idl/libraries.h"
#include "platform/automation/bstr.h"
#include "tests/client/entities/libraries/support/libraries_fixture.h"

namespace qv::testing {
namespace {

// Runs the environment factory of a connected client against a gateway that keeps its rows in a
// test store. The fixture adds the accessor for that factory; the connection, the request log and
// the store come from its base class. Each test acts through the COM interfaces and then looks at
// the server's side: the entries of the requests that Sent returns and, for the post and the
// removal, the rows that Stored reads.
class Environments : public LibrariesAtTheGateway {
 protected:
  CComPtr<IBaseFactory> Factory() { return ConnectionFactory(&IQvConnection13::get_OrvalisEnvironmentFactory); }
};

TEST_F(Environments, TheConnectionsFactoryListsThemAndTheNameIsAField) {
  const CComPtr<IBaseFactory> factory = Factory();
  ASSERT_TRUE(factory);
  CComPtr<IOrvalisEnvironmentFactory> own;
  EXPECT_EQ(factory->QueryInterface(IOrvalisEnvironmentFactory::kIid, reinterpret_cast<void**>(&own)), S_OK);
  EXPECT_EQ(ListIds(factory.get()), (std::vector<LONG>{1, 2}));
  const std::vector<Entries> lists = Sent(u"GetSimpleKeyEntity");
  ASSERT_FALSE(lists.empty());
  // The table is expected as the last entry of the last list request, so an entry sent after it
  // would fail here.
  EXPECT_EQ(lists.back().back(), (std::pair<std::u16string, std::u16string>{u"TABLE_NAME", u"ENVIRONMENTS"}));

  const CComPtr<IOrvalisEnvironment> staging = ItemOf<IOrvalisEnvironment>(factory.get(), 1);
  ASSERT_TRUE(staging);
  EXPECT_EQ(FieldText(staging.get(), u"ENV_NAME"), u"Staging");
  // No Name of its own: late binding does not know the name.
  BSTR name = qv::AllocBstr(u"Name");
  DISPID id = 0;
  EXPECT_EQ(staging->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), DISP_E_UNKNOWNNAME);
  SysFreeString(name);
}

TEST_F(Environments, ANewEnvironmentIsPostedWithItsNameAloneAndARemovalNamesTheTable) {
  const CComPtr<IBaseFactory> factory = Factory();
  ASSERT_TRUE(factory);
  VARIANT none;
  VariantInit(&none);
  none.vt = VT_NULL;
  CComPtr<IDispatch> made;
  ASSERT_EQ(factory->AddItem(none, &made), S_OK);
  CComPtr<IOrvalisEnvironment> added;
  ASSERT_EQ(made->QueryInterface(IOrvalisEnvironment::kIid, reinterpret_cast<void**>(&added)), S_OK);
  ASSERT_EQ(PutFieldText(added.get(), u"ENV_NAME", u"QA"), S_OK);
  ASSERT_EQ(added->Post(), S_OK);

  const std::vector<Entries> posts = Sent(u"PostSimpleKeyEntity");
  // AddItem with VT_NULL and the Post after it send one request together, not one each.
  ASSERT_EQ(posts.size(), 1u);
  std::vector<std::u16string> columns;
  for (const auto& [name, value] : posts[0]) {
    // rfind from position 0 can match only at the start, so this keeps the columns beginning with
    // ENV_ and drops entries such as TABLE_NAME.
    if (name.rfind(u"ENV_", 0) == 0) columns.push_back(name + u"=" + value);
  }
  EXPECT_EQ(columns, (std::vector<std::u16string>{u"ENV_NAME=QA"}));
  // Ids 1 and 2 are taken by the rows listed above, so the new row is 3, and the item knows that
  // id after its post.
  EXPECT_EQ(requests_->Stored(u"ENVIRONMENTS", 3, u"ENV_NAME"), u"QA");
  EXPECT_EQ(FieldText(added.get(), u"ENV_ID"), u"3");

  VARIANT key;
  VariantInit(&key);
  key.vt = VT_I4;
  key.lVal = 2;
  ASSERT_EQ(factory->RemoveItem(key), S_OK);
  const std::vector<Entries> removals = Sent(u"DeleteSimpleKeyEntity");
  ASSERT_EQ(removals.size(), 1u);
  EXPECT_EQ(removals[0], (Entries{{u"TABLE_NAME", u"ENVIRONMENTS"}, {u"IDS", u"2"}}));
  EXPECT_EQ(requests_->Stored(u"ENVIRONMENTS", 2, u"ENV_NAME"), u"(no row)");
}

}  // namespace
}  // namespace qv::testing
