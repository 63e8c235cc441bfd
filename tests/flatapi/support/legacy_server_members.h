/*
 * Gives test doubles a complete base, so that a double overrides just the members it scripts and a
 * call to another one fails plainly. Each default returns E_NOTIMPL and touches none of its
 * pointers, so a caller has to check the HRESULT before it reads a result or an output. The
 * defaults share no state and need no order of calls. What they leave open is IUnknown: a concrete
 * double brings its own QueryInterface, AddRef and Release, and with them its own lifetime.
 */
#pragma once
// Every member of the legacy server's interfaces answering E_NOTIMPL, for
// test doubles that script the few they need. The members follow the
// interfaces' slot order.
#include "flatapi/legacy/legacy_server.h"

namespace qv::testing {

// Derives from the 6_0 interface alone, and the doubles hand out that one pointer for the older
// interfaces too. Each default is marked override, so a signature that drifts from the interface
// stops the build instead of adding a new virtual method beside the old one.
class LegacyServerMembers : public IRemApiLink6_0 {
 public:
  // Counting starts at 3 here, after the three IUnknown methods at 0 to 2. The numbers in the
  // Reserved names below follow the same count: Reserved27 is the 25th member of this list, and 25
  // + 2 = 27.
  HRESULT QvapiInit(LONG*) override { return E_NOTIMPL; }
  HRESULT QvapiRelease(LONG*) override { return E_NOTIMPL; }
  // Four texts go in and only the result comes back. As in all the members here, the last LONG* is
  // the call's own result, apart from the HRESULT.
  HRESULT Connect(BSTR, BSTR, BSTR, BSTR, LONG*) override { return E_NOTIMPL; }
  HRESULT Disconnect(LONG*) override { return E_NOTIMPL; }
  // Two LONG* in a row: the first is an output, the last the result. Swapping them in an override
  // still compiles, so the order needs care.
  HRESULT CreateQvDatabasesList(LONG*, LONG*) override { return E_NOTIMPL; }
  HRESULT GetDatabaseNameFromList(LONG, BSTR*, LONG*) override { return E_NOTIMPL; }
  HRESULT CreateTest(BSTR, BSTR, BSTR, LONG, BSTR*, LONG*, LONG*) override { return E_NOTIMPL; }
  // Text and integer outputs alternate here (BSTR*, LONG*, BSTR*) before the result, so an
  // override can't assume that the outputs of one type stand together.
  HRESULT CreateUniqueTest(BSTR, BSTR, BSTR, LONG, BSTR*, LONG*, BSTR*, LONG*) override { return E_NOTIMPL; }
  HRESULT CopyTest(LONG, BSTR, BSTR, BSTR, LONG, BSTR*, LONG*, LONG*) override { return E_NOTIMPL; }
  HRESULT DeleteTest(LONG, LONG*) override { return E_NOTIMPL; }
  HRESULT TestExists(BSTR, LONG, LONG*, LONG*) override { return E_NOTIMPL; }
  // The key comes before the text here, while TestExists above takes the text first; the types
  // differ, so a swapped override is caught by the compiler.
  HRESULT TestIsLegal(LONG, BSTR, LONG*) override { return E_NOTIMPL; }
  HRESULT SetTestValue(LONG, BSTR, BSTR, LONG*) override { return E_NOTIMPL; }
  HRESULT GetTestValue(LONG, BSTR, BSTR*, LONG*) override { return E_NOTIMPL; }
  HRESULT GetTestFieldSize(BSTR, LONG*, LONG*) override { return E_NOTIMPL; }
  HRESULT GetTestFullPath(LONG, BSTR*, LONG*) override { return E_NOTIMPL; }
  HRESULT GetTestSubjectPath(LONG, BSTR*, LONG*) override { return E_NOTIMPL; }
  HRESULT FindTestByPath(BSTR, LONG*, LONG*) override { return E_NOTIMPL; }
  HRESULT FindTestBySubjectPath(BSTR, LONG*, LONG*) override { return E_NOTIMPL; }
  HRESULT CreateTestList(BSTR, LONG*, LONG*) override { return E_NOTIMPL; }
  // The move members take one LONG in and give the key of the entry through the next LONG*; the
  // runs, steps and design steps further down give two keys.
  HRESULT TestListMove(LONG, LONG*, LONG*) override { return E_NOTIMPL; }
  HRESULT CreateBug(LONG*, LONG*) override { return E_NOTIMPL; }
  HRESULT DeleteBug(LONG, LONG*) override { return E_NOTIMPL; }
  HRESULT SetBugValue(LONG, BSTR, BSTR, LONG*) override { return E_NOTIMPL; }
  // The Reserved members take only the result pointer. They hold their places in the count, so
  // that SetBugValue at 26 is followed by TestInCycleExists at 31.
  HRESULT Reserved27(LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved28(LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved29(LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved30(LONG*) override { return E_NOTIMPL; }
  // No output besides the result, so a double that says whether the test exists has to say it
  // through the last pointer.
  HRESULT TestInCycleExists(BSTR, LONG, LONG*) override { return E_NOTIMPL; }
  HRESULT AddTestToCycle(BSTR, LONG, BSTR, LONG*) override { return E_NOTIMPL; }
  HRESULT DeleteTestFromCycle(BSTR, LONG, LONG*) override { return E_NOTIMPL; }
  HRESULT SetTestInCycleValue(BSTR, LONG, BSTR, BSTR, LONG*) override { return E_NOTIMPL; }
  HRESULT GetTestInCycleValue(BSTR, LONG, BSTR, BSTR*, LONG*) override { return E_NOTIMPL; }
  HRESULT GetTestInCycleFieldSize(BSTR, LONG*, LONG*) override { return E_NOTIMPL; }
  HRESULT CreateTestInCycleList(BSTR, LONG*, LONG*) override { return E_NOTIMPL; }
  HRESULT TestInCycleListMove(LONG, LONG*, LONG*) override { return E_NOTIMPL; }
  // Three texts follow the key, and the two LONG* at the end are the new key and then the result.
  HRESULT CreateRun(BSTR, LONG, BSTR, BSTR, BSTR, LONG*, LONG*) override { return E_NOTIMPL; }
  HRESULT DeleteRun(LONG, LONG, LONG*) override { return E_NOTIMPL; }
  HRESULT SetRunValue(LONG, LONG, BSTR, BSTR, LONG*) override { return E_NOTIMPL; }
  HRESULT GetRunValue(LONG, LONG, BSTR, BSTR*, LONG*) override { return E_NOTIMPL; }
  HRESULT GetRunFieldSize(BSTR, LONG*, LONG*) override { return E_NOTIMPL; }
  HRESULT CreateRunList(BSTR, LONG*, LONG*) override { return E_NOTIMPL; }
  // Three LONG* in a row: two keys, then the result. An override that fills them in the wrong
  // order compiles without complaint.
  HRESULT RunListMove(LONG, LONG*, LONG*, LONG*) override { return E_NOTIMPL; }
  HRESULT AddStepToRun(LONG, LONG, BSTR, BSTR, BSTR, BSTR, LONG, LONG*, LONG*) override { return E_NOTIMPL; }
  HRESULT SetStepValue(LONG, LONG, BSTR, BSTR, LONG*) override { return E_NOTIMPL; }
  HRESULT GetStepValue(LONG, LONG, BSTR, BSTR*, LONG*) override { return E_NOTIMPL; }
  HRESULT GetStepFieldSize(BSTR, LONG*, LONG*) override { return E_NOTIMPL; }
  HRESULT CycleExists(BSTR, LONG*) override { return E_NOTIMPL; }
  HRESULT CreateCycle(BSTR, LONG*) override { return E_NOTIMPL; }
  HRESULT SetCycleValue(BSTR, BSTR, BSTR, LONG*) override { return E_NOTIMPL; }
  HRESULT GetCycleValue(BSTR, BSTR, BSTR*, LONG*) override { return E_NOTIMPL; }
  HRESULT GetCycleFieldSize(BSTR, LONG*, LONG*) override { return E_NOTIMPL; }
  HRESULT CreateCycleList(BSTR, LONG*, LONG*) override { return E_NOTIMPL; }
  // The one move member whose entry comes back as a text, since cycles are addressed by name in
  // the members above and not by a number.
  HRESULT CycleListMove(LONG, BSTR*, LONG*) override { return E_NOTIMPL; }
  // Seven places, 57 to 63, between the cycle members and the design step members.
  HRESULT Reserved57(LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved58(LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved59(LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved60(LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved61(LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved62(LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved63(LONG*) override { return E_NOTIMPL; }
  // The same shape as the members for tests and runs: create gives a key, and delete, set and get
  // take it back after the key of the owner.
  HRESULT CreateDesStep(LONG, BSTR, BSTR, LONG*, LONG*) override { return E_NOTIMPL; }
  HRESULT DeleteDesStep(LONG, LONG, LONG*) override { return E_NOTIMPL; }
  HRESULT SetDesStepValue(LONG, LONG, BSTR, BSTR, LONG*) override { return E_NOTIMPL; }
  HRESULT GetDesStepValue(LONG, LONG, BSTR, BSTR*, LONG*) override { return E_NOTIMPL; }
  HRESULT GetDesStepFieldSize(BSTR, LONG*, LONG*) override { return E_NOTIMPL; }
  HRESULT CreateDesStepList(BSTR, LONG*, LONG*) override { return E_NOTIMPL; }
  HRESULT DesStepListMove(LONG, LONG*, LONG*, LONG*) override { return E_NOTIMPL; }
  HRESULT TreeCreateRoot(LONG, LONG*, LONG*) override { return E_NOTIMPL; }
  HRESULT TreeGetRoot(LONG*, LONG*) override { return E_NOTIMPL; }
  HRESULT TreeGetNumberOfChildren(LONG, LONG*, LONG*) override { return E_NOTIMPL; }
  HRESULT TreeGetChild(LONG, LONG, LONG*, LONG*) override { return E_NOTIMPL; }
  // The attribute is chosen by a LONG, not by a name, unlike the Get...Value members, which take a
  // BSTR for the field.
  HRESULT TreeGetNodeAttribute(LONG, LONG, BSTR*, LONG*) override { return E_NOTIMPL; }
  HRESULT TreeAddNode(LONG, BSTR, BSTR, LONG*, LONG*) override { return E_NOTIMPL; }
  HRESULT TreeGetSubjectIdFromPath(BSTR, LONG*, LONG*) override { return E_NOTIMPL; }
  HRESULT TreeChanged(LONG*) override { return E_NOTIMPL; }
  HRESULT GetFieldProperty(BSTR, BSTR, BSTR*, LONG*) override { return E_NOTIMPL; }
  HRESULT GetCategoryTreeRoot(BSTR, LONG*, LONG*) override { return E_NOTIMPL; }
  // Eighteen places, 81 to 98. A double that inherits them answers E_NOTIMPL here even when it
  // scripts all the named members.
  HRESULT Reserved81(LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved82(LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved83(LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved84(LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved85(LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved86(LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved87(LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved88(LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved89(LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved90(LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved91(LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved92(LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved93(LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved94(LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved95(LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved96(LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved97(LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved98(LONG*) override { return E_NOTIMPL; }
  // Also E_NOTIMPL by default: a double that fails a call and wants its message read through this
  // member has to override it as well.
  HRESULT GetLastErrorString(BSTR*, LONG*) override { return E_NOTIMPL; }
  HRESULT GetStackErrorString(BSTR*, LONG*) override { return E_NOTIMPL; }
  // Some pointers here go both ways: the override in the scripted double reads the first LONG*,
  // both BSTR* and both lengths before it answers. A caller has to set them before the call, not
  // just receive them.
  HRESULT RunQuery(BSTR, LONG*, LONG, BSTR*, BSTR*, LONG*, LONG*, LONG*) override { return E_NOTIMPL; }
  HRESULT GetBLOBField(BSTR, BSTR, BSTR, LONG, BSTR*, LONG*) override { return E_NOTIMPL; }
  HRESULT GetSessionProperties(BSTR*, LONG*) override { return E_NOTIMPL; }
  HRESULT DeleteStep(LONG, LONG, LONG*) override { return E_NOTIMPL; }
  HRESULT CreateStepList(BSTR, LONG*, LONG*) override { return E_NOTIMPL; }
  HRESULT StepListMove(LONG, LONG*, LONG*, LONG*) override { return E_NOTIMPL; }
  HRESULT GetRunLocation(LONG, BSTR*, LONG*) override { return E_NOTIMPL; }
  HRESULT GetClientsOfDatabase(BSTR, BSTR*, LONG*) override { return E_NOTIMPL; }
  HRESULT GetConnectedDatabases(BSTR*, LONG*) override { return E_NOTIMPL; }
  HRESULT SetClientHostName(BSTR, LONG*) override { return E_NOTIMPL; }
  HRESULT GetActiveClients(BSTR*, LONG*) override { return E_NOTIMPL; }
  // Three integer outputs and then the result, all of type LONG*, so only their position tells
  // them apart.
  HRESULT GetFunctionStatistics(BSTR, LONG, LONG*, LONG*, LONG*, LONG*) override { return E_NOTIMPL; }
  HRESULT GetUserFunctionsStatistics(BSTR, BSTR, BSTR*, LONG*) override { return E_NOTIMPL; }
  // RunQuery's parameters with two more before the result: an input text after the lengths, and
  // one further LONG*. The input stands among the outputs, which is easy to overlook in an
  // override.
  HRESULT RunQueryEx(BSTR, LONG*, LONG, BSTR*, BSTR*, LONG*, LONG*, BSTR, LONG*, LONG*) override { return E_NOTIMPL; }
  HRESULT Ping(LONG*) override { return E_NOTIMPL; }
  HRESULT GetCreationTimeString(BSTR*, LONG*) override { return E_NOTIMPL; }
  HRESULT SetTreeRoot(LONG, LONG*) override { return E_NOTIMPL; }
  HRESULT CreateVcsDb(LONG*) override { return E_NOTIMPL; }
  HRESULT AddTestToVcs(LONG, BSTR, BSTR, LONG*) override { return E_NOTIMPL; }
  HRESULT ConnectToVcsDb(BSTR, BSTR, LONG*) override { return E_NOTIMPL; }
  // The three LONG values after the texts have the same type, so their order is the only thing
  // that tells them apart.
  HRESULT Checkout(LONG, BSTR, BSTR, LONG, LONG, LONG, LONG*) override { return E_NOTIMPL; }
  HRESULT UnlockTest(LONG, LONG, LONG*) override { return E_NOTIMPL; }
  HRESULT RemoveChecked(LONG, LONG*) override { return E_NOTIMPL; }
  // One LONG follows the texts here, against three in Checkout and two in Checkin.
  HRESULT GetVerFile(LONG, BSTR, BSTR, LONG, LONG*) override { return E_NOTIMPL; }
  HRESULT Checkin(LONG, BSTR, BSTR, LONG, LONG, LONG*) override { return E_NOTIMPL; }
  HRESULT GetVersions(LONG, BSTR, BSTR*, LONG*) override { return E_NOTIMPL; }
  HRESULT GetVersionInfo(LONG, BSTR, BSTR*, LONG*) override { return E_NOTIMPL; }
  HRESULT GetCheckOutInfo(LONG, BSTR*, LONG*) override { return E_NOTIMPL; }
  HRESULT GetCurrentVersion(LONG, BSTR*, LONG*) override { return E_NOTIMPL; }
  HRESULT SetCurrentVersion(LONG, BSTR, LONG*) override { return E_NOTIMPL; }
  // Twelve places, 131 to 142, after which CreateQvDatabasesListEx stands at 143.
  HRESULT Reserved131(LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved132(LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved133(LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved134(LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved135(LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved136(LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved137(LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved138(LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved139(LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved140(LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved141(LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved142(LONG*) override { return E_NOTIMPL; }
  // The integer output comes before the text output, the reverse of CreateTest.
  HRESULT CreateQvDatabasesListEx(LONG, LONG*, BSTR*, LONG*) override { return E_NOTIMPL; }
  // Single reserved places also stand between named members, here and at 146 and 191; leaving one
  // out would break the match between names and positions.
  HRESULT Reserved144(LONG*) override { return E_NOTIMPL; }
  HRESULT TreeDeleteNode(LONG, LONG, LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved146(LONG*) override { return E_NOTIMPL; }
  HRESULT TreeSetNodeAttr(LONG, BSTR, LONG*) override { return E_NOTIMPL; }
  // Table name and key together name the owner; the first LONG* is the new attachment's number,
  // which the three members below take as their third argument.
  HRESULT AddAttachment(BSTR, LONG, BSTR, LONG, BSTR, LONG*, LONG*) override { return E_NOTIMPL; }
  HRESULT DeleteAttachment(BSTR, LONG, LONG, LONG*) override { return E_NOTIMPL; }
  HRESULT SetAttachmentValue(BSTR, LONG, LONG, BSTR, BSTR, LONG*) override { return E_NOTIMPL; }
  HRESULT GetAttachmentValue(BSTR, LONG, LONG, BSTR, BSTR*, LONG*) override { return E_NOTIMPL; }
  // The longest reserved run, 152 to 189: 38 places, so AddStepToRunEx comes at 190.
  HRESULT Reserved152(LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved153(LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved154(LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved155(LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved156(LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved157(LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved158(LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved159(LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved160(LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved161(LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved162(LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved163(LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved164(LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved165(LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved166(LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved167(LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved168(LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved169(LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved170(LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved171(LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved172(LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved173(LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved174(LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved175(LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved176(LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved177(LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved178(LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved179(LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved180(LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved181(LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved182(LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved183(LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved184(LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved185(LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved186(LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved187(LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved188(LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved189(LONG*) override { return E_NOTIMPL; }
  // AddStepToRun with one more LONG before the outputs. It is a member of its own, so overriding
  // one leaves the other at E_NOTIMPL.
  HRESULT AddStepToRunEx(LONG, LONG, BSTR, BSTR, BSTR, BSTR, LONG, LONG, LONG*, LONG*) override { return E_NOTIMPL; }
  HRESULT Reserved191(LONG*) override { return E_NOTIMPL; }
  HRESULT GetListOfRuns(LONG, BSTR, BSTR*, LONG*) override { return E_NOTIMPL; }
  HRESULT BuildRunList(LONG, BSTR, BSTR, BSTR*, LONG*) override { return E_NOTIMPL; }
  // Position 194, the last one: 192 members from 3 on.
  HRESULT GetLastRun(LONG, BSTR*, LONG*) override { return E_NOTIMPL; }

 protected:
  // Protected, so code that holds a pointer to this base can't delete it; a double ends through
  // its own Release. Virtual, so the doubles can override it.
  virtual ~LegacyServerMembers() = default;
};

}  // namespace qv::testing
