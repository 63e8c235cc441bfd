/*
 * Tests both ends of a purge of runs: the record sent to the server and the answer read from it.
 * BuildPurgeRecord takes a request and a VARIANT whose type decides whether a date, an age or
 * neither is written, and the tests compare the items in their order. ReadPurgeAnswer is fed an
 * answer made of nested records and has to return the run ids and the changed test instances.
 */
#include "client/core/connection/services/connection_services_purge_record.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/automation/bstr.h"
#include "platform/automation/oledate.h"
#include "tests/client/support/thread_error.h"

namespace {

using ItemList = std::vector<std::pair<std::u16string, std::u16string>>;

ItemList PurgeRecordItems(const CFrec& record) {
  ItemList items;
  for (int i = 0; i < record.GetCount(); ++i) items.emplace_back(record.GetNameAt(i).Str(), record.GetValueAt(i).Str());
  return items;
}

VARIANT DateOf(WORD year, WORD month, WORD day) {
  SYSTEMTIME time{};
  time.wYear = year;
  time.wMonth = month;
  time.wDay = day;
  // A late hour gives the date a large fraction of a day. The expected text is still "3/1/2024",
  // so the time has to be dropped and not rounded up to the next day.
  time.wHour = 23;
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_DATE;
  SystemTimeToVariantTime(&time, &value.date);
  return value;
}

VARIANT Of(VARTYPE type, LONG number) {
  VARIANT value;
  VariantInit(&value);
  value.vt = type;
  // Writes the union member that belongs to the type, so the value is stored in the width the type
  // promises. VT_I4 takes the default branch.
  switch (type) {
    case VT_I1: value.cVal = static_cast<CHAR>(number); break;
    case VT_I2: value.iVal = static_cast<SHORT>(number); break;
    case VT_INT: value.intVal = number; break;
    case VT_R8: value.dblVal = number; break;
    default: value.lVal = number; break;
  }
  return value;
}

TEST(PurgeRecord, TheDateUnitDecidesBetweenADateAndAnAge) {
  VARIANT days;
  VariantInit(&days);
  days.vt = VT_BSTR;
  days.bstrVal = qv::AllocBstr(u"30");
  VARIANT empty;
  VariantInit(&empty);
  struct Case {
    const char* name;
    // The cases hold plain copies of the VARIANTs, so the text case shares its string with days.
    // That string is freed once, after the loop.
    VARIANT unit;
    LONG unitCount;
    ItemList middle;
  };
  // A date gives OLDERDATE, and the extra item appears only with the QvDATE_PURGE unit. Text and
  // the integer types give OLDERTHAN. A double or an empty value adds neither item, yet the build
  // still returns S_OK.
  const Case cases[] = {
      {"date, by date", DateOf(2024, 3, 1), QvDATE_PURGE, {{u"OLDERDATE", u"3/1/2024"}, {u"QvDATE_PURGE", u"5"}}},
      {"date, other unit", DateOf(2023, 12, 31), 2, {{u"OLDERDATE", u"12/31/2023"}}},
      {"text", days, 1, {{u"OLDERTHAN", u"30"}}},
      {"one byte", Of(VT_I1, 4), 1, {{u"OLDERTHAN", u"4"}}},
      {"two bytes", Of(VT_I2, 12), 1, {{u"OLDERTHAN", u"12"}}},
      {"four bytes", Of(VT_I4, 400), 1, {{u"OLDERTHAN", u"400"}}},
      {"int", Of(VT_INT, 9), 1, {{u"OLDERTHAN", u"9"}}},
      {"double", Of(VT_R8, 9), 1, {}},
      {"empty", empty, 1, {}},
  };
  for (const Case& c : cases) {
    CPurgeRequest request;
    request.testSetFilter = u"{TS: 1 or 2}";
    request.runFilter = u"{RN: Passed}";
    request.keepLast = 3;
    request.unitCount = c.unitCount;
    CFrec record;
    ASSERT_EQ(BuildPurgeRecord(request, c.unit, record), S_OK) << c.name;
    ItemList expected = {{u"IDS", u"{TS: 1 or 2}"}, {u"KEEPLAST", u"3"}, {u"UNITS", std::u16string(CBstr(c.unitCount).View())}};
    // The items that depend on the unit sit between UNITS and RUNS, so RUNS has to be added after
    // them.
    expected.insert(expected.end(), c.middle.begin(), c.middle.end());
    expected.emplace_back(u"RUNS", u"{RN: Passed}");
    EXPECT_EQ(PurgeRecordItems(record), expected) << c.name;
  }
  VariantClear(&days);
}

TEST(PurgeRecord, StepsOnlyIsSentOnlyWhenAskedFor) {
  VARIANT unit = Of(VT_I4, 2);
  for (const bool stepsOnly : {false, true}) {
    CPurgeRequest request;
    request.stepsOnly = stepsOnly;
    CFrec record;
    ASSERT_EQ(BuildPurgeRecord(request, unit, record), S_OK);
    EXPECT_EQ(record.Exists(u"STEPS_ONLY"), stepsOnly);
    if (stepsOnly) {
      EXPECT_EQ(record.Get(u"STEPS_ONLY").Str(), u"Y");
    }
    // Positions count from 0, and IDS, KEEPLAST and UNITS take the first three. STEPS_ONLY goes in
    // at position 3 when asked for, ahead of OLDERTHAN, which otherwise holds that place.
    EXPECT_EQ(record.GetNameAt(3).Str(), stepsOnly ? u"STEPS_ONLY" : u"OLDERTHAN");
  }
}

TEST(PurgeRecord, ADateOutsideTheCalendarFails) {
  VARIANT unit;
  VariantInit(&unit);
  unit.vt = VT_DATE;
  // Ten days past the upper limit of an Automation date, so it can't be converted to a calendar
  // day. The build then fails with a code and also leaves a description in the thread's error
  // object.
  unit.date = kOleDateUpperLimit + 10;
  CFrec record;
  EXPECT_EQ(BuildPurgeRecord(CPurgeRequest{}, unit, record), static_cast<HRESULT>(0x800413EC));
  EXPECT_EQ(qv::testing::TakeThreadErrorDescription(), u"Parameter Type is Invalid");
}

TEST(PurgeAnswer, RunsAndChangedTestInstancesAreRead) {
  CFrec runs;
  for (const char16_t* id : {u"11", u"12"}) {
    runs.Add(u"ID", id);
    runs.EndRecord();
  }
  CFrec tests;
  // An id holds up to three numbers separated by "~". The shorter ones test the filling: "6" reads
  // as 6, -1, -1 and "8~3" as 8, 3, -1.
  for (const char16_t* id : {u"5~7~9", u"6", u"8~3"}) {
    tests.Add(u"ID", id);
    tests.EndRecord();
  }
  CFrec answer;
  // Each list travels as record text inside a single item of the answer, so it has to be parsed a
  // second time after the outer record is read.
  answer.Add(u"RUNS", runs.GetText());
  answer.Add(u"TSTESTS", tests.GetText());
  const CPurgeAnswer read = ReadPurgeAnswer(answer.WriteText());
  // Has to be an ASSERT, since the lines below index into the vector.
  ASSERT_EQ(read.runIds.size(), 2u);
  EXPECT_EQ(read.runIds[0].Str(), u"11");
  EXPECT_EQ(read.runIds[1].Str(), u"12");
  ASSERT_EQ(read.testInstances.size(), 3u);
  const LONG expected[3][3] = {{5, 7, 9}, {6, -1, -1}, {8, 3, -1}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(read.testInstances[i].first, expected[i][0]);
    EXPECT_EQ(read.testInstances[i].second, expected[i][1]);
    EXPECT_EQ(read.testInstances[i].third, expected[i][2]);
  }
  EXPECT_TRUE(ReadPurgeAnswer(CBstr()).runIds.empty());
}

}  // namespace
