// Queries and run history in legacy mode.
#include <initializer_list>
#include <string>

#include "flatapi/legacy_calls/query_calls.h"
#include "tests/flatapi/legacy_calls/legacy_call_rows.h"

namespace qv::flatapi::testing {

namespace lc = qv::flatapi::legacy_calls;

// The text belongs to the shared back end instance and a later call may replace it, so rows read
// it right after the call under test. It is a value computed while the arguments of Show are
// evaluated, in no set order, which is why rows store the call's result first. The brackets make
// an empty text show as [].
std::string LastErrorText() { return "[" + LegacyBackEnd::Instance().LastError() + "]"; }

// The request ValidateRun sends to read run 501, as the server notes it: a limit of 1 row, no
// structure buffer and a data length of 1000. The leading space is part of the text sent. The run
// number is fixed, so a row using this constant must validate run 501.
const char* const kReadRun =
    "RunQuery( SELECT RN_TEST_ID,RN_CYCLE,RN_PATH FROM RUN WHERE RN_RUN_ID = 501|1|0||q|1000|0)";

// For RunQuery an answer's texts are the structure, then the data, and its numbers are the rows,
// the data length and the structure length; RunQueryEx adds the rows affected. The noted call
// lists the SQL, rows, the third argument, both buffers, the data length and the structure length,
// where a caller's null buffer is noted as empty and a null count as 0. Buffers start as "-", so a
// dash in the expected text means that nothing was written.
std::vector<Row> QueryRows() {
  const std::string ten = "0123456789";
  // A call that makes several requests has its answers listed in order of use. DeleteDuplicateRuns
  // doubles the quote in C'1, reads the run numbers 11 and 12 and deletes both; the 5 answered by
  // DeleteRun does not change its result of 0.
  return {
      {"RunQuery: both buffers, each cut at the length the server answered",
       {{"RunQuery", {0, {"S1", "abcdefghij"}, {5, 7, 2}}}},
       [] {
         // The answered lengths decide the cut: 7 of the ten data characters come back as abcdefg.
         // The row count goes in as 10 and comes out as 5 through the same variable.
         char structure[100] = "-", data[100] = "-";
         int32_t rows = 10, data_length = 100, structure_length = 100;
         const int32_t r = lc::RunQuery("SELECT 1", &rows, 0, structure, data, &data_length, &structure_length);
         return Show(r, rows, structure, data, data_length, structure_length);
       },
       {"RunQuery(SELECT 1|10|0|q|q|100|100)"},
       "0 5 S1 abcdefg 7 2"},
      {"RunQuery: a null data buffer asks for no data",
       {{"RunQuery", {0, {"S", ""}, {1, 0, 2}}}},
       [] {
         // With no data buffer its length may be null too: the server is asked with a data length
         // of 0, and the structure is still filled.
         char structure[100] = "-";
         int32_t structure_length = 50;
         const int32_t r = lc::RunQuery("SELECT 1", nullptr, 1, structure, nullptr, nullptr, &structure_length);
         return Show(r, structure, structure_length);
       },
       {"RunQuery(SELECT 1|0|1|q||0|50)"},
       "0 S 2"},
      {"RunQuery: the caller's buffer size bounds the copy",
       {{"RunQuery", {0, {"", "abcdefghij"}, {1, 10, 0}}}},
       [] {
         // The server answers 10 characters, but 5 bytes hold 4 and the terminator. The length
         // still reports 10, which shows the caller that the text was cut.
         char data[5] = "-";
         int32_t data_length = 5;
         const int32_t r = lc::RunQuery("SELECT 1", nullptr, 0, nullptr, data, &data_length, nullptr);
         return Show(r, data, data_length);
       },
       {"RunQuery(SELECT 1|0|0||q|5|0)"},
       "0 abcd 10"},
      {"RunQuery: the answered length counts wide units, the buffer bounds bytes",
       {{"RunQuery", {0, {"S\u00e9x", "M\u00fcller, a\U0001F600b"}, {1, 6, 2}}}},
       [] {
         // Six wide units make Müller, which takes 7 bytes in UTF-8; a cut at 6 bytes would lose
         // the r. The structure's 2 units likewise take 3 bytes.
         char structure[100] = "-", data[100] = "-", small[3] = "-";
         int32_t data_length = 100, structure_length = 100, small_length = 3;
         const int32_t r = lc::RunQuery("SELECT 1", nullptr, 0, structure, data, &data_length, &structure_length);
         // Beside the terminator 2 bytes are left: M takes one and the next letter needs two, so
         // the copy stops at M rather than split a character. The single scripted answer serves
         // this second call as well.
         lc::RunQuery("SELECT 1", nullptr, 0, nullptr, small, &small_length, nullptr);
         return Show(r, structure, data, data_length, small);
       },
       {"RunQuery(SELECT 1|0|0|q|q|100|100)", "RunQuery(SELECT 1|0|0||q|3|0)"},
       "0 S\u00e9 M\u00fcller 6 M"},
      {"RunQuery: a cut inside a surrogate pair drops the pair",
       {{"RunQuery", {0, {"", "a\U0001F600b"}, {1, 2, 0}}}},
       [] {
         // Two units reach the a and the first half of the emoji's pair. Half a pair has no valid
         // UTF-8 form, so the text ends at a, while the length keeps the answered 2.
         char data[100] = "-";
         int32_t data_length = 100;
         const int32_t r = lc::RunQuery("SELECT 1", nullptr, 0, nullptr, data, &data_length, nullptr);
         return Show(r, data, data_length);
       },
       {"RunQuery(SELECT 1|0|0||q|100|0)"},
       "0 a 2"},
      {"RunQueryEx: the answered length counts wide units",
       {{"RunQueryEx", {0, {"", "M\u00fcller"}, {1, 5, 0, 0}}}},
       [] {
         // Five of the six units are kept, and they take 6 bytes, so counting bytes here would
         // drop the e.
         char data[100] = "-";
         int32_t data_size = 100;
         const int32_t r = lc::RunQueryEx("SELECT 1", nullptr, 0, nullptr, data, &data_size, nullptr, "", nullptr);
         return Show(r, data, data_size);
       },
       {"RunQueryEx(SELECT 1|0|0||q|100|0||0)"},
       "0 M\u00fclle 5"},
      {"RunQuery: a length of 0 is a size request, nothing written",
       {{"RunQuery", {0, {"", "abcdefghij"}, {1, 0, 0}}}},
       [] {
         // The buffer has 5 bytes, yet a length of 0 leaves it untouched. The length returned is
         // the text's 10 characters plus 1 for the terminator, although the scripted length is 0.
         char data[5] = "-";
         int32_t data_length = 0;
         const int32_t r = lc::RunQuery("SELECT 1", nullptr, 0, nullptr, data, &data_length, nullptr);
         return Show(r, data, data_length);
       },
       {"RunQuery(SELECT 1|0|0||q|0|0)"},
       "0 - 11"},
      {"RunQuery: -1 is an allocation failure",
       {{"RunQuery", {-1, {"", "x"}, {1, 1, 0}}}},
       [] {
         // The answer carries a text and a length, but with -1 neither reaches the caller: the
         // buffer and the 5 stay. The script gives no error text, so the message comes from the
         // binding.
         char data[5] = "-";
         int32_t data_length = 5;
         const int32_t r = lc::RunQuery("SELECT 1", nullptr, 0, nullptr, data, &data_length, nullptr);
         return Show(r, data, data_length, LastErrorText());
       },
       {"RunQuery(SELECT 1|0|0||q|5|0)"},
       "-1 - 5 [Cannot allocate memory.]"},
      {"RunQueryEx: the parameters and the rows affected",
       {{"RunQueryEx", {0, {"", "d"}, {3, 1, 0, 9}}}},
       [] {
         // The starting values differ from the scripted ones, so an output left alone would show:
         // rows 4 to 3, size 10 to 1, affected 0 to 9.
         char data[10] = "-";
         int32_t rows = 4, data_size = 10, affected = 0;
         const int32_t r = lc::RunQueryEx("UPDATE X", &rows, 0, nullptr, data, &data_size, nullptr, "p=1", &affected);
         return Show(r, rows, data, data_size, affected);
       },
       {"RunQueryEx(UPDATE X|4|0||q|10|0|p=1|0)"},
       "0 3 d 1 9"},
      {"GetBLOBField: a buffer of the blob size",
       {{"GetBLOBField", {0, {ten}}}},
       [] {
         // A size of 6 leaves 5 of the ten characters before the terminator. The call and the
         // buffer may stand in one Show because the array is bound by reference and read after the
         // call has returned.
         char value[6] = "-";
         return Show(lc::GetBLOBField("TEST", "TS_DESC", "TS_TEST_ID = 1", 6, value), value);
       },
       {"GetBLOBField(TEST|TS_DESC|TS_TEST_ID = 1|6)"},
       "0 01234"},
      {"GetBLOBField: -1",
       {{"GetBLOBField", {-1}}},
       [] {
         char value[6] = "-";
         const int32_t r = lc::GetBLOBField("TEST", "TS_DESC", "", 6, value);
         return Show(r, value, LastErrorText());
       },
       {"GetBLOBField(TEST|TS_DESC||6)"},
       "-1 - [Cannot allocate memory.]"},
      {"GetCyclesForTest: the first column joined",
       {{"RunQuery", {0, {"", Records({{"C1"}, {"C 2"}, {"C3"}})}}}},
       [] {
         // The records are joined by commas, so the space inside C 2 belongs to the name. The
         // query itself asks for up to 200 rows and a data length of 8000, whatever the caller's
         // buffer.
         char cycles[1023] = "-";
         return Show(lc::GetCyclesForTest(4, cycles), cycles);
       },
       {"RunQuery( SELECT TC_CYCLE FROM TESTCYCL WHERE TC_TEST_ID = 4 ORDER BY TC_CYCLE|200|0||q|8000|0)"},
       "0 C1,C 2,C3"},
      {"GetCyclesForTestEx: into the caller's size",
       {{"RunQuery", {0, {"", Records({{"C1"}, {"C2"}})}}}},
       [] {
         // The joined text C1,C2 has 5 characters. A size of 4 takes 3 of them, and size comes
         // back as 5 + 1 = 6, the room the whole text needs.
         char cycles[4] = "-";
         int32_t size = 4;
         const int32_t r = lc::GetCyclesForTestEx(4, cycles, &size);
         return Show(r, cycles, size);
       },
       {"RunQuery( SELECT TC_CYCLE FROM TESTCYCL WHERE TC_TEST_ID = 4 ORDER BY TC_CYCLE|200|0||q|8000|0)"},
       "0 C1, 6"},
      {"DeleteDuplicateRuns: the texts quoted, every run found deleted",
       {{"RunQuery", {0, {"", Records({{"11"}, {"12"}})}}}, {"DeleteRun", {5}}},
       [] { return Show(lc::DeleteDuplicateRuns(4, "C'1", "R 1")); },
       {"RunQuery( SELECT RN_RUN_ID FROM RUN WHERE RN_TEST_ID = 4 AND RN_CYCLE = 'C''1' AND RN_RUN_NAME = 'R 1'"
        "|500|0||q|15000|0)",
        "DeleteRun(4|11)", "DeleteRun(4|12)"},
       "0"},
      {"ValidateRun: a checked-out test is left alone",
       {{"GetCheckOutInfo", {0, {NamedRecord({{"checkout_folder", "/co/"}})}}}},
       [] { return Show(lc::ValidateRun(501, 4, 0, "/res")); },
       {"GetCheckOutInfo(4)"},
       "0"},
      {"ValidateRun: a different path is written, quoted",
       {{"GetCheckOutInfo", {33}}, {"RunQuery", {0, {"", Records({{"4", "C1", "/old"}})}}}, {"RunQuery", {7}}},
       [] { return Show(lc::ValidateRun(501, 4, 0, "/x'y")); },
       {"GetCheckOutInfo(4)", kReadRun,
        "RunQuery( UPDATE RUN SET RN_PATH = '/x''y' WHERE RN_RUN_ID = 501|1|0|||4|0)"},
       "7"},
      {"ValidateRun: the same path in another case is kept",
       {{"GetCheckOutInfo", {0, {NamedRecord({{"checkout_folder", ""}, {"locked", "true"}})}}},
        {"RunQuery", {0, {"", Records({{"4", "C1", "/RES"}})}}}},
       [] { return Show(lc::ValidateRun(501, 4, 0, "/res")); },
       {"GetCheckOutInfo(4)", kReadRun},
       "0"},
      {"ValidateRun: no run",
       {{"GetCheckOutInfo", {33}}, {"RunQuery", {0, {"", ""}}}},
       [] {
         // ValidateRun asks for the check-out first and stops with 0 if a folder is named; an
         // answer of 33 or an empty folder lets it go on and read the run. A stored path that
         // differs by more than case is updated, and the update's answer becomes the result, such
         // as the 7 above. Here the query succeeds without a record, so the result is -2 and no
         // update follows.
         const int32_t r = lc::ValidateRun(501, 4, 0, "/res");
         return Show(r, LastErrorText());
       },
       {"GetCheckOutInfo(4)", kReadRun},
       "-2 [Run not found.]"},
      {"GetLastRun: through the 6.0 interface, size - 1 bytes and the full length + 1",
       {{"GetLastRun", {0, {ten + ten}}}},
       [ten] {
         // Of twenty characters 9 fit, and size returns 20 + 1 = 21. Unlike RunQuery's answered
         // length, this one counts the terminator.
         char buffer[10] = "-";
         int32_t size = 10;
         const int32_t r = lc::GetLastRun(4, buffer, &size);
         return Show(r, buffer, size);
       },
       {"GetLastRun(4)"},
       "0 012345678 21"},
      {"GetListOfRuns: another answer gives size 0",
       {{"GetListOfRuns", {3, {"x"}}}},
       [] {
         // The server's 3 is handed on as the result, and the text that came with it is not
         // copied.
         char buffer[10] = "-";
         int32_t size = 10;
         const int32_t r = lc::GetListOfRuns(4, "C1", buffer, &size);
         return Show(r, buffer, size);
       },
       {"GetListOfRuns(4|C1)"},
       "3 - 0"},
      {"BuildRunList: a failing call gives size 0 and keeps 1",
       {{"BuildRunList", {0, {"x"}, {}, E_FAIL, "lost"}}},
       [] {
         // E_FAIL means the call itself failed, so the scripted 0 and text are ignored: the result
         // keeps its initial 1 and the server's text becomes the last error.
         char buffer[10] = "-";
         int32_t size = 10;
         const int32_t r = lc::BuildRunList(4, "C1", "R1", buffer, &size);
         return Show(r, buffer, size, LastErrorText());
       },
       {"BuildRunList(4|C1|R1)"},
       "1 - 0 [lost]"},
  };
}

// Without the 6.0 interface a run list takes two RunQuery calls. The first sends the SQL without
// buffers and learns the length; the second sends an empty SQL text with the caller's size and
// fetches the data. Both pass 2147483647, the largest int32_t, as the row limit. The answers must
// be scripted in that order.
std::vector<Row> HistoryByQueryRows() {
  const std::string runs = "0123456789abcdefghijklmn";  // 24 characters
  return {
      {"GetListOfRuns: two queries; 9 characters and the first length + 1",
       {{"RunQuery", {0, {}, {0, 24, 0}}}, {"RunQuery", {0, {"", runs}, {0, 10, 0}}}},
       [] {
         // The first answer says 24 and the second 10. Size follows the first, 24 + 1 = 25, so the
         // caller learns the full room needed even though 9 characters were copied.
         char buffer[10] = "-";
         int32_t size = 10;
         const int32_t r = lc::GetListOfRuns(4, "C'1", buffer, &size);
         return Show(r, buffer, size);
       },
       {"RunQuery(SELECT RN_RUN_ID,RN_RUN_NAME FROM RUN WHERE RN_TEST_ID = 4 AND RN_CYCLE = 'C''1'|2147483647|0|||0|0)",
        "RunQuery(|2147483647|0||a|10|0)"},
       "0 012345678 25"},
      {"GetListOfRuns: all cycles",
       {{"RunQuery", {0, {}, {0, 3, 0}}}, {"RunQuery", {0, {"", "abc"}, {0, 3, 0}}}},
       [] {
         // A null cycle drops the condition on RN_CYCLE and adds that column to the selection, so
         // that the runs can still be told apart by cycle.
         char buffer[10] = "-";
         int32_t size = 10;
         const int32_t r = lc::GetListOfRuns(4, nullptr, buffer, &size);
         return Show(r, buffer, size);
       },
       {"RunQuery(SELECT RN_RUN_ID,RN_RUN_NAME,RN_CYCLE FROM RUN WHERE RN_TEST_ID = 4|2147483647|0|||0|0)",
        "RunQuery(|2147483647|0||a|10|0)"},
       "0 abc 4"},
      {"GetLastRun",
       {{"RunQuery", {0, {}, {0, 3, 0}}}, {"RunQuery", {0, {"", "abc"}, {0, 3, 0}}}},
       [] {
         // The last run is the one with the highest run number of the test, found by the inner
         // SELECT.
         char buffer[10] = "-";
         int32_t size = 10;
         const int32_t r = lc::GetLastRun(4, buffer, &size);
         return Show(r, buffer, size);
       },
       {"RunQuery( SELECT RN_RUN_ID,RN_RUN_NAME FROM RUN WHERE RN_RUN_ID IN ( SELECT MAX(RN_RUN_ID) FROM RUN WHERE "
        "RN_TEST_ID = 4 )|2147483647|0|||0|0)",
        "RunQuery(|2147483647|0||a|10|0)"},
       "0 abc 4"},
      {"BuildRunList: a second answer that fails gives size 0",
       {{"RunQuery", {0, {}, {0, 3, 0}}}, {"RunQuery", {4}}},
       [] {
         // The first query has already given a length of 3, but the second one's answer of 4
         // decides: it becomes the result and size falls to 0.
         char buffer[10] = "-";
         int32_t size = 10;
         const int32_t r = lc::BuildRunList(4, "C1", "R'1", buffer, &size);
         return Show(r, buffer, size);
       },
       {"RunQuery( SELECT RN_RUN_ID FROM RUN WHERE RN_TEST_ID = 4 AND RN_CYCLE = 'C1' AND RN_RUN_NAME = 'R''1'"
        "|2147483647|0|||0|0)",
        "RunQuery(|2147483647|0||a|10|0)"},
       "4 - 0"},
      {"BuildRunList: a failing call gives size 0 and 2",
       {{"RunQuery", {0, {}, {}, E_FAIL, "lost"}}},
       [] {
         // A failing first query ends the call, so a single request is noted. The result is 2
         // here, against 1 when the server's own BuildRunList fails.
         char buffer[10] = "-";
         int32_t size = 10;
         const int32_t r = lc::BuildRunList(4, "C1", "R1", buffer, &size);
         return Show(r, buffer, size, LastErrorText());
       },
       {"RunQuery( SELECT RN_RUN_ID FROM RUN WHERE RN_TEST_ID = 4 AND RN_CYCLE = 'C1' AND RN_RUN_NAME = 'R1'"
        "|2147483647|0|||0|0)"},
       "2 - 0 [lost]"},
  };
}

// The script offers the 6.0 interface unless told otherwise, so the run list rows here reach the
// server's own methods.
TEST_F(LegacyCallsTest, QueriesAndRunHistory) { RunRows(QueryRows()); }

TEST_F(LegacyCallsTest, RunHistoryWithoutTheNewInterfaceByQuery) {
  // Set before the rows run, so that the first one already meets a server without the 6.0
  // interface. Left on, the lists would go through their own methods and the noted calls would not
  // match.
  script_->link60 = false;
  RunRows(HistoryByQueryRows());
}

}  // namespace qv::flatapi::testing
