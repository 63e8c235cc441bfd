/*
 * Serves the subject tree: finding, adding, changing and deleting nodes, and registering a set of
 * add-ins as a tree folder tied to field columns. Calls that answer one number share NumberOut,
 * which hands it over only on RetValue 0. Deleting and renaming first ask the server for the
 * node's kind and refuse the wrong ones with a result of their own. Registration builds the folder
 * first, because its id is then written into the field definitions of two tables.
 */
#include "flatapi/legacy_calls/tree_calls.h"

#include <string>
#include <string_view>
#include <vector>

#include "flatapi/legacy_calls/forwarder.h"
#include "flatapi/legacy_calls/internal_query.h"
#include "platform/text/case.h"
#include "shared/frec/file_rec.h"
#include "shared/text/string_routines.h"
#include "shared/text/translate.h"

namespace qv::flatapi::legacy_calls {
namespace {

// The attribute number under which the server is asked for a node's kind, the letter compared
// below.
constexpr LONG kNodeKind = 3;

// The callable gets the back end, the place for the number and the place for RetValue, and returns
// the HRESULT. On a non-zero RetValue the caller's variable is left alone.
template <typename Call>
int32_t NumberOut(Pre pre, int32_t* out, Call&& call) {
  return Forward(pre, 1, [&](LegacyBackEnd& back_end) {
    LONG number = 0, ret = 0;
    Check(call(back_end, &number, &ret));
    if (ret == 0) SetOut(out, number);
    return ret;
  });
}

// The node's kind, or empty when the server would not tell.
std::string NodeKind(LegacyBackEnd& back_end, int32_t node_id) {
  OutText kind;
  LONG ret = 0;
  Check(back_end.Link()->TreeGetNodeAttribute(node_id, kNodeKind, &kind, &ret));
  // An empty kind matches no letter, so callers refuse the node when the server would not tell.
  return ret == 0 ? kind.Utf8() : std::string();
}

// Compares the whole text and ignores case: "a" is kind "A", but "AB" is not.
bool IsKind(const std::string& kind, std::string_view wanted) { return qv::text::EqualsNoCase(kind, wanted); }

// Child nodes are counted first, and one is enough to answer false without a query. Tests filed
// under the node are not child nodes, so they need the second look.
bool NodeIsEmpty(LegacyBackEnd& back_end, int32_t node_id) {
  LONG children = 0, ret = 0;
  Check(back_end.Link()->TreeGetNumberOfChildren(node_id, &children, &ret));
  if (ret == 0 && children > 0) return false;
  LONG tests = 0;
  // For node 12 the statement ends in "TS_SUBJECT = 12". Only a number is inserted, so no quoting
  // is needed.
  Check(back_end.Link()->CreateTestList(
      Wide(" SELECT TS_TEST_ID FROM TEST WHERE TS_SUBJECT = " + std::to_string(node_id)), &tests, &ret));
  return ret != 0 || tests <= 0;
}

// Keeps empty items and blanks: "a,,b" gives "a", "" and "b", and an empty list gives one empty
// item. After the last comma the length passed to substr exceeds what remains, and substr cuts it
// to the end.
std::vector<std::string> SplitAtCommas(std::string_view list) {
  std::vector<std::string> items;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = list.find(',', start);
    items.emplace_back(list.substr(start, comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return items;
}

// The add-in column of one table: the field already labelled so, else the
// first inactive one; the last step's RetValue.
LONG RegisterColumn(LegacyBackEnd& back_end, const std::string& table, LONG folder_id) {
  const std::string label = qv::shared::Translate("CS Addon");
  const QueryAnswer fields =
      InternalQuery(back_end,
                    " SELECT SF_COLUMN_NAME,SF_USER_LABEL,SF_IS_ACTIVE FROM SYSTEM_FIELD WHERE SF_TABLE_NAME = " +
                        SqlQuoted(table) + " AND SF_IS_SYSTEM = 'N' AND SF_COLUMN_TYPE = 'char'",
                    30, 4500);
  if (fields.ret != 0) return fields.ret;
  std::string column, free_column;
  // Three columns to a row, matching the SELECT: name, user label, active flag.
  for (const auto& row : ReadRows(fields.data, 3)) {
    // A column already carrying the label wins over a free one seen earlier, so registering again
    // reuses it instead of taking up another.
    if (qv::text::EqualsNoCase(row[1], label)) {
      column = row[0];
      break;
    }
    // Only the first inactive column is remembered. With rows flagged Y, N, N and no matching
    // label, the second row's column is taken.
    if (free_column.empty() && IsKind(row[2], "N")) free_column = row[0];
  }
  if (column.empty()) column = free_column;
  // With neither a labelled nor a free column nothing is updated, and the answer is the query's
  // RetValue, which is 0 at this point.
  if (column.empty()) return fields.ret;
  return InternalQuery(back_end,
                       " UPDATE SYSTEM_FIELD SET SF_USER_LABEL = " + SqlQuoted(label) +
                           ",SF_EDIT_STYLE = 'ListCombo',SF_ROOT_ID = " + std::to_string(folder_id) +
                           ",SF_IS_ACTIVE = 'Y',SF_IS_VERIFY = 'Y' WHERE SF_TABLE_NAME = " + SqlQuoted(table) +
                           " AND SF_COLUMN_NAME = " + SqlQuoted(column),
                       1, 4, false)
      .ret;
}

}  // namespace

int32_t TreeCreateRoot(int32_t start_from, int32_t* root_id) {
  return NumberOut(Pre::kProbe, root_id, [&](LegacyBackEnd& b, LONG* id, LONG* ret) {
    return b.Link()->TreeCreateRoot(start_from, id, ret);
  });
}

int32_t TreeGetRoot(int32_t* root_id) {
  return NumberOut(Pre::kProbe, root_id, [&](LegacyBackEnd& b, LONG* id, LONG* ret) {
    return b.Link()->TreeGetRoot(id, ret);
  });
}

int32_t TreeGetNumberOfChildren(int32_t node_id, int32_t* number_of_children) {
  return NumberOut(Pre::kHeld, number_of_children, [&](LegacyBackEnd& b, LONG* n, LONG* ret) {
    return b.Link()->TreeGetNumberOfChildren(node_id, n, ret);
  });
}

int32_t TreeGetChild(int32_t node_id, int32_t child_count, int32_t* child_id) {
  return NumberOut(Pre::kHeld, child_id, [&](LegacyBackEnd& b, LONG* id, LONG* ret) {
    return b.Link()->TreeGetChild(node_id, child_count, id, ret);
  });
}

int32_t TreeGetNodeAttribute(int32_t node_id, int32_t attribute, char* value) {
  return Forward(Pre::kHeld, 1, [&](LegacyBackEnd& back_end) {
    OutText answer;
    LONG ret = 0;
    Check(back_end.Link()->TreeGetNodeAttribute(node_id, attribute, &answer, &ret));
    if (ret == 0) CopyOut(value, answer.Utf8(), kShortTextChars);
    return ret;
  });
}

int32_t TreeAddNode(int32_t father_id, const char* name, const char* description, int32_t* id) {
  return NumberOut(Pre::kHeld, id, [&](LegacyBackEnd& b, LONG* made, LONG* ret) {
    return b.Link()->TreeAddNode(father_id, Wide(In(name)), Wide(In(description)), made, ret);
  });
}

int32_t TreeGetSubjectIdFromPath(const char* subject_path, int32_t* subject_id) {
  return NumberOut(Pre::kProbe, subject_id, [&](LegacyBackEnd& b, LONG* id, LONG* ret) {
    return b.Link()->TreeGetSubjectIdFromPath(Wide(In(subject_path)), id, ret);
  });
}

int32_t TreeChanged() {
  return Forward(Pre::kProbe, 1, [&](LegacyBackEnd& back_end) -> int32_t {
    LONG ret = 0;
    Check(back_end.Link()->TreeChanged(&ret));
    // The server's 1 becomes 0, and any other RetValue, 0 included, becomes -1.
    return ret == 1 ? 0 : -1;
  });
}

int32_t GetFieldProperty(const char* field_name, const char* property_name, char* property_value) {
  return Forward(Pre::kHeld, 1, [&](LegacyBackEnd& back_end) {
    OutText answer;
    LONG ret = 0;
    Check(back_end.Link()->GetFieldProperty(Wide(In(field_name)), Wide(In(property_name)), &answer, &ret));
    if (ret == 0) CopyOut(property_value, answer.Utf8());
    return ret;
  });
}

int32_t GetCategoryTreeRoot(const char* field_name, int32_t* root_id) {
  return NumberOut(Pre::kProbe, root_id, [&](LegacyBackEnd& b, LONG* id, LONG* ret) {
    return b.Link()->GetCategoryTreeRoot(Wide(In(field_name)), id, ret);
  });
}

int32_t SetTreeRoot(int32_t root_id) {
  return Plain(Pre::kExtension, [&](LegacyBackEnd& b, LONG* ret) { return b.Link55()->SetTreeRoot(root_id, ret); });
}

// Answers 1 without the 5.5 interface, -1 when the node is not of kind "A", 2 when it had to be
// empty and is not, and otherwise the server's RetValue.
int32_t TreeDeleteNode(int32_t node_id, int32_t only_when_empty) {
  return Forward(Pre::kHeld, 1, [&](LegacyBackEnd& back_end) -> int32_t {
    if (!back_end.Link55()) return 1;
    if (!IsKind(NodeKind(back_end, node_id), "A")) return -1;
    if (only_when_empty != 0 && !NodeIsEmpty(back_end, node_id)) return 2;
    LONG ret = 0;
    // The server's flag has the opposite sense of the argument: only_when_empty 0 is sent as 1,
    // anything else as 0.
    Check(back_end.Link55()->TreeDeleteNode(node_id, only_when_empty == 0 ? 1 : 0, &ret));
    return ret;
  });
}

int32_t TreeSetNodeAttribute(int32_t node_id, int32_t attribute, const char* value) {
  return Forward(Pre::kHeld, 1, [&](LegacyBackEnd& back_end) -> int32_t {
    if (!back_end.Link55()) return 1;
    // Only 0, the name, and 2, the description, can be set; other numbers end here before the
    // server is asked anything.
    if (attribute != 0 && attribute != 2) return 2;
    // Only a change of name depends on the kind. A description is sent for a node of any kind.
    if (attribute == 0) {
      const std::string kind = NodeKind(back_end, node_id);
      if (!IsKind(kind, "A") && !IsKind(kind, "C")) return -1;
    }
    // The new value travels as a record with a single attribute, built in memory. The record has
    // to be written before GetString is asked for the text.
    qv::shared::TQvFileRec writer(true);
    writer.OpenString("");
    writer.ClearAttrs();
    writer.AddAttr(attribute == 0 ? "NodeName" : "NodeDescription", In(value));
    writer.WriteRecord();
    LONG ret = 0;
    Check(back_end.Link55()->TreeSetNodeAttr(node_id, Wide(writer.GetString()), &ret));
    return ret;
  });
}

int32_t RegisterCaspellAddons(const char* addons) {
  // An empty list makes no server call and creates no folder, but still clears the last error, as
  // a successful call should leave none behind.
  if (In(addons).empty()) {
    LegacyBackEnd::Instance().ClearLastError();
    return 0;
  }
  return Forward(Pre::kProbe, 1, [&](LegacyBackEnd& back_end) -> int32_t {
    LONG folder_id = 0, ret = 0;
    // Comes first because the id is needed twice: as the father of the item nodes and as the root
    // id stored with the columns.
    Check(back_end.Link()->TreeAddNode(0, Wide("CS Addons"), Wide(""), &folder_id, &ret));
    if (ret != 0) return ret;
    for (const std::string& item : SplitAtCommas(In(addons))) {
      // Skips the gaps SplitAtCommas keeps, so "a,,b" makes two nodes. Other items are sent
      // untrimmed.
      if (qv::shared::IsBlank(item)) continue;
      LONG child = 0, ignored = 0;
      // The RetValue of a single item is not looked at, so one refused name does not stop the
      // rest.
      Check(back_end.Link()->TreeAddNode(folder_id, Wide(item), Wide(""), &child, &ignored));
    }
    // The second table is handled whatever RetValue the first one gave, and the second one's
    // RetValue is the answer.
    RegisterColumn(back_end, "TEST", folder_id);
    return RegisterColumn(back_end, "TESTCYCL", folder_id);
  });
}

}  // namespace qv::flatapi::legacy_calls
