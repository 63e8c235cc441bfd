// The subject tree, field properties and the add-in registration in
// legacy mode.
#include <string>

#include "flatapi/legacy_calls/tree_calls.h"
#include "tests/flatapi/legacy_calls/legacy_call_rows.h"

namespace qv::flatapi::testing {

namespace lc = qv::flatapi::legacy_calls;

// The expected note of the query for free columns of TEST. The leading space is part of the text,
// and the values after the statement are the other RunQuery arguments, with an empty one between 0
// and "q".
const char* const kFieldsOfTest =
    "RunQuery( SELECT SF_COLUMN_NAME,SF_USER_LABEL,SF_IS_ACTIVE FROM SYSTEM_FIELD WHERE SF_TABLE_NAME = 'TEST' AND "
    "SF_IS_SYSTEM = 'N' AND SF_COLUMN_TYPE = 'char'|30|0||q|4500|0)";
// The same note for TESTCYCL. The literal is split at another place, but once joined it differs
// from the one above only in the table name.
const char* const kFieldsOfInstance =
    "RunQuery( SELECT SF_COLUMN_NAME,SF_USER_LABEL,SF_IS_ACTIVE FROM SYSTEM_FIELD WHERE SF_TABLE_NAME = 'TESTCYCL' "
    "AND SF_IS_SYSTEM = 'N' AND SF_COLUMN_TYPE = 'char'|30|0||q|4500|0)";

// Builds the expected note of the update that claims a column for the add-ins. The root 90 is
// fixed because the rows script 90 as the key of the "CS Addons" folder. In the first such row
// TEST takes TS_USER_02, whose label is empty, while TS_USER_01 is passed over as it is labelled
// "Owner". TESTCYCL takes TC_USER_03, already labelled "cs addon", ahead of the empty TC_USER_01
// listed before it.
std::string AddinUpdate(const std::string& table, const std::string& column) {
  return "RunQuery( UPDATE SYSTEM_FIELD SET SF_USER_LABEL = 'CS Addon',SF_EDIT_STYLE = 'ListCombo',SF_ROOT_ID = 90,"
         "SF_IS_ACTIVE = 'Y',SF_IS_VERIFY = 'Y' WHERE SF_TABLE_NAME = '" +
         table + "' AND SF_COLUMN_NAME = '" + column + "'|1|0|||4|0)";
}

// Makes a row for a call that hands back one number through a pointer. It covers the success case
// only: the script answers 0 with the number, and the expected text is "0 " followed by that
// number. Call is a template parameter because each lambda has a type of its own.
template <typename Call>
Row NumberRow(const std::string& label, const std::string& member, LONG number, Call call,
              const std::string& noted) {
  // The lambda captures call by value since the row is run after this function has returned, when
  // a reference to the parameter would dangle.
  return {label, {{member, {0, {}, {number}}}},
          [call] {
            // Must differ from each number the rows script, or a call that writes nothing would
            // pass.
            int32_t out = -1;
            const int32_t r = call(&out);
            return Show(r, out);
          },
          {noted}, "0 " + std::to_string(number)};
}

// Several members here make more than one server call, so the order of the scripted answers and of
// the expected calls carries the logic, and an expected list that ends early shows where the
// member stops. RegisterCaspellAddons("a,,b") adds the folder and then two children, skipping the
// empty piece, before it turns to the columns. It returns the last answer, 6; a refused folder
// ends it at once with 8, and an empty list makes no call and gives 0.
std::vector<Row> TreeRows() {
  // TreeDeleteNode first reads attribute 3 and goes on only for kind "A" in either case; "C" gives
  // -1. With 0 as second argument it deletes at once and passes 1. With 1 it counts children and
  // then tests, returns 2 if either is there, and otherwise deletes with 0. A child count that
  // answers 3 does not stop it. TreeSetNodeAttribute checks the kind for attribute 0 (the name)
  // but not for 2 (the description).
  return {
      NumberRow("TreeCreateRoot", "TreeCreateRoot", 1, [](int32_t* o) { return lc::TreeCreateRoot(2, o); },
                "TreeCreateRoot(2)"),
      NumberRow("TreeGetRoot", "TreeGetRoot", 2, [](int32_t* o) { return lc::TreeGetRoot(o); }, "TreeGetRoot()"),
      NumberRow("TreeGetNumberOfChildren", "TreeGetNumberOfChildren", 3,
                [](int32_t* o) { return lc::TreeGetNumberOfChildren(5, o); }, "TreeGetNumberOfChildren(5)"),
      NumberRow("TreeGetChild", "TreeGetChild", 4, [](int32_t* o) { return lc::TreeGetChild(5, 1, o); },
                "TreeGetChild(5|1)"),
      NumberRow("TreeAddNode", "TreeAddNode", 6, [](int32_t* o) { return lc::TreeAddNode(5, "n", "d", o); },
                "TreeAddNode(5|n|d)"),
      NumberRow("TreeGetSubjectIdFromPath", "TreeGetSubjectIdFromPath", 7,
                [](int32_t* o) { return lc::TreeGetSubjectIdFromPath("Subject\\A", o); },
                "TreeGetSubjectIdFromPath(Subject\\A)"),
      NumberRow("GetCategoryTreeRoot", "GetCategoryTreeRoot", 8,
                [](int32_t* o) { return lc::GetCategoryTreeRoot("TS_USER_01", o); }, "GetCategoryTreeRoot(TS_USER_01)"),
      {"TreeGetNodeAttribute: 254 characters",
       {{"TreeGetNodeAttribute", {0, {std::string(300, 'n')}}}},
       [] {
         char value[1023] = "-";
         // 300 characters are scripted and 254 come back, though the buffer has room for 1022, so
         // the limit is the call's own.
         const int32_t r = lc::TreeGetNodeAttribute(5, 1, value);
         return Show(r, std::string(value).size());
       },
       {"TreeGetNodeAttribute(5|1)"},
       "0 254"},
      {"TreeChanged: 1 is 0", {{"TreeChanged", {1}}}, [] { return Show(lc::TreeChanged()); }, {"TreeChanged()"}, "0"},
      {"TreeChanged: 0 is -1", {{"TreeChanged", {0}}}, [] { return Show(lc::TreeChanged()); }, {"TreeChanged()"}, "-1"},
      {"GetFieldProperty",
       {{"GetFieldProperty", {0, {"Y"}}}},
       [] {
         char value[1023] = "-";
         return Show(lc::GetFieldProperty("TS_NAME", "IsRequired", value), value);
       },
       {"GetFieldProperty(TS_NAME|IsRequired)"},
       "0 Y"},
      {"SetTreeRoot", {{"SetTreeRoot", {0}}}, [] { return Show(lc::SetTreeRoot(9)); }, {"SetTreeRoot(9)"}, "0"},
      {"TreeDeleteNode: a node of kind A with its tests",
       {{"TreeGetNodeAttribute", {0, {"a"}}}, {"TreeDeleteNode", {0}}},
       [] { return Show(lc::TreeDeleteNode(5, 0)); },
       {"TreeGetNodeAttribute(5|3)", "TreeDeleteNode(5|1)"},
       "0"},
      {"TreeDeleteNode: another kind",
       {{"TreeGetNodeAttribute", {0, {"C"}}}},
       [] { return Show(lc::TreeDeleteNode(5, 0)); },
       {"TreeGetNodeAttribute(5|3)"},
       "-1"},
      {"TreeDeleteNode: only when empty, and it has a child",
       {{"TreeGetNodeAttribute", {0, {"A"}}}, {"TreeGetNumberOfChildren", {0, {}, {1}}}},
       [] { return Show(lc::TreeDeleteNode(5, 1)); },
       {"TreeGetNodeAttribute(5|3)", "TreeGetNumberOfChildren(5)"},
       "2"},
      {"TreeDeleteNode: only when empty, and it holds a test",
       {{"TreeGetNodeAttribute", {0, {"A"}}},
        {"TreeGetNumberOfChildren", {0, {}, {0}}},
        {"CreateTestList", {0, {}, {1}}}},
       [] { return Show(lc::TreeDeleteNode(5, 1)); },
       {"TreeGetNodeAttribute(5|3)", "TreeGetNumberOfChildren(5)",
        "CreateTestList( SELECT TS_TEST_ID FROM TEST WHERE TS_SUBJECT = 5)"},
       "2"},
      {"TreeDeleteNode: only when empty, and it is",
       {{"TreeGetNodeAttribute", {0, {"A"}}},
        {"TreeGetNumberOfChildren", {3}},
        {"CreateTestList", {0, {}, {0}}},
        {"TreeDeleteNode", {4}}},
       [] { return Show(lc::TreeDeleteNode(5, 1)); },
       {"TreeGetNodeAttribute(5|3)", "TreeGetNumberOfChildren(5)",
        "CreateTestList( SELECT TS_TEST_ID FROM TEST WHERE TS_SUBJECT = 5)", "TreeDeleteNode(5|0)"},
       "4"},
      {"TreeSetNodeAttribute: the name of a node of kind C",
       {{"TreeGetNodeAttribute", {0, {"c"}}}, {"TreeSetNodeAttr", {0}}},
       [] { return Show(lc::TreeSetNodeAttribute(5, 0, "New name")); },
       {"TreeGetNodeAttribute(5|3)", "TreeSetNodeAttr(5|" + NamedRecord({{"NodeName", "New name"}}) + ")"},
       "0"},
      {"TreeSetNodeAttribute: the name of another kind",
       {{"TreeGetNodeAttribute", {0, {"B"}}}},
       [] { return Show(lc::TreeSetNodeAttribute(5, 0, "New name")); },
       {"TreeGetNodeAttribute(5|3)"},
       "-1"},
      {"TreeSetNodeAttribute: the description",
       {{"TreeSetNodeAttr", {3}}},
       [] { return Show(lc::TreeSetNodeAttribute(5, 2, "about")); },
       {"TreeSetNodeAttr(5|" + NamedRecord({{"NodeDescription", "about"}}) + ")"},
       "3"},
      {"TreeSetNodeAttribute: another attribute", {}, [] { return Show(lc::TreeSetNodeAttribute(5, 1, "x")); }, {},
       "2"},
      {"RegisterCaspellAddons: the folder, two children, a column per table",
       {{"TreeAddNode", {0, {}, {90}}},
        {"TreeAddNode", {0, {}, {91}}},
        {"RunQuery", {0, {"", Records({{"TS_USER_01", "Owner", "Y"}, {"TS_USER_02", "", "N"}})}}},
        {"RunQuery", {0}},
        {"RunQuery", {0, {"", Records({{"TC_USER_01", "", "n"}, {"TC_USER_03", "cs addon", "Y"}})}}},
        {"RunQuery", {6}}},
       [] { return Show(lc::RegisterCaspellAddons("a,,b")); },
       {"TreeAddNode(0|CS Addons|)", "TreeAddNode(90|a|)", "TreeAddNode(90|b|)", kFieldsOfTest,
        AddinUpdate("TEST", "TS_USER_02"), kFieldsOfInstance, AddinUpdate("TESTCYCL", "TC_USER_03")},
       "6"},
      {"RegisterCaspellAddons: no free column leaves the query's answer",
       {{"TreeAddNode", {0, {}, {90}}}, {"RunQuery", {0, {"", Records({{"TS_USER_01", "Owner", "Y"}})}}}},
       [] { return Show(lc::RegisterCaspellAddons("a")); },
       {"TreeAddNode(0|CS Addons|)", "TreeAddNode(90|a|)", kFieldsOfTest, kFieldsOfInstance},
       "0"},
      {"RegisterCaspellAddons: the folder refused", {{"TreeAddNode", {8}}},
       [] { return Show(lc::RegisterCaspellAddons("a,b")); }, {"TreeAddNode(0|CS Addons|)"}, "8"},
      {"RegisterCaspellAddons: an empty list", {}, [] { return Show(lc::RegisterCaspellAddons("")); }, {}, "0"},
  };
}

// Rows that change nodes depend on their own script alone; none relies on a node created by an
// earlier row.
TEST_F(LegacyCallsTest, SubjectTreeFieldsAndAddins) { RunRows(TreeRows()); }

// Both link flags are cleared before StartServer(), so the server comes up without either
// extension.
TEST_F(LegacyCallsTest, TreeEditsWithoutTheExtensionAnswerOne) {
  script_->link55 = false;
  script_->link60 = false;
  StartServer();
  // With the extension this call would begin by reading the node's kind. Here it gives up before
  // that, which the empty call list below confirms.
  EXPECT_EQ(lc::TreeDeleteNode(5, 0), 1);
  // The description needs no look at the kind, so this covers the other way into the extension.
  EXPECT_EQ(lc::TreeSetNodeAttribute(5, 2, "x"), 1);
  EXPECT_TRUE(script_->calls.empty());
}

// No StartServer() here. The 1 is distinct from both results in the rows, where the server's 1
// becomes 0 and its 0 becomes -1.
TEST_F(LegacyCallsTest, TreeChangedWithoutAServerAnswersOne) { EXPECT_EQ(lc::TreeChanged(), 1); }

}  // namespace qv::flatapi::testing
