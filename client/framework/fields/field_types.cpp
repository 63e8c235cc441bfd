// The data type of a field: the storage type word, narrowed by the field's
// root and editing control.
#include <span>
#include <string_view>

#include "client/core/errors/error_codes.h"
#include "client/core/errors/global_errors.h"
#include "client/framework/fields/number_text.h"
#include "client/framework/fields/system_fields.h"

namespace {

constexpr LONG kInvalidTypeCode = 5105;
constexpr UINT kInvalidTypeMessage = 309;

struct Word {
  std::u16string_view word;
  LONG code;
};

constexpr Word kTypeWords[] = {
    {u"char", QvOLE_STRING}, {u"number", QvOLE_LONG}, {u"float", QvOLE_FLOAT},      {u"memo", QvOLE_MEMO},
    {u"date", QvOLE_DATE},   {u"time", QvOLE_TIMESTAMP}, {u"datetime", QvOLE_DATETIME},
};

// In the order they are tried; AL_FATHER_ID's rule comes between the last
// two.
constexpr Word kStylesBeforeFolderRule[] = {
    {u"UserCombo", QvOLE_USER_LIST},
    {u"CycleCombo", QvOLE_TESTSET_LIST},
    {u"HostCombo", QvOLE_HOST_LIST},
    {u"CycleTreeCombo", QvOLE_TESTSET_FOLDER},
    {u"ReqTreeCombo", QvOLE_REQUIREMENT_TREENODE},
    {u"ReqTypeCombo", QvOLE_REQUIREMENT_TYPE_ID},
    {u"ReleaseSingleTreeCombo", QvOLE_RELEASE_SINGLE_TREENODE},
    {u"ReleaseMultiTreeCombo", QvOLE_RELEASE_MULTI_TREENODE},
    {u"ReleaseCycleSingleTreeCombo", QvOLE_RELEASECYCLE_SINGLE_TREENODE},
    {u"ReleaseCycleMultiTreeCombo", QvOLE_RELEASECYCLE_MULTI_TREENODE},
    {u"AppEntityTreeCombo", QvOLE_APPLICATION_ENTITY_FOLDER},
    {u"ChangeEntityTreeCombo", QvOLE_CHANGE_ENTITY_FOLDER},
    {u"BaselineSingleTreeCombo", QvOLE_BASELINES},
    {u"EncryptedField", QvOLE_ENCRYPTED_STRING},
    {u"EncryptedFieldEx", QvOLE_ENCRYPTED_STRING_EX},
    {u"ResourceTreeCombo", QvOLE_RESOURCE_FOLDER},
    {u"ComponentTreeCombo", QvOLE_TREENODE},
};

const Word* FindWord(std::span<const Word> words, const CBstr& text) {
  for (const Word& w : words) {
    if (text.EqualsNoCase(CBstr(w.word))) return &w;
  }
  return nullptr;
}

}  // namespace

// Works in three stages, each able to override the one before: the type word, then the root id of
// a field kept by code, then the editing style. The code is stored only at the end, so a failing
// call leaves 0.
HRESULT CSystemFields::GetFieldDataType(const CBstr& column, LONG* code) {
  if (!code) return E_POINTER;
  *code = 0;
  const CBstr storage = GetFieldProperty(column, CBstr(u"SF_COLUMN_TYPE"));
  const CBstr user = GetFieldProperty(column, CBstr(u"SF_USER_COLUMN_TYPE"));
  const CBstr kChar(u"char");
  // The user's type counts only when the storage type is char and it names something else: char
  // with number gives QvOLE_LONG, while number with date stays QvOLE_LONG.
  const CBstr& typeWord = !user.IsBlank() && storage.EqualsNoCase(kChar) && !user.EqualsNoCase(kChar) ? user : storage;
  const Word* word = FindWord(kTypeWords, typeWord);
  if (!word) return Global::MakeQvError(kInvalidTypeCode, kInvalidTypeMessage, GUID_NULL, GUID_NULL);
  LONG type = word->code;

  if (GetFieldProperty(column, CBstr(u"SF_IS_BY_CODE")).EqualsNoCase(CBstr(u"Y"))) {
    const CBstr root = GetFieldProperty(column, CBstr(u"SF_ROOT_ID"));
    if (!root.IsEmpty() && !(root == u"0")) {
      // With a subject root of 2, the text "2" gives the subject type and "57" the plain tree
      // node; an empty text or "0" does not get here and keeps the type word's code.
      type = qv::fields::DecimalOrZero(root) == subjectRootId_ ? QvOLE_SUBJECT_TREENODE : QvOLE_TREENODE;
    }
  }

  const CBstr style = GetFieldProperty(column, CBstr(u"SF_EDIT_STYLE"));
  if (!style.IsEmpty()) {
    // A listed style replaces whatever the earlier stages found. A style in neither the table nor
    // the rules below, such as TreeCombo, leaves the type as it is.
    if (const Word* styled = FindWord(kStylesBeforeFolderRule, style)) {
      type = styled->code;
    } else if (column.EqualsNoCase(CBstr(u"AL_FATHER_ID"))) {
      // Reached only with a style that is set but not in the table, so AL_FATHER_ID with UserCombo
      // is still a user list.
      type = QvOLE_SUBJECT_TREENODE;
    } else if (style.EqualsNoCase(CBstr(u"AppComponentEntityCombo"))) {
      type = QvOLE_APPLICATION_COMPONENT_ENTITY;
    }
  }
  *code = type;
  return S_OK;
}

// The three code tests use literal numbers and share no code, so a code belongs to at most one
// group; some, such as 14, belong to none. Renumbered QvOLE_ codes would have to be changed here
// too.
bool CSystemFields::IsTreeNodeType(LONG code) {
  switch (code) {
    case 7: case 11: case 12: case 13: case 19: case 20: case 26: case 28:
      return true;
    default:
      return false;
  }
}

bool CSystemFields::IsReleaseTreeType(LONG code) {
  switch (code) {
    case 15: case 16: case 17: case 18: case 23: case 24:
      return true;
    default:
      return false;
  }
}

bool CSystemFields::IsStringType(LONG code) {
  switch (code) {
    case 3: case 4: case 8: case 9: case 10: case 27: case 29:
      return true;
    default:
      return false;
  }
}

bool CSystemFields::IsTreeComboField(const CBstr& column) {
  return GetFieldProperty(column, CBstr(u"SF_EDIT_STYLE")).EqualsNoCase(CBstr(u"TreeCombo"));
}
