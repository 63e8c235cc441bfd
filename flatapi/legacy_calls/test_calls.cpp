/*
 * Forwards the calls on tests, bugs and design steps to the server link. Text arguments pass
 * through In and Wide on the way in, and answers wait in locals until RetValue allows them out.
 * Paths a caller supplies are turned into UNC form before they are sent, while paths of tests the
 * server hands back are shaped by the caller's path mode. The list and field size calls only name
 * their server member and leave the work to the shared shapes; a list has to be created before it
 * can be walked.
 */
#include "flatapi/legacy_calls/test_calls.h"

#include "flatapi/legacy_calls/shapes.h"
#include "platform/text/case.h"
#include "shared/files/file_methods.h"

namespace qv::flatapi::legacy_calls {
namespace {

// Characters without the terminator, so the caller's buffer needs 21 bytes.
constexpr std::size_t kNewTestNameChars = 20;
// A RetValue that CreateTest alone turns into 0; CreateUniqueTest passes it on unchanged.
constexpr LONG kMadeUnique = 55;
// Unlike the made-unique value, this one is returned to the caller as it came, so TestExists can
// answer 19 and still fill in the number.
constexpr LONG kExists = 19;

}  // namespace

// The test type is sent in upper case, so "wr" and "WR" reach the server alike. On failure neither
// the path nor the key is written.
int32_t CreateTest(int32_t path_mode, const char* test_name, const char* test_type, const char* tester_name,
                   int32_t node_id, char* test_path, int32_t* test_key) {
  return Forward(Pre::kProbe, 1, [&](LegacyBackEnd& back_end) {
    OutText path;
    LONG key = 0, ret = 0;
    Check(back_end.Link()->CreateTest(Wide(In(test_name)), Wide(qv::text::ToUpper(In(test_type))),
                                      Wide(In(tester_name)), node_id, &path, &key, &ret));
    // Must come before the test for 0 below; otherwise a test created under a changed name would
    // be reported as a failure, without its path and key.
    if (ret == kMadeUnique) ret = 0;
    if (ret == 0) {
      CopyOut(test_path, PathFor(path_mode, path.Utf8()));
      SetOut(test_key, key);
    }
    return ret;
  });
}

// Works as CreateTest does, but also asks for the name the server settled on, which the caller
// needs when it differs from the one requested.
int32_t CreateUniqueTest(int32_t path_mode, const char* test_name, const char* test_type, const char* tester_name,
                         int32_t node_id, char* test_path, int32_t* test_key, char* new_test_name) {
  return Forward(Pre::kProbe, 1, [&](LegacyBackEnd& back_end) {
    OutText path, new_name;
    LONG key = 0, ret = 0;
    Check(back_end.Link()->CreateUniqueTest(Wide(In(test_name)), Wide(qv::text::ToUpper(In(test_type))),
                                            Wide(In(tester_name)), node_id, &path, &key, &new_name, &ret));
    if (ret == 0) {
      CopyOut(test_path, PathFor(path_mode, path.Utf8()));
      SetOut(test_key, key);
      // The limit is passed explicitly because this buffer is much smaller than the usual one; a
      // longer copy would run past its 21 bytes.
      CopyOut(new_test_name, new_name.Utf8(), kNewTestNameChars);
    }
    return ret;
  });
}

// The type goes to the server in the case the caller wrote it, without the upper-casing of the two
// create calls.
int32_t CopyTest(int32_t path_mode, int32_t from_test_key, const char* test_name, const char* test_type,
                 const char* tester_name, int32_t node_id, char* test_path, int32_t* test_key) {
  return Forward(Pre::kProbe, 1, [&](LegacyBackEnd& back_end) {
    OutText path;
    LONG key = 0, ret = 0;
    Check(back_end.Link()->CopyTest(from_test_key, Wide(In(test_name)), Wide(In(test_type)), Wide(In(tester_name)),
                                    node_id, &path, &key, &ret));
    if (ret == 0) {
      CopyOut(test_path, PathFor(path_mode, path.Utf8()));
      SetOut(test_key, key);
    }
    return ret;
  });
}

int32_t DeleteTest(int32_t test_key) {
  return Plain(Pre::kProbe, [&](LegacyBackEnd& b, LONG* ret) { return b.Link()->DeleteTest(test_key, ret); });
}

int32_t TestExists(const char* test_name, int32_t subject_id, int32_t* test_number) {
  return Forward(Pre::kProbe, 1, [&](LegacyBackEnd& back_end) {
    LONG number = 0, ret = 0;
    Check(back_end.Link()->TestExists(Wide(In(test_name)), subject_id, &number, &ret));
    // Both values carry a valid number. With any other RetValue the caller's variable keeps what
    // it held.
    if (ret == 0 || ret == kExists) SetOut(test_number, number);
    return ret;
  });
}

// The first argument is accepted only to keep the export's argument list. A drive letter mapped on
// this machine may mean nothing on the server, hence the UNC form.
int32_t TestIsLegal(int32_t, int32_t test_number, const char* path) {
  return Plain(Pre::kProbe, [&](LegacyBackEnd& b, LONG* ret) {
    return b.Link()->TestIsLegal(test_number, Wide(qv::shared::MappedPathToUNC(In(path))), ret);
  });
}

int32_t SetTestValue(int32_t test_key, const char* field_name, const char* value) {
  return Plain(Pre::kHeld, [&](LegacyBackEnd& b, LONG* ret) {
    return b.Link()->SetTestValue(test_key, Wide(In(field_name)), Wide(In(value)), ret);
  });
}

int32_t GetTestValue(int32_t test_key, const char* field_name, char* value) {
  return Forward(Pre::kHeld, 1, [&](LegacyBackEnd& back_end) {
    OutText answer;
    LONG ret = 0;
    Check(back_end.Link()->GetTestValue(test_key, Wide(In(field_name)), &answer, &ret));
    if (ret == 0) CopyOut(value, answer.Utf8());
    return ret;
  });
}

int32_t GetTestFieldSize(const char* field_name, int32_t* field_size) {
  return FieldSize(&IRemApiLink::GetTestFieldSize, field_name, field_size);
}

// The server's path is converted by PathFor before the copy, so the length limit applies to the
// converted form.
int32_t GetTestFullPath(int32_t path_mode, int32_t test_key, char* path) {
  return Forward(Pre::kProbe, 1, [&](LegacyBackEnd& back_end) {
    OutText answer;
    LONG ret = 0;
    Check(back_end.Link()->GetTestFullPath(test_key, &answer, &ret));
    if (ret == 0) CopyOut(path, PathFor(path_mode, answer.Utf8()));
    return ret;
  });
}

// Fetches the whole path through the std::string variant and limits the length only here, at the
// copy. The caller's buffer is touched only when the result is 0.
int32_t GetTestSubjectPath(int32_t test_key, char* path) {
  std::string whole;
  const int32_t result = GetTestSubjectPathWithName(test_key, whole);
  if (result == 0) CopyOut(path, whole);
  return result;
}

// The string is assigned only on RetValue 0; otherwise it keeps its former content.
int32_t GetTestSubjectPathWithName(int32_t test_key, std::string& path) {
  return Forward(Pre::kProbe, 1, [&](LegacyBackEnd& back_end) {
    OutText answer;
    LONG ret = 0;
    Check(back_end.Link()->GetTestSubjectPath(test_key, &answer, &ret));
    if (ret == 0) path = answer.Utf8();
    return ret;
  });
}

// Sends the path in UNC form, as TestIsLegal does, so that both calls name a file to the server in
// the same way. The leading argument is not used.
int32_t FindTestByPath(int32_t, const char* path, int32_t* test_key) {
  return Forward(Pre::kProbe, 1, [&](LegacyBackEnd& back_end) {
    LONG key = 0, ret = 0;
    Check(back_end.Link()->FindTestByPath(Wide(qv::shared::MappedPathToUNC(In(path))), &key, &ret));
    if (ret == 0) SetOut(test_key, key);
    return ret;
  });
}

// A subject path is a place in the tree and not a file, so it goes without the UNC conversion.
int32_t FindTestBySubjectPath(const char* subject_path, int32_t* test_key) {
  return Forward(Pre::kProbe, 1, [&](LegacyBackEnd& back_end) {
    LONG key = 0, ret = 0;
    Check(back_end.Link()->FindTestBySubjectPath(Wide(In(subject_path)), &key, &ret));
    if (ret == 0) SetOut(test_key, key);
    return ret;
  });
}

int32_t CreateTestList(const char* sql, int32_t* list_size) {
  return MakeList(&IRemApiLink::CreateTestList, sql, list_size);
}

int32_t TestListMove(int32_t direction, int32_t* test_key) {
  return MoveInList(&IRemApiLink::TestListMove, direction, test_key);
}

// The new key is the only handle on the bug that this call gives back; SetBugValue and DeleteBug
// take it from there.
int32_t CreateBug(int32_t* bug_key) {
  return Forward(Pre::kProbe, 1, [&](LegacyBackEnd& back_end) {
    LONG key = 0, ret = 0;
    Check(back_end.Link()->CreateBug(&key, &ret));
    if (ret == 0) SetOut(bug_key, key);
    return ret;
  });
}

int32_t DeleteBug(int32_t bug_key) {
  return Plain(Pre::kProbe, [&](LegacyBackEnd& b, LONG* ret) { return b.Link()->DeleteBug(bug_key, ret); });
}

int32_t SetBugValue(int32_t bug_key, const char* field_name, const char* value) {
  return Plain(Pre::kHeld, [&](LegacyBackEnd& b, LONG* ret) {
    return b.Link()->SetBugValue(bug_key, Wide(In(field_name)), Wide(In(value)), ret);
  });
}

// The step is identified afterwards by the pair of test key and step key, which the value and
// delete calls both expect.
int32_t CreateDesStep(int32_t test_key, const char* step_name, const char* description, int32_t* step_key) {
  return Forward(Pre::kHeld, 1, [&](LegacyBackEnd& back_end) {
    LONG key = 0, ret = 0;
    Check(back_end.Link()->CreateDesStep(test_key, Wide(In(step_name)), Wide(In(description)), &key, &ret));
    if (ret == 0) SetOut(step_key, key);
    return ret;
  });
}

int32_t DeleteDesStep(int32_t test_key, int32_t step_key) {
  return Plain(Pre::kProbe,
               [&](LegacyBackEnd& b, LONG* ret) { return b.Link()->DeleteDesStep(test_key, step_key, ret); });
}

int32_t SetDesStepValue(int32_t test_key, int32_t step_key, const char* field_name, const char* value) {
  return Plain(Pre::kHeld, [&](LegacyBackEnd& b, LONG* ret) {
    return b.Link()->SetDesStepValue(test_key, step_key, Wide(In(field_name)), Wide(In(value)), ret);
  });
}

int32_t GetDesStepValue(int32_t test_key, int32_t step_key, const char* field_name, char* value) {
  return Forward(Pre::kHeld, 1, [&](LegacyBackEnd& back_end) {
    OutText answer;
    LONG ret = 0;
    Check(back_end.Link()->GetDesStepValue(test_key, step_key, Wide(In(field_name)), &answer, &ret));
    if (ret == 0) CopyOut(value, answer.Utf8());
    return ret;
  });
}

int32_t GetDesStepFieldSize(const char* field_name, int32_t* field_size) {
  return FieldSize(&IRemApiLink::GetDesStepFieldSize, field_name, field_size);
}

int32_t CreateDesStepList(const char* sql, int32_t* list_size) {
  return MakeList(&IRemApiLink::CreateDesStepList, sql, list_size);
}

// Passing two outputs selects the two-key overload, since a design step is found by its test and
// its own key.
int32_t DesStepListMove(int32_t direction, int32_t* test_key, int32_t* step_key) {
  return MoveInList(&IRemApiLink::DesStepListMove, direction, test_key, step_key);
}

}  // namespace qv::flatapi::legacy_calls
