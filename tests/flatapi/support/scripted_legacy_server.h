/*
 * Lets a test play the legacy server by data alone. The test fills a LegacyScript;
 * ScriptedLegacyServer objects share it through a shared_ptr, take answers from its queues and add
 * to its calls. A scripted member starts a Call under its name, feeds it the inputs in parameter
 * order and ends in Reply. QvapiInit and QvapiRelease stay outside this path, with fixed results
 * and no note. SaveScript and LoadScript carry the answers and the interface flags to a server in
 * another program; the calls and the callbacks stay behind.
 */
#pragma once
// A legacy server whose every named member notes its call with its inputs
// and answers what the test scripted: RetValue, the output texts and
// integers in their order, or a failing HRESULT with a message. A member
// nobody scripted answers RetValue 0 and leaves its outputs alone.
#include <atomic>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/flatapi/support/legacy_server_members.h"

namespace qv::testing {

// Not explicit and with defaults throughout, so Answer("Ping", 1) is enough to script RetValue 1.
// The arguments run result, texts, numbers, failure, message, whatever order the member declares
// its outputs in.
struct LegacyAnswer {
  LegacyAnswer(LONG ret_value = 0, std::vector<std::string> out_texts = {}, std::vector<LONG> out_numbers = {},
               HRESULT failure = S_OK, std::string failure_text = {})
      : ret(ret_value),
        texts(std::move(out_texts)),
        numbers(std::move(out_numbers)),
        hr(failure),
        error(std::move(failure_text)) {}
  // Reaches RetValue only when hr is a success; a failing answer leaves the caller's RetValue as
  // it was.
  LONG ret = 0;
  std::vector<std::string> texts;  // the text outputs, in their order
  std::vector<LONG> numbers;       // the integer outputs, in their order
  HRESULT hr = S_OK;               // a failure raises `error` with it
  std::string error;
};

// Queues and call list belong to the script, not to a server object, so a second server on the
// same script goes on where the first one stopped.
struct LegacyScript {
  // The flags are checked one by one: with link55 false and link60 true, QueryInterface refuses
  // 5_5 and still gives out 6_0.
  bool link55 = true;
  bool link60 = true;
  // Per member, the answers of its next calls; the last one stays.
  std::map<std::string, std::deque<LegacyAnswer>> answers;
  // "Member(input|input|...)", in the order called.
  std::vector<std::string> calls;
  // For a server in a program of its own: run before each call is
  // answered (to take a new script) and with each call noted.
  std::function<void(LegacyScript&)> before_call;
  // Gets the text just added to calls, before the answer is chosen, so calls that are scripted to
  // fail are noted too.
  std::function<void(const std::string&)> noted;
  // Run when a server object is gone.
  std::function<void()> released;

  // Appends: with answers A and B the first call gets A, the second B and each later one B again.
  // The name has to match the member's exactly; under another spelling the answer is stored but
  // not used, and the member answers 0.
  void Answer(const std::string& member, LegacyAnswer answer) { answers[member].push_back(std::move(answer)); }
};

// A text as one word of hex digits (after an "x"), and back.
std::string Hex(const std::string& text);
// Meant for words made by Hex: the first character is skipped unread and the rest is taken in
// pairs of hex digits.
std::string Unhex(const std::string& hex);

// The answers and the interfaces offered, as a file the server's program
// reads: one line per answer, texts hex-encoded. Saving bumps the
// generation on the file's first line; Load takes the file only when its
// generation differs from `generation`, and then updates it.
void SaveScript(const LegacyScript& script, const std::string& path, int generation);
// Returns false with script and generation untouched when the file can't be read or its generation
// is the known one. On true the old answers are gone, unused ones included, while calls and
// callbacks stay.
bool LoadScript(const std::string& path, LegacyScript& script, int& generation);

// Keeps no data behind its members: a Set call stores nothing, a Delete call removes nothing, and
// a Get call returns what was scripted. A test that needs a value to change scripts successive
// answers for the Get member.
class ScriptedLegacyServer final : public LegacyServerMembers {
 public:
  explicit ScriptedLegacyServer(std::shared_ptr<LegacyScript> script) : script_(std::move(script)) {}

  // Refuses an interface whose flag is off, which lets a test play a server without it. Runs
  // before_call like the scripted members but adds nothing to calls.
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  // A new object counts 0, so whoever creates it has to take the first reference before anything
  // can call Release.
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override;
  // Outside the script: an answer stored for "QvapiInit" is not used, before_call is not run and
  // calls gets no entry. The same holds for QvapiRelease.
  HRESULT QvapiInit(LONG* RetValue) override {
    *RetValue = 1;
    return S_OK;
  }
  HRESULT QvapiRelease(LONG* RetValue) override {
    *RetValue = 0;
    return S_OK;
  }
  // The four inputs are joined with bars, as in "Connect(db|repo|user|pass)", so a test can
  // compare the whole line at once.
  HRESULT Connect(BSTR DBPath, BSTR TestRepository, BSTR UserName, BSTR Password, LONG* RetValue) override {
    return Called("Connect").In(DBPath).In(TestRepository).In(UserName).In(Password).Reply(RetValue, {}, {});
  }
  HRESULT Disconnect(LONG* RetValue) override { return Called("Disconnect").Reply(RetValue, {}, {}); }

 private:
  // Gathers one call. It is a temporary that lives to the end of the member's return statement, so
  // the references In returns stay valid up to Reply, which has to come last in the chain.
  class Call {
   public:
    Call(ScriptedLegacyServer& server, const char* member) : server_(server), member_(member) {}
    Call& In(BSTR text);
    // Noted in decimal, so the number 7 and the text "7" look the same in calls.
    Call& In(LONG number);
    // For texts already converted, such as the entry values of RunQuery's string outputs.
    Call& In(const std::string& text);
    // Outputs are passed in two lists by type, each in parameter order, and a scripted value goes
    // to the output at the same index. Outputs beyond the scripted values are left alone, and
    // surplus values are ignored.
    HRESULT Reply(LONG* ret, std::initializer_list<BSTR*> texts, std::initializer_list<LONG*> numbers);

   private:
    ScriptedLegacyServer& server_;
    std::string member_;
    std::vector<std::string> inputs_;
  };
  // The name is both the key into answers and the start of the note, so it has to equal the method
  // name that tests write.
  Call Called(const char* member) { return Call(*this, member); }
  static std::string Text(BSTR text);
  // Private, so a server ends only through Release and can't be a local variable.
  ~ScriptedLegacyServer() override = default;

 public:
  // The count comes from the numbers, not from RetValue: the answer {0, {}, {3}} sets
  // NumberOfDatabases to 3 and RetValue to 0.
  HRESULT CreateQvDatabasesList(LONG* NumberOfDatabases, LONG* RetValue) override {
    return Called("CreateQvDatabasesList").Reply(RetValue, {}, {NumberOfDatabases});
  }
  // Index is noted but picks nothing. The names come in the order they were scripted, even when a
  // caller asks for the indexes in another order.
  HRESULT GetDatabaseNameFromList(LONG Index, BSTR* DatabaseName, LONG* RetValue) override {
    return Called("GetDatabaseNameFromList").In(Index).Reply(RetValue, {DatabaseName}, {});
  }
  HRESULT CreateTest(BSTR TestName, BSTR TestType, BSTR TesterName, LONG NodeId, BSTR* TestPath, LONG* TestKey,
                     LONG* RetValue) override {
    return Called("CreateTest").In(TestName).In(TestType).In(TesterName).In(NodeId)
        .Reply(RetValue, {TestPath}, {TestKey});
  }
  // TestKey stands between the two texts in the signature but is scripted apart from them: {0,
  // {"path", "name"}, {12}} sets TestPath to path, NewTestName to name and TestKey to 12.
  HRESULT CreateUniqueTest(BSTR TestName, BSTR TestType, BSTR TesterName, LONG NodeId, BSTR* TestPath, LONG* TestKey,
                           BSTR* NewTestName, LONG* RetValue) override {
    return Called("CreateUniqueTest").In(TestName).In(TestType).In(TesterName).In(NodeId)
        .Reply(RetValue, {TestPath, NewTestName}, {TestKey});
  }
  // The source key comes first in the note, ahead of the fields shared with CreateTest:
  // "CopyTest(5|name|type|tester|9)".
  HRESULT CopyTest(LONG FromTestKey, BSTR TestName, BSTR TestType, BSTR TesterName, LONG NodeId, BSTR* TestPath,
                   LONG* TestKey, LONG* RetValue) override {
    return Called("CopyTest").In(FromTestKey).In(TestName).In(TestType).In(TesterName).In(NodeId)
        .Reply(RetValue, {TestPath}, {TestKey});
  }
  HRESULT DeleteTest(LONG TestKey, LONG* RetValue) override {
    return Called("DeleteTest").In(TestKey).Reply(RetValue, {}, {});
  }
  // TestNumber and RetValue are scripted apart, so a test can pair a result with a number left
  // untouched by giving no numbers.
  HRESULT TestExists(BSTR TestName, LONG SubjectID, LONG* TestNumber, LONG* RetValue) override {
    return Called("TestExists").In(TestName).In(SubjectID).Reply(RetValue, {}, {TestNumber});
  }
  // Answers through RetValue alone; texts or numbers scripted for it go nowhere.
  HRESULT TestIsLegal(LONG TestNumber, BSTR Path, LONG* RetValue) override {
    return Called("TestIsLegal").In(TestNumber).In(Path).Reply(RetValue, {}, {});
  }
  HRESULT SetTestValue(LONG TestKey, BSTR FieldName, BSTR Value, LONG* RetValue) override {
    return Called("SetTestValue").In(TestKey).In(FieldName).In(Value).Reply(RetValue, {}, {});
  }
  // Returns the scripted text whatever the key and the field are. To answer two fields
  // differently, script them in the order in which they are asked for.
  HRESULT GetTestValue(LONG TestKey, BSTR FieldName, BSTR* Value, LONG* RetValue) override {
    return Called("GetTestValue").In(TestKey).In(FieldName).Reply(RetValue, {Value}, {});
  }
  HRESULT GetTestFieldSize(BSTR FieldName, LONG* FieldSize, LONG* RetValue) override {
    return Called("GetTestFieldSize").In(FieldName).Reply(RetValue, {}, {FieldSize});
  }
  HRESULT GetTestFullPath(LONG TestKey, BSTR* Path, LONG* RetValue) override {
    return Called("GetTestFullPath").In(TestKey).Reply(RetValue, {Path}, {});
  }
  HRESULT GetTestSubjectPath(LONG TestKey, BSTR* Path, LONG* RetValue) override {
    return Called("GetTestSubjectPath").In(TestKey).Reply(RetValue, {Path}, {});
  }
  HRESULT FindTestByPath(BSTR Path, LONG* TestKey, LONG* RetValue) override {
    return Called("FindTestByPath").In(Path).Reply(RetValue, {}, {TestKey});
  }
  HRESULT FindTestBySubjectPath(BSTR SubjectPath, LONG* TestKey, LONG* RetValue) override {
    return Called("FindTestBySubjectPath").In(SubjectPath).Reply(RetValue, {}, {TestKey});
  }
  // ListSize has no tie to TestListMove: the test has to script a size and as many moves as fit
  // it.
  HRESULT CreateTestList(BSTR SQLString, LONG* ListSize, LONG* RetValue) override {
    return Called("CreateTestList").In(SQLString).Reply(RetValue, {}, {ListSize});
  }
  // A walk over two tests is three answers: {0, {}, {11}}, {0, {}, {12}} and then one with the
  // result that should end it. The last answer repeats, so leaving it out would give key 12 for
  // ever.
  HRESULT TestListMove(LONG DirectionControl, LONG* TestKey, LONG* RetValue) override {
    return Called("TestListMove").In(DirectionControl).Reply(RetValue, {}, {TestKey});
  }
  HRESULT CreateBug(LONG* BugKey, LONG* RetValue) override {
    return Called("CreateBug").Reply(RetValue, {}, {BugKey});
  }
  HRESULT DeleteBug(LONG BugKey, LONG* RetValue) override {
    return Called("DeleteBug").In(BugKey).Reply(RetValue, {}, {});
  }
  HRESULT SetBugValue(LONG BugKey, BSTR FieldName, BSTR Value, LONG* RetValue) override {
    return Called("SetBugValue").In(BugKey).In(FieldName).In(Value).Reply(RetValue, {}, {});
  }
  // The existence is told by RetValue alone, while TestExists has a number output beside it.
  HRESULT TestInCycleExists(BSTR CycleName, LONG TestKey, LONG* RetValue) override {
    return Called("TestInCycleExists").In(CycleName).In(TestKey).Reply(RetValue, {}, {});
  }
  HRESULT AddTestToCycle(BSTR CycleName, LONG TestKey, BSTR TesterName, LONG* RetValue) override {
    return Called("AddTestToCycle").In(CycleName).In(TestKey).In(TesterName).Reply(RetValue, {}, {});
  }
  HRESULT DeleteTestFromCycle(BSTR CycleName, LONG TestKey, LONG* RetValue) override {
    return Called("DeleteTestFromCycle").In(CycleName).In(TestKey).Reply(RetValue, {}, {});
  }
  HRESULT SetTestInCycleValue(BSTR CycleName, LONG TestKey, BSTR FieldName, BSTR Value, LONG* RetValue) override {
    return Called("SetTestInCycleValue").In(CycleName).In(TestKey).In(FieldName).In(Value).Reply(RetValue, {}, {});
  }
  // The note keeps cycle, test and field in this order, as in
  // "GetTestInCycleValue(cycle|7|field)".
  HRESULT GetTestInCycleValue(BSTR CycleName, LONG TestKey, BSTR FieldName, BSTR* Value, LONG* RetValue) override {
    return Called("GetTestInCycleValue").In(CycleName).In(TestKey).In(FieldName).Reply(RetValue, {Value}, {});
  }
  HRESULT GetTestInCycleFieldSize(BSTR FieldName, LONG* FieldSize, LONG* RetValue) override {
    return Called("GetTestInCycleFieldSize").In(FieldName).Reply(RetValue, {}, {FieldSize});
  }
  HRESULT CreateTestInCycleList(BSTR SQLString, LONG* ListSize, LONG* RetValue) override {
    return Called("CreateTestInCycleList").In(SQLString).Reply(RetValue, {}, {ListSize});
  }
  HRESULT TestInCycleListMove(LONG DirectionControl, LONG* TestKey, LONG* RetValue) override {
    return Called("TestInCycleListMove").In(DirectionControl).Reply(RetValue, {}, {TestKey});
  }
  // Five inputs are noted; the one scripted number becomes RunKey. Without it the caller's RunKey
  // keeps its entry value.
  HRESULT CreateRun(BSTR CycleName, LONG TestKey, BSTR RunName, BSTR TesterName, BSTR RunLocation, LONG* RunKey,
                    LONG* RetValue) override {
    return Called("CreateRun").In(CycleName).In(TestKey).In(RunName).In(TesterName).In(RunLocation)
        .Reply(RetValue, {}, {RunKey});
  }
  HRESULT DeleteRun(LONG TestKey, LONG RunKey, LONG* RetValue) override {
    return Called("DeleteRun").In(TestKey).In(RunKey).Reply(RetValue, {}, {});
  }
  HRESULT SetRunValue(LONG TestKey, LONG RunKey, BSTR FieldName, BSTR Value, LONG* RetValue) override {
    return Called("SetRunValue").In(TestKey).In(RunKey).In(FieldName).In(Value).Reply(RetValue, {}, {});
  }
  HRESULT GetRunValue(LONG TestKey, LONG RunKey, BSTR FieldName, BSTR* Value, LONG* RetValue) override {
    return Called("GetRunValue").In(TestKey).In(RunKey).In(FieldName).Reply(RetValue, {Value}, {});
  }
  HRESULT GetRunFieldSize(BSTR FieldName, LONG* FieldSize, LONG* RetValue) override {
    return Called("GetRunFieldSize").In(FieldName).Reply(RetValue, {}, {FieldSize});
  }
  HRESULT CreateRunList(BSTR SQLString, LONG* ListSize, LONG* RetValue) override {
    return Called("CreateRunList").In(SQLString).Reply(RetValue, {}, {ListSize});
  }
  // Two numbers per answer, test first: {0, {}, {7, 3}} sets TestKey to 7 and RunKey to 3. With
  // {7} alone RunKey keeps its entry value.
  HRESULT RunListMove(LONG DirectionControl, LONG* TestKey, LONG* RunKey, LONG* RetValue) override {
    return Called("RunListMove").In(DirectionControl).Reply(RetValue, {}, {TestKey, RunKey});
  }
  // LineNumber is noted last, as the seventh input; the scripted number is the step's and has no
  // link to it.
  HRESULT AddStepToRun(LONG TestKey, LONG RunKey, BSTR StepName, BSTR StepStatus, BSTR Description, BSTR Path,
                       LONG LineNumber, LONG* StepNum, LONG* RetValue) override {
    return Called("AddStepToRun").In(TestKey).In(RunKey).In(StepName).In(StepStatus).In(Description).In(Path)
        .In(LineNumber)
        .Reply(RetValue, {}, {StepNum});
  }
  HRESULT SetStepValue(LONG RunKey, LONG StepNum, BSTR FieldName, BSTR Value, LONG* RetValue) override {
    return Called("SetStepValue").In(RunKey).In(StepNum).In(FieldName).In(Value).Reply(RetValue, {}, {});
  }
  // The second input is a step key here and a step number in SetStepValue, but both are noted as
  // plain numbers in the same place.
  HRESULT GetStepValue(LONG RunKey, LONG StepKey, BSTR FieldName, BSTR* Value, LONG* RetValue) override {
    return Called("GetStepValue").In(RunKey).In(StepKey).In(FieldName).Reply(RetValue, {Value}, {});
  }
  HRESULT GetStepFieldSize(BSTR FieldName, LONG* FieldSize, LONG* RetValue) override {
    return Called("GetStepFieldSize").In(FieldName).Reply(RetValue, {}, {FieldSize});
  }
  // Like TestInCycleExists, it has only RetValue to answer with.
  HRESULT CycleExists(BSTR CycleName, LONG* RetValue) override {
    return Called("CycleExists").In(CycleName).Reply(RetValue, {}, {});
  }
  HRESULT CreateCycle(BSTR CycleName, LONG* RetValue) override {
    return Called("CreateCycle").In(CycleName).Reply(RetValue, {}, {});
  }
  HRESULT SetCycleValue(BSTR CycleName, BSTR FieldName, BSTR Value, LONG* RetValue) override {
    return Called("SetCycleValue").In(CycleName).In(FieldName).In(Value).Reply(RetValue, {}, {});
  }
  HRESULT GetCycleValue(BSTR CycleName, BSTR FieldName, BSTR* Value, LONG* RetValue) override {
    return Called("GetCycleValue").In(CycleName).In(FieldName).Reply(RetValue, {Value}, {});
  }
  HRESULT GetCycleFieldSize(BSTR FieldName, LONG* FieldSize, LONG* RetValue) override {
    return Called("GetCycleFieldSize").In(FieldName).Reply(RetValue, {}, {FieldSize});
  }
  HRESULT CreateCycleList(BSTR SQLString, LONG* ListSize, LONG* RetValue) override {
    return Called("CreateCycleList").In(SQLString).Reply(RetValue, {}, {ListSize});
  }
  // The entry is a name, so it is scripted under texts; a number scripted here, as for the other
  // move members, would be ignored.
  HRESULT CycleListMove(LONG DirectionControl, BSTR* CycleName, LONG* RetValue) override {
    return Called("CycleListMove").In(DirectionControl).Reply(RetValue, {CycleName}, {});
  }
  // The note holds test, name and description; the new StepKey is the first scripted number.
  HRESULT CreateDesStep(LONG TestKey, BSTR StepName, BSTR Description, LONG* StepKey, LONG* RetValue) override {
    return Called("CreateDesStep").In(TestKey).In(StepName).In(Description).Reply(RetValue, {}, {StepKey});
  }
  HRESULT DeleteDesStep(LONG TestKey, LONG StepKey, LONG* RetValue) override {
    return Called("DeleteDesStep").In(TestKey).In(StepKey).Reply(RetValue, {}, {});
  }
  HRESULT SetDesStepValue(LONG TestKey, LONG StepKey, BSTR FieldName, BSTR Value, LONG* RetValue) override {
    return Called("SetDesStepValue").In(TestKey).In(StepKey).In(FieldName).In(Value).Reply(RetValue, {}, {});
  }
  HRESULT GetDesStepValue(LONG TestKey, LONG StepKey, BSTR FieldName, BSTR* Value, LONG* RetValue) override {
    return Called("GetDesStepValue").In(TestKey).In(StepKey).In(FieldName).Reply(RetValue, {Value}, {});
  }
  HRESULT GetDesStepFieldSize(BSTR FieldName, LONG* FieldSize, LONG* RetValue) override {
    return Called("GetDesStepFieldSize").In(FieldName).Reply(RetValue, {}, {FieldSize});
  }
  HRESULT CreateDesStepList(BSTR SQLString, LONG* ListSize, LONG* RetValue) override {
    return Called("CreateDesStepList").In(SQLString).Reply(RetValue, {}, {ListSize});
  }
  // The numbers are test, then step: {0, {}, {7, 2}} gives step 2 of test 7.
  HRESULT DesStepListMove(LONG DirectionControl, LONG* TestKey, LONG* StepKey, LONG* RetValue) override {
    return Called("DesStepListMove").In(DirectionControl).Reply(RetValue, {}, {TestKey, StepKey});
  }
  HRESULT TreeCreateRoot(LONG StartFrom, LONG* RootId, LONG* RetValue) override {
    return Called("TreeCreateRoot").In(StartFrom).Reply(RetValue, {}, {RootId});
  }
  HRESULT TreeGetRoot(LONG* RootId, LONG* RetValue) override {
    return Called("TreeGetRoot").Reply(RetValue, {}, {RootId});
  }
  // The count is scripted apart from TreeGetChild, so the test has to keep the two in step when
  // the caller loops over children.
  HRESULT TreeGetNumberOfChildren(LONG NodeId, LONG* NumberOfChildren, LONG* RetValue) override {
    return Called("TreeGetNumberOfChildren").In(NodeId).Reply(RetValue, {}, {NumberOfChildren});
  }
  HRESULT TreeGetChild(LONG NodeId, LONG ChildCount, LONG* ChildId, LONG* RetValue) override {
    return Called("TreeGetChild").In(NodeId).In(ChildCount).Reply(RetValue, {}, {ChildId});
  }
  // AttributeName is a LONG and is noted in decimal, unlike the field names of the other Get
  // members.
  HRESULT TreeGetNodeAttribute(LONG NodeId, LONG AttributeName, BSTR* Value, LONG* RetValue) override {
    return Called("TreeGetNodeAttribute").In(NodeId).In(AttributeName).Reply(RetValue, {Value}, {});
  }
  // Id is only what was scripted; the new node doesn't show up in later TreeGetChild calls unless
  // the test scripts it there.
  HRESULT TreeAddNode(LONG FatherId, BSTR Name, BSTR Description, LONG* Id, LONG* RetValue) override {
    return Called("TreeAddNode").In(FatherId).In(Name).In(Description).Reply(RetValue, {}, {Id});
  }
  HRESULT TreeGetSubjectIdFromPath(BSTR SubjectPath, LONG* SubjectID, LONG* RetValue) override {
    return Called("TreeGetSubjectIdFromPath").In(SubjectPath).Reply(RetValue, {}, {SubjectID});
  }
  HRESULT TreeChanged(LONG* RetValue) override {
    return Called("TreeChanged").Reply(RetValue, {}, {});
  }
  HRESULT GetFieldProperty(BSTR FieldName, BSTR PropertyName, BSTR* PropertyValue, LONG* RetValue) override {
    return Called("GetFieldProperty").In(FieldName).In(PropertyName).Reply(RetValue, {PropertyValue}, {});
  }
  HRESULT GetCategoryTreeRoot(BSTR FieldName, LONG* RootId, LONG* RetValue) override {
    return Called("GetCategoryTreeRoot").In(FieldName).Reply(RetValue, {}, {RootId});
  }
  // Returns its own scripted text, not the message of an earlier failing answer, which goes out as
  // COM error info. A test that needs both has to script both.
  HRESULT GetLastErrorString(BSTR* ErrorString, LONG* RetValue) override {
    return Called("GetLastErrorString").Reply(RetValue, {ErrorString}, {});
  }
  HRESULT GetStackErrorString(BSTR* ErrorStackString, LONG* RetValue) override {
    return Called("GetStackErrorString").Reply(RetValue, {ErrorStackString}, {});
  }
  // Five of these pointers are read as well as written. Their entry values are copied into the
  // note before Reply overwrites them, so the pointers must be valid and set on entry. The numbers
  // fill MaxRecCount, DataLength and StructureLength in that order; the lengths are not worked out
  // from the texts.
  HRESULT RunQuery(BSTR SQL, LONG* MaxRecCount, LONG FullBlobs, BSTR* OutStructure, BSTR* OutData, LONG* DataLength,
                   LONG* StructureLength, LONG* RetValue) override {
    return Called("RunQuery").In(SQL).In(*MaxRecCount).In(FullBlobs).In(Text(*OutStructure)).In(Text(*OutData))
        .In(*DataLength).In(*StructureLength)
        .Reply(RetValue, {OutStructure, OutData}, {MaxRecCount, DataLength, StructureLength});
  }
  // BlobSize is noted only; it does not shorten a longer scripted text.
  HRESULT GetBLOBField(BSTR TableName, BSTR FieldName, BSTR WhereCondition, LONG BlobSize, BSTR* Value,
                       LONG* RetValue) override {
    return Called("GetBLOBField").In(TableName).In(FieldName).In(WhereCondition).In(BlobSize)
        .Reply(RetValue, {Value}, {});
  }
  HRESULT GetSessionProperties(BSTR* SessionProperties, LONG* RetValue) override {
    return Called("GetSessionProperties").Reply(RetValue, {SessionProperties}, {});
  }
  HRESULT DeleteStep(LONG RunKey, LONG StepKey, LONG* RetValue) override {
    return Called("DeleteStep").In(RunKey).In(StepKey).Reply(RetValue, {}, {});
  }
  HRESULT CreateStepList(BSTR SQLString, LONG* ListSize, LONG* RetValue) override {
    return Called("CreateStepList").In(SQLString).Reply(RetValue, {}, {ListSize});
  }
  // The keys come as run, then step, while DesStepListMove gives test, then step.
  HRESULT StepListMove(LONG DirectionControl, LONG* RunKey, LONG* StepKey, LONG* RetValue) override {
    return Called("StepListMove").In(DirectionControl).Reply(RetValue, {}, {RunKey, StepKey});
  }
  HRESULT GetRunLocation(LONG RunKey, BSTR* RunLocation, LONG* RetValue) override {
    return Called("GetRunLocation").In(RunKey).Reply(RetValue, {RunLocation}, {});
  }
  HRESULT GetClientsOfDatabase(BSTR DatabaseName, BSTR* Clients, LONG* RetValue) override {
    return Called("GetClientsOfDatabase").In(DatabaseName).Reply(RetValue, {Clients}, {});
  }
  HRESULT GetConnectedDatabases(BSTR* ConnectedDatabases, LONG* RetValue) override {
    return Called("GetConnectedDatabases").Reply(RetValue, {ConnectedDatabases}, {});
  }
  HRESULT SetClientHostName(BSTR HostName, LONG* RetValue) override {
    return Called("SetClientHostName").In(HostName).Reply(RetValue, {}, {});
  }
  HRESULT GetActiveClients(BSTR* Clients, LONG* RetValue) override {
    return Called("GetActiveClients").Reply(RetValue, {Clients}, {});
  }
  // The numbers are taken as minimum, maximum, average: {0, {}, {1, 9, 4}} sets Min 1, Max 9 and
  // Average 4.
  HRESULT GetFunctionStatistics(BSTR QvapiFunctionName, LONG ForCurrentClient, LONG* Min, LONG* Max, LONG* Average,
                                LONG* RetValue) override {
    return Called("GetFunctionStatistics").In(QvapiFunctionName).In(ForCurrentClient)
        .Reply(RetValue, {}, {Min, Max, Average});
  }
  HRESULT GetUserFunctionsStatistics(BSTR UserName, BSTR DatabaseName, BSTR* FunctionsStatistics,
                                     LONG* RetValue) override {
    return Called("GetUserFunctionsStatistics").In(UserName).In(DatabaseName)
        .Reply(RetValue, {FunctionsStatistics}, {});
  }
  // Nine inputs are noted, Params standing between StructureSize and RowsAffected as in the
  // signature. RowsAffected is the fourth number, so {0, {}, {2, 40, 12, 2}} is needed to reach
  // it; with three numbers it keeps its entry value.
  HRESULT RunQueryEx(BSTR SQL, LONG* RecCount, LONG WithFullBLOB, BSTR* OutStructure, BSTR* OutData, LONG* DataSize,
                     LONG* StructureSize, BSTR Params, LONG* RowsAffected, LONG* RetValue) override {
    return Called("RunQueryEx").In(SQL).In(*RecCount).In(WithFullBLOB).In(Text(*OutStructure)).In(Text(*OutData))
        .In(*DataSize).In(*StructureSize).In(Params).In(*RowsAffected)
        .Reply(RetValue, {OutStructure, OutData}, {RecCount, DataSize, StructureSize, RowsAffected});
  }
  // Takes no inputs, so the note is "Ping()", with the brackets still there.
  HRESULT Ping(LONG* RetValue) override {
    return Called("Ping").Reply(RetValue, {}, {});
  }
  HRESULT GetCreationTimeString(BSTR* CreationTime, LONG* RetValue) override {
    return Called("GetCreationTimeString").Reply(RetValue, {CreationTime}, {});
  }
  HRESULT SetTreeRoot(LONG RootId, LONG* RetValue) override {
    return Called("SetTreeRoot").In(RootId).Reply(RetValue, {}, {});
  }
  HRESULT CreateVcsDb(LONG* RetValue) override {
    return Called("CreateVcsDb").Reply(RetValue, {}, {});
  }
  HRESULT AddTestToVcs(LONG TestKey, BSTR Version, BSTR Comment, LONG* RetValue) override {
    return Called("AddTestToVcs").In(TestKey).In(Version).In(Comment).Reply(RetValue, {}, {});
  }
  HRESULT ConnectToVcsDb(BSTR UserName, BSTR Password, LONG* RetValue) override {
    return Called("ConnectToVcsDb").In(UserName).In(Password).Reply(RetValue, {}, {});
  }
  // The three flags are noted after the texts in the order lock, read-only, sync, which is how a
  // test tells apart values of the same type.
  HRESULT Checkout(LONG TestKey, BSTR Version, BSTR Comment, LONG Lock, LONG ReadOnly, LONG Sync,
                   LONG* RetValue) override {
    return Called("Checkout").In(TestKey).In(Version).In(Comment).In(Lock).In(ReadOnly).In(Sync)
        .Reply(RetValue, {}, {});
  }
  HRESULT UnlockTest(LONG TestKey, LONG Remove, LONG* RetValue) override {
    return Called("UnlockTest").In(TestKey).In(Remove).Reply(RetValue, {}, {});
  }
  HRESULT RemoveChecked(LONG TestKey, LONG* RetValue) override {
    return Called("RemoveChecked").In(TestKey).Reply(RetValue, {}, {});
  }
  // Path is noted but no file is written there; a test that needs the file has to make it itself.
  HRESULT GetVerFile(LONG TestKey, BSTR Version, BSTR Path, LONG ReadOnly, LONG* RetValue) override {
    return Called("GetVerFile").In(TestKey).In(Version).In(Path).In(ReadOnly).Reply(RetValue, {}, {});
  }
  HRESULT Checkin(LONG TestKey, BSTR Version, BSTR Comments, LONG Remove, LONG SetCurrent, LONG* RetValue) override {
    return Called("Checkin").In(TestKey).In(Version).In(Comments).In(Remove).In(SetCurrent).Reply(RetValue, {}, {});
  }
  // The filter is not applied: the scripted text comes back whole.
  HRESULT GetVersions(LONG TestKey, BSTR VersionFilter, BSTR* Versions, LONG* RetValue) override {
    return Called("GetVersions").In(TestKey).In(VersionFilter).Reply(RetValue, {Versions}, {});
  }
  HRESULT GetVersionInfo(LONG TestKey, BSTR Version, BSTR* VersionInfo, LONG* RetValue) override {
    return Called("GetVersionInfo").In(TestKey).In(Version).Reply(RetValue, {VersionInfo}, {});
  }
  HRESULT GetCheckOutInfo(LONG TestKey, BSTR* CheckOutInfo, LONG* RetValue) override {
    return Called("GetCheckOutInfo").In(TestKey).Reply(RetValue, {CheckOutInfo}, {});
  }
  HRESULT GetCurrentVersion(LONG TestKey, BSTR* Version, LONG* RetValue) override {
    return Called("GetCurrentVersion").In(TestKey).Reply(RetValue, {Version}, {});
  }
  HRESULT SetCurrentVersion(LONG TestKey, BSTR Version, LONG* RetValue) override {
    return Called("SetCurrentVersion").In(TestKey).In(Version).Reply(RetValue, {}, {});
  }
  // Size and list change places between signature and script: ListSize is declared first but is
  // the scripted number, DatabasesList the scripted text. Its answers are separate from those of
  // CreateQvDatabasesList.
  HRESULT CreateQvDatabasesListEx(LONG Rebuild, LONG* ListSize, BSTR* DatabasesList, LONG* RetValue) override {
    return Called("CreateQvDatabasesListEx").In(Rebuild).Reply(RetValue, {DatabasesList}, {ListSize});
  }
  HRESULT TreeDeleteNode(LONG NodeId, LONG IncludeTests, LONG* RetValue) override {
    return Called("TreeDeleteNode").In(NodeId).In(IncludeTests).Reply(RetValue, {}, {});
  }
  HRESULT TreeSetNodeAttr(LONG NodeId, BSTR Params, LONG* RetValue) override {
    return Called("TreeSetNodeAttr").In(NodeId).In(Params).Reply(RetValue, {}, {});
  }
  // The path is not opened, so it need not exist. RefId is the scripted number, which the test
  // repeats where it expects the three members below to be called with it.
  HRESULT AddAttachment(BSTR TableName, LONG Key, BSTR Path, LONG ForceCopy, BSTR Description, LONG* RefId,
                        LONG* RetValue) override {
    return Called("AddAttachment").In(TableName).In(Key).In(Path).In(ForceCopy).In(Description)
        .Reply(RetValue, {}, {RefId});
  }
  HRESULT DeleteAttachment(BSTR TableName, LONG Key, LONG RefId, LONG* RetValue) override {
    return Called("DeleteAttachment").In(TableName).In(Key).In(RefId).Reply(RetValue, {}, {});
  }
  HRESULT SetAttachmentValue(BSTR TableName, LONG Key, LONG RefId, BSTR FieldName, BSTR Value,
                             LONG* RetValue) override {
    return Called("SetAttachmentValue").In(TableName).In(Key).In(RefId).In(FieldName).In(Value).Reply(RetValue, {}, {});
  }
  // Table, key, attachment and field are noted in that order, and the scripted text is returned
  // whichever attachment is asked for.
  HRESULT GetAttachmentValue(BSTR TableName, LONG Key, LONG RefId, BSTR FieldName, BSTR* Value,
                             LONG* RetValue) override {
    return Called("GetAttachmentValue").In(TableName).In(Key).In(RefId).In(FieldName).Reply(RetValue, {Value}, {});
  }
  // Scripted under its own name: answers stored for "AddStepToRun" don't apply here. Mode is noted
  // last, as the eighth input.
  HRESULT AddStepToRunEx(LONG TestKey, LONG RunKey, BSTR StepName, BSTR StepStatus, BSTR Description, BSTR Path,
                         LONG LineNumber, LONG Mode, LONG* StepNum, LONG* RetValue) override {
    return Called("AddStepToRunEx").In(TestKey).In(RunKey).In(StepName).In(StepStatus).In(Description).In(Path)
        .In(LineNumber).In(Mode)
        .Reply(RetValue, {}, {StepNum});
  }
  HRESULT GetListOfRuns(LONG TestKey, BSTR CycleName, BSTR* Runs, LONG* RetValue) override {
    return Called("GetListOfRuns").In(TestKey).In(CycleName).Reply(RetValue, {Runs}, {});
  }
  // Has one input more than GetListOfRuns, the run name, which is noted last; the two take their
  // answers from separate queues.
  HRESULT BuildRunList(LONG TestKey, BSTR CycleName, BSTR RunName, BSTR* Runs, LONG* RetValue) override {
    return Called("BuildRunList").In(TestKey).In(CycleName).In(RunName).Reply(RetValue, {Runs}, {});
  }
  // Not derived from CreateRun or BuildRunList; the run it names is the scripted text.
  HRESULT GetLastRun(LONG TestKey, BSTR* LastRun, LONG* RetValue) override {
    return Called("GetLastRun").In(TestKey).Reply(RetValue, {LastRun}, {});
  }

 private:
  // Shared with the test, which can go on reading calls after the last server object is gone.
  std::shared_ptr<LegacyScript> script_;
  std::atomic<ULONG> refs_{0};
};

}  // namespace qv::testing
