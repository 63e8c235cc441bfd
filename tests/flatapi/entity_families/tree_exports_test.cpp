// The subject-tree and field-property exports against the real object
// model at the loopback gateway. The tree: "Subject" (2) with the folders
// "Account" (3), "Catalog" (4, kind "C") and "Empty" (5); "Account" holds
// "Payments" (6), which holds a folder of a long name (7). The tests 7 and
// 8 stand in "Subject", a test 9 in folder 7.
#include <string>
#include <utility>
#include <vector>

#include "flatapi/qvclient.h"
#include "tests/flatapi/entity_families/entity_families_fixture.h"

namespace qv::flatapi {
namespace {

class TreeExports : public EntityFamilies {
 protected:
  void SetUp() override {
    EntityFamilies::SetUp();
    Folder(3, 2, u"Account", u"AAAAAAAA", u"A");
    Folder(4, 2, u"Catalog", u"AAAAAAAB", u"C");
    Folder(5, 2, u"Empty", u"AAAAAAAC", u"A");
    Folder(6, 3, u"Payments", u"AAAAAAAAAAA", u"A");
    Folder(7, 6, std::u16string(300, u'n'), u"AAAAAAAAAAAAAA", u"A");
    store_.Insert(u"TEST", 9, {{u"TS_NAME", u"Browse"}, {u"TS_SUBJECT", u"7"}, {u"TS_TYPE", u"MANUAL"},
                               {u"TS_STATUS", u"Ready"}, {u"TS_TEST_VER_STAMP", u"1"}});
  }

  void Folder(long long id, long long father, const std::u16string& name, const char16_t* path, const char16_t* kind) {
    store_.Insert(u"ALL_LISTS", id,
                  {{u"AL_FATHER_ID", Number(father)}, {u"AL_DESCRIPTION", name}, {u"AL_ABSOLUTE_PATH", path},
                   {u"AL_SYSTEM", kind}, {u"AL_VER_STAMP", u"1"}});
  }

  std::string Attribute(int32_t node, int32_t attribute, int32_t expected_result = 0) {
    char value[255] = "stale";
    EXPECT_EQ(QvAPI_TreeGetNodeAttribute(node, attribute, value), expected_result) << node << "/" << attribute;
    return value;
  }
};

TEST_F(TreeExports, WalksTheTreeByNodeIds) {
  int32_t id = -1;
  EXPECT_EQ(QvAPI_TreeGetRoot(&id), 1);
  Hold(9, 2);

  // Nothing counted yet: no child, and no reason given.
  EXPECT_EQ(QvAPI_TreeGetChild(2, 0, &id), 2);
  EXPECT_EQ(LastError(), "");

  ASSERT_EQ(QvAPI_TreeGetRoot(&id), 0) << LastError();
  EXPECT_EQ(id, 2);
  for (const char* category : {"ts_subject", "subject"}) {
    id = -1;
    ASSERT_EQ(QvAPI_GetCategoryTreeRoot(category, &id), 0) << category << ": " << LastError();
    EXPECT_EQ(id, 2) << category;
  }
  EXPECT_EQ(QvAPI_GetCategoryTreeRoot("RQ_REQ_PATH", &id), 2);
  EXPECT_EQ(LastError(), "Only SUBJECT category is supported");

  int32_t count = -1;
  ASSERT_EQ(QvAPI_TreeGetNumberOfChildren(2, &count), 0) << LastError();
  ASSERT_EQ(count, 3);
  std::vector<int32_t> children;
  for (int32_t index = 0; index < 3; ++index) {
    ASSERT_EQ(QvAPI_TreeGetChild(2, index, &id), 0) << index << ": " << LastError();
    children.push_back(id);
  }
  EXPECT_EQ(children, (std::vector<int32_t>{3, 4, 5}));
  for (const int32_t index : {3, -1}) {
    EXPECT_EQ(QvAPI_TreeGetChild(2, index, &id), 2) << index;
    EXPECT_EQ(LastError(), "") << index;
  }
  // The node named is not read: the children last counted answer.
  ASSERT_EQ(QvAPI_TreeGetChild(999, 0, &id), 0) << LastError();
  EXPECT_EQ(id, 3);

  const struct {
    int32_t node;
    int32_t attribute;
    std::string value;
  } attributes[] = {
      {4, 0, "Catalog"}, {4, 1, "4"}, {4, 3, "C"}, {3, 3, "A"},
      // Not among the children counted: looked up by its id.
      {6, 0, "Payments"},
  };
  for (const auto& a : attributes) EXPECT_EQ(Attribute(a.node, a.attribute), a.value) << a.node << "/" << a.attribute;
  EXPECT_EQ(Attribute(4, 4, 2), "");
  EXPECT_EQ(LastError(), "");

  // A name longer than the buffer is cut to 254 characters.
  EXPECT_EQ(Attribute(7, 0), std::string(254, 'n'));

  const struct {
    const char* path;
    int32_t id;
  } paths[] = {{"Subject\\Account\\Payments", 6}, {"[QV]\\Subject\\Catalog", 4}, {"[nb]Subject", 2}};
  for (const auto& p : paths) {
    id = -1;
    ASSERT_EQ(QvAPI_TreeGetSubjectIdFromPath(p.path, &id), 0) << p.path << ": " << LastError();
    EXPECT_EQ(id, p.id) << p.path;
  }
  // A path that names no folder is an error the host is told of.
  id = -1;
  EXPECT_EQ(QvAPI_TreeGetSubjectIdFromPath("Subject\\Nowhere", &id), 2);
  EXPECT_NE(LastError(), "");
  EXPECT_EQ(id, -1);
}

TEST_F(TreeExports, ChangesAndRemovesFolders) {
  Hold(9, 2);
  int32_t id = -1;
  ASSERT_EQ(QvAPI_TreeAddNode(4, "Search", "Finding products", &id), 0) << LastError();
  ASSERT_GT(id, 0);
  EXPECT_EQ(Stored(u"ALL_LISTS", u"AL_ITEM_ID", id, u"AL_DESCRIPTION"), u"Search");
  EXPECT_EQ(Stored(u"ALL_LISTS", u"AL_ITEM_ID", id, u"AL_FATHER_ID"), u"4");
  EXPECT_EQ(Attribute(id, 2), "Finding products");

  ASSERT_EQ(QvAPI_TreeSetNodeAttribute(id, 0, "Find"), 0) << LastError();
  ASSERT_EQ(QvAPI_TreeSetNodeAttribute(id, 2, "Finding things"), 0) << LastError();
  EXPECT_EQ(Stored(u"ALL_LISTS", u"AL_ITEM_ID", id, u"AL_DESCRIPTION"), u"Find");
  EXPECT_EQ(Attribute(id, 2), "Finding things");
  for (const int32_t attribute : {1, 3, 7}) {
    EXPECT_EQ(QvAPI_TreeSetNodeAttribute(id, attribute, "x"), 2) << attribute;
    EXPECT_EQ(LastError(), "") << attribute;
  }

  // The new folder's path is the one a server gives it below its father:
  // the father finds its child by it when it removes it.
  EXPECT_EQ(Stored(u"ALL_LISTS", u"AL_ITEM_ID", id, u"AL_ABSOLUTE_PATH"), u"AAAAAAABAAA");
  int32_t second = -1;
  ASSERT_EQ(QvAPI_TreeAddNode(4, "Sort", "", &second), 0) << LastError();
  EXPECT_EQ(Stored(u"ALL_LISTS", u"AL_ITEM_ID", second, u"AL_ABSOLUTE_PATH"), u"AAAAAAABAAB");

  // The host walks the root's children while it removes folders: the
  // emptiness check must not replace the list it walks.
  int32_t count = 0;
  ASSERT_EQ(QvAPI_TreeGetNumberOfChildren(2, &count), 0) << LastError();
  const struct {
    int32_t node;
    int32_t only_when_empty;
    int32_t result;
    std::vector<long long> gone;  // folders no longer stored afterwards
  } removals[] = {
      {3, 1, 2, {}},      // holds a sub-folder
      {7, 1, 2, {}},      // holds a test
      {5, 1, 0, {5}},     // empty, below the root
      {id, 1, 0, {id}},   // empty, made here: found by the path it was given
      {6, 0, 0, {6, 7}},  // removed with what it holds
  };
  for (const auto& r : removals) {
    const std::size_t sent = Requests(u"DeleteSimpleKeyEntity");
    EXPECT_EQ(QvAPI_TreeDeleteNode(r.node, r.only_when_empty), r.result) << r.node << ": " << LastError();
    EXPECT_EQ(LastError(), "") << r.node;
    EXPECT_EQ(Requests(u"DeleteSimpleKeyEntity"), sent + (r.result == 0 ? 1 : 0)) << r.node;
    for (const long long folder : r.gone) EXPECT_FALSE(HasRow(u"ALL_LISTS", folder)) << r.node << "/" << folder;
    EXPECT_TRUE(HasRow(u"ALL_LISTS", r.result == 0 ? 2 : r.node)) << r.node;
  }
  // The removed folder's test is the server's to keep: moved, not deleted.
  EXPECT_EQ(Stored(u"TEST", u"TS_TEST_ID", 9, u"TS_SUBJECT"), u"-2");
  // Brothers and the father stay.
  for (const long long folder : {3LL, 4LL, static_cast<long long>(second)}) EXPECT_TRUE(HasRow(u"ALL_LISTS", folder));
  EXPECT_EQ(QvAPI_TreeGetChild(0, 1, &id), 0) << LastError();
  EXPECT_EQ(id, 4);

  Hold(10, 0);
  EXPECT_EQ(QvAPI_TreeDeleteNode(3, 0), 2);
  EXPECT_EQ(LastError(),
            "Error: QvAPI_TreeDeleteNode: this method is deprecated.From versions 'Halcyra' (10.00) and above.");
  EXPECT_TRUE(HasRow(u"ALL_LISTS", 3));
}

TEST_F(TreeExports, ReadsTestFieldProperties) {
  store_.AddTable({u"SYSTEM_FIELD",
                   u"SF_ID",
                   {{u"SF_COLUMN_NAME", gateway::ColumnType::kText},
                    {u"SF_USER_LABEL", gateway::ColumnType::kText},
                    {u"SF_IS_ACTIVE", gateway::ColumnType::kText}},
                   u"",
                   u""});
  store_.Insert(u"SYSTEM_FIELD", 1, {{u"SF_COLUMN_NAME", u"TS_NAME"}, {u"SF_USER_LABEL", u"Test Name"}, {u"SF_IS_ACTIVE", u"Y"}});
  store_.Insert(u"SYSTEM_FIELD", 2,
                {{u"SF_COLUMN_NAME", u"TS_USER_HR_03"}, {u"SF_USER_LABEL", u"Owner"}, {u"SF_IS_ACTIVE", u"Y"}});
  const struct {
    long major;
    const char* field;
    const char* property;
    int32_t result;
    std::string value;
    std::string error;
  } cases[] = {
      {9, "TS_NAME", "sf_user_label", 0, "Test Name", ""},
      {9, "TS_USER_HR_03", "sf_is_active", 0, "N", ""},
      {9, "TS_USER_HR_03", "SF_USER_LABEL", 0, "Owner", ""},
      {9, "TS_STATUS", "SF_USER_LABEL", 2, "", "Illegal property or field name"},
      // Neither text can change the statement: no other row is read.
      {9, "x' OR '1'='1", "SF_USER_LABEL", 2, "", "Illegal property or field name"},
      {9, "TS_NAME", "SF_USER_LABEL FROM TEST --", 2, "", "Illegal property or field name"},
      {10, "TS_NAME", "SF_USER_LABEL", 2, "stale",
       "Error: QvAPI_GetFieldProperty: this method is deprecated. From versions 'Halcyra' (10.00) and above."},
      {10, "ts_subject", "SF_USER_LABEL", 0, "Subject", ""},
      {10, "TS_SUBJECT", "sf_is_active", 0, "True", ""},
      {10, "TS_USER_HR_01", "SF_IS_ACTIVE", 2, "stale", "Error: GetTestFieldIsActive: Unknown error."},
  };
  for (const auto& c : cases) {
    Hold(c.major, 0);
    char value[1023] = "stale";
    EXPECT_EQ(QvAPI_GetFieldProperty(c.field, c.property, value), c.result) << c.field << " " << c.property;
    EXPECT_EQ(value, c.value) << c.field << " " << c.property;
    EXPECT_EQ(LastError(), c.error) << c.field << " " << c.property;
  }
}

TEST_F(TreeExports, UnprovidedOperationsSayNothingIsDone) {
  Hold(9, 2);
  int32_t id = 5;
  EXPECT_EQ(QvAPI_TreeCreateRoot("Top", &id), 2);
  EXPECT_EQ(LastError(), "QvAPI_TreeCreateRoot is not supported");
  EXPECT_EQ(id, 5);
  EXPECT_EQ(QvAPI_TreeChanged(), 2);
  EXPECT_EQ(LastError(), "QvAPI_TreeChanged is not supported");

  char text[16] = "stale";
  const std::pair<const char*, int32_t (*)(char*)> stubs[] = {
      {"TreeMoveNodeID", [](char*) { return QvAPI_TreeMoveNodeID(3, 4); }},
      {"HostExists", [](char*) { return QvAPI_HostExists("pc"); }},
      {"CreateHost", [](char*) { return QvAPI_CreateHost("pc", "d", "s"); }},
      {"GetHostDescription", [](char* out) { return QvAPI_GetHostDescription("pc", out); }},
  };
  for (const auto& [name, stub] : stubs) {
    QvAPI_TreeChanged();  // leaves an error text behind
    EXPECT_EQ(stub(text), 2) << name;
    EXPECT_EQ(LastError(), "") << name;
  }
  EXPECT_STREQ(text, "stale");
  EXPECT_TRUE(HasRow(u"ALL_LISTS", 3));
}

}  // namespace
}  // namespace qv::flatapi
