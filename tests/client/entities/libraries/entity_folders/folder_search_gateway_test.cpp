// The search below a folder node: the folders it finds as the tree's
// nodes, the entities as a list of the tree's entity factory, over the
// gateway's application-entity folders and entities.
#include <gtest/gtest.h>

#include "client/core/records/frec.h"
#include "platform/com/dispatch_driver.h"
#include "platform/text/utf.h"
#include "tests/client/entities/libraries/entity_folders/entity_folders_fixture.h"
#include "tests/client/framework/shared_entity_faces/fake_extensions.h"
#include "tests/client/support/thread_error.h"
#include "tests/gateway/entity_requests/entity_folder_tables.h"
#include "tests/gateway/lib/answer.h"

namespace qv::testing {
namespace {

using FolderSearch = EntityFoldersAtTheGateway;
using Names = std::vector<std::u16string>;

// The ids of a list's items, in order.
std::vector<LONG> IdsOf(IList* list) {
  std::vector<LONG> ids;
  LONG count = 0;
  if (!list || FAILED(list->get_Count(&count))) return {-1};
  for (LONG index = 1; index <= count; ++index) {
    VARIANT item;
    VariantInit(&item);
    list->get_Item(index, &item);
    CComPtr<IBaseEntityFolder> folder;
    LONG id = -1;
    if (item.vt == VT_DISPATCH && SUCCEEDED(item.pdispVal->QueryInterface(IID_IBaseEntityFolder,
                                                                         reinterpret_cast<void**>(&folder)))) {
      folder->get_NodeID(&id);
    } else if (item.vt == VT_DISPATCH) {
      // An entity of the list, by late binding as a script reads it.
      VARIANT value;
      VariantInit(&value);
      if (SUCCEEDED(qv::com::GetProperty(item.pdispVal, u"ID", &value)) &&
          SUCCEEDED(VariantChangeType(&value, &value, 0, VT_I4))) {
        id = value.lVal;
      }
      VariantClear(&value);
    }
    ids.push_back(id);
    VariantClear(&item);
  }
  return ids;
}

TEST_F(FolderSearch, FindChildrenSendsTheFolderPathAndReturnsTheTreeNodesInTheServerOrder) {
  const CComPtr<IBaseEntityFolder2> root = NodeById(0);
  const CComPtr<IBaseEntityFolder2> alpha = NodeById(1);
  const CComPtr<IBaseEntityFolder2> unattached = NodeById(-2);
  struct Case {
    IBaseEntityFolder2* node;
    const char16_t* pattern;
    VARIANT_BOOL matchCase;
    const char16_t* path;
    std::vector<LONG> found;
  };
  const std::u16string alphaPath = gateway::EntityFolderPath(u"A", 1);
  const Case cases[] = {
      {root.get(), u"ta", VARIANT_FALSE, u"A", {2, 4, 6}},
      {root.get(), u"DEL", VARIANT_FALSE, u"A", {4}},
      {root.get(), u"DEL", VARIANT_TRUE, u"A", {}},
      {unattached.get(), u"stray", VARIANT_FALSE, u"A", {5}},
      // Below Alpha only: Zeta is not.
      {alpha.get(), u"a", VARIANT_FALSE, alphaPath.c_str(), {2, 3, 4}},
  };
  for (const Case& c : cases) {
    const std::string label = text::Utf16ToUtf8(c.pattern);
    CComPtr<IList> list;
    ASSERT_EQ(c.node->FindChildren(CBstr(c.pattern), c.matchCase, CBstr(), &list), S_OK) << label;
    EXPECT_EQ(IdsOf(list.get()), c.found) << label;
    const CFrec asked = FirstRecordOf(Sent(u"SearchInSimpleKeyEntityTree").back());
    EXPECT_EQ(ItemNamesOf(asked), (Names{u"PATH", u"PATTERN", u"MATCH_CASE", u"TABLE_NAME"})) << label;
    EXPECT_EQ(asked.Get(u"PATH"), c.path) << label;
    EXPECT_EQ(asked.Get(u"PATTERN"), c.pattern) << label;
    EXPECT_EQ(asked.Get(u"MATCH_CASE"), c.matchCase ? u"Y" : u"N") << label;
  }
  // Each found folder is the node the registry holds.
  CComPtr<IList> list;
  ASSERT_EQ(root->FindChildren(CBstr(u"gamma"), VARIANT_FALSE, CBstr(), &list), S_OK);
  VARIANT item;
  VariantInit(&item);
  ASSERT_EQ(list->get_Item(1, &item), S_OK);
  EXPECT_EQ(Folder(item.pdispVal).get(), NodeById(3).get());
  VariantClear(&item);
}

// The entity extension application entities are made with; the entity
// does all its work itself.
class ApplicationEntityExtension : public CComObjectRootEx<CComMultiThreadModel>, public IdleEntityContract {
 public:
  QV_INTERFACE_MAP_BEGIN(ApplicationEntityExtension)
    QV_INTERFACE(IEntityStubExtension)
  QV_INTERFACE_MAP_END()
};

constexpr GUID kApplicationEntityExtension = qv::GuidFrom("5B0E8F7A-2C41-4D8B-9E36-7A1C0D52F9B4");

TEST_F(FolderSearch, FindEntityListsTheEntitiesOfTheIdsThroughTheEntityFactory) {
  const RegisteredExtensionClass<ApplicationEntityExtension> extension{kApplicationEntityExtension};
  InstallExtension(connectionObject_->Link(), OfferedClasses{{}, {{43, kApplicationEntityExtension}}, {}});
  const CComPtr<IBaseEntityFolder2> root = NodeById(0);
  const CComPtr<IBaseEntityFolder2> alpha = NodeById(1);
  CComPtr<IList> list;
  ASSERT_EQ(alpha->FindEntity(CBstr(u"invoice"), VARIANT_FALSE, CBstr(u"[Filter]{TRS_NAME:Inv*}"), &list), S_OK);
  // Alpha's own entity and Gamma's below it, not the stray one: the list
  // of the entity factory holds the ids the server found.
  LONG count = 0;
  ASSERT_EQ(list->get_Count(&count), S_OK);
  EXPECT_EQ(count, 2);
  // Each item is the entity of its id, as a script reads it.
  EXPECT_EQ(IdsOf(list.get()), (std::vector<LONG>{1, 2}));
  const CFrec asked = FirstRecordOf(Sent(u"SearchInSimpleKeyEntityTree").back());
  EXPECT_EQ(ItemNamesOf(asked),
            (Names{u"PATH", u"PATTERN", u"MATCH_CASE", u"FILTER", u"IncludeSubEntity", u"TABLE_NAME"}));
  EXPECT_EQ(asked.Get(u"FILTER"), u"[Filter]{TRS_NAME:Inv*}");
  EXPECT_EQ(asked.Get(u"IncludeSubEntity"), u"Y");
  // The ids went to the entity table's list as its filter text.
  const CFrec listed = FirstRecordOf(Sent(u"GetSimpleKeyEntity").back());
  EXPECT_EQ(listed.Get(u"TABLE_NAME"), u"TRANSACTIONS");
  EXPECT_EQ(listed.Get(u"IDS"), u"1,2");

  list.Release();
  ASSERT_EQ(root->FindEntity(CBstr(u"invoice"), VARIANT_FALSE, CBstr(), &list), S_OK);
  ASSERT_EQ(list->get_Count(&count), S_OK);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(IdsOf(list.get()), (std::vector<LONG>{1, 2, 4}));
  EXPECT_EQ(FirstRecordOf(Sent(u"GetSimpleKeyEntity").back()).Get(u"IDS"), u"1,2,4");
}

TEST_F(FolderSearch, AnEmptyAnswerIsAnEmptyListAndAnAnswerOfNoIdsAnError) {
  const CComPtr<IBaseEntityFolder2> root = NodeById(0);
  for (const bool entities : {false, true}) {
    CComPtr<IList> list;
    const std::size_t listed = Sent(u"GetSimpleKeyEntity").size();
    const HRESULT hr = entities ? root->FindEntity(CBstr(u"nothing"), VARIANT_FALSE, CBstr(), &list)
                                : root->FindChildren(CBstr(u"nothing"), VARIANT_FALSE, CBstr(), &list);
    ASSERT_EQ(hr, S_OK);
    EXPECT_EQ(IdsOf(list.get()), std::vector<LONG>{});
    EXPECT_EQ(Sent(u"GetSimpleKeyEntity").size(), listed);
  }
  // An answer whose IDS is no list of ids would become the entity list's
  // filter: it is refused before anything is asked with it.
  gateway_.Serve(u"SearchInSimpleKeyEntityTree", gateway::Answer().Text(u"{IDS:\"[Filter]{TRS_NAME:*}\"}"));
  const std::size_t listed = Sent(u"GetSimpleKeyEntity").size();
  CComPtr<IList> list;
  EXPECT_EQ(root->FindEntity(CBstr(u"a"), VARIANT_FALSE, CBstr(), &list), static_cast<HRESULT>(0x80040000u + 5000));
  EXPECT_EQ(TakeThreadErrorDescription(), u"The server's search answer names no list of ids.");
  EXPECT_EQ(list.get(), nullptr);
  EXPECT_EQ(Sent(u"GetSimpleKeyEntity").size(), listed);
}

}  // namespace
}  // namespace qv::testing
