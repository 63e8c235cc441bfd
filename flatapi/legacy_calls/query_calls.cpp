/*
 * Runs the host's own queries and answers questions about a test's cycles and runs. Host
 * statements go to the server unchanged, and their outputs are copied back under the buffer sizes
 * the host gave. The cycle and run calls build their own SQL, with numbers formatted and names
 * quoted. Run history prefers the 6.0 interface and otherwise sends equivalent SQL through
 * RunQuery in two steps. The back end's lock is held from the choice of interface to the reading
 * of the last error, and it is taken again by the nested calls, so one thread must be able to hold
 * it more than once.
 */
#include "flatapi/legacy_calls/query_calls.h"

#include <string>

#include "flatapi/legacy_calls/forwarder.h"
#include "flatapi/legacy_calls/internal_query.h"
#include "platform/text/case.h"
#include "shared/frec/file_rec.h"
#include "shared/text/translate.h"

namespace qv::flatapi::legacy_calls {
namespace {

constexpr LONG kAllRows = 2147483647;

// One output of the host's query into its buffer. The length the server
// answered counts wide units, so the wide text is cut there before it
// becomes UTF-8; the buffer's size then bounds the bytes. A length of 0 or
// less asks for the size instead of copying the whole text unchecked.
void QueryOut(char* buffer, const OutText& text, int32_t size_in, LONG answered, int32_t* length) {
  // With a buffer but no usable length, only the room needed is reported: the text "abc" gives 4,
  // three bytes and the NUL. The buffer itself is left as it was.
  if (buffer && (answered <= 0 || size_in <= 0)) {
    SetOut(length, static_cast<int32_t>(text.Utf8().size()) + 1);
    return;
  }
  // Two limits apply in turn. For "abcdef" with an answered length of 6 and a size of 4, the
  // prefix keeps all six units and the copy keeps "abc" and the NUL, while the length still
  // reports 6.
  if (buffer) CopySized(buffer, text.Utf8Prefix(static_cast<std::size_t>(answered)), size_in);
  SetOut(length, answered);
}

// A null pointer counts as 0, which QueryOut treats as a size request and CopySized as no room at
// all.
int32_t Value(const int32_t* in) { return in ? *in : 0; }

// The record text of a run-history method into the caller's buffer.
void RunsOut(LONG ret, const std::string& text, LONG full_length, char* buffer, int32_t* size) {
  if (ret != 0) {
    SetOut(size, 0);
    return;
  }
  // The incoming size is read as the limit before the next line replaces it with the full need: a
  // size of 10 and a text of 25 bytes give 9 bytes and the NUL, and then 26.
  CopySized(buffer, text, Value(size));
  SetOut(size, full_length + 1);
}

// Without the 6.0 interface: the statement first, for its length; then
// its rows, which the server keeps for a second call with no statement.
int32_t RunsByQuery(const std::string& sql, char* buffer, int32_t* size) {
  LegacyBackEnd& back_end = LegacyBackEnd::Instance();
  const auto hold = back_end.Lock();
  back_end.ClearLastError();
  try {
    if (!Ready(Pre::kProbe)) return 1;
    // first_length outlives the inner block because it, not the second call's length, is what the
    // caller gets as the full size.
    LONG max_rows = kAllRows, first_length = 0, structure_length = 0, ret = 0;
    {
      OutText structure, data;
      Check(back_end.Link()->RunQuery(Wide(sql), &max_rows, 0, &structure, &data, &first_length, &structure_length,
                                      &ret));
      NoteAllocationFailure(back_end, ret);
    }
    // The second call fetches the rows, so data is seeded with a text here, while the first call
    // left it empty. The length now carries the caller's buffer size.
    OutText structure, data("a");
    LONG length = Value(size);
    max_rows = kAllRows;
    structure_length = 0;
    Check(back_end.Link()->RunQuery(Wide(""), &max_rows, 0, &structure, &data, &length, &structure_length, &ret));
    NoteAllocationFailure(back_end, ret);
    RunsOut(ret, data.Utf8(), first_length, buffer, size);
    return ret;
  } catch (...) {
    NoteRaised(back_end);
  }
  // A raised failure answers 2 here, while an unmet precondition answers 1.
  SetOut(size, 0);
  return 2;
}

// Through the 6.0 interface when the server has it, else by query.
template <typename Call>
int32_t RunHistory(Call&& call, const std::string& fallback_sql, char* buffer, int32_t* size) {
  LegacyBackEnd& back_end = LegacyBackEnd::Instance();
  const auto hold = back_end.Lock();
  bool by_query = false;
  try {
    // GetExtension is tried only when no 6.0 interface is held. Its success is what lets the body
    // below call through Link60.
    by_query = !back_end.Link60() && !back_end.GetExtension(IID_IRemApiLink6_0);
  } catch (...) {
    // The old text is cleared before the new one is stored, as Forward has not run yet. NoteRaised
    // has to stay inside this handler because it re-raises the current exception.
    back_end.ClearLastError();
    NoteRaised(back_end);
    SetOut(size, 0);
    return 1;
  }
  if (by_query) return RunsByQuery(fallback_sql, buffer, size);
  const int32_t result = Forward(Pre::kHeld, 1, [&](LegacyBackEnd& b) {
    OutText runs;
    LONG ret = 0;
    Check(call(b.Link60(), &runs, &ret));
    const std::string text = runs.Utf8();
    RunsOut(ret, text, static_cast<LONG>(text.size()), buffer, size);
    return ret;
  });
  // The result alone can't show a raised failure, since 1 may also be the server's own answer.
  // Forward emptied the last error at its start, so a text found here belongs to this call, and
  // the lock still held keeps other threads from changing it in between.
  if (!back_end.LastError().empty()) SetOut(size, 0);
  return result;
}

std::string Cycles(LegacyBackEnd& back_end, int32_t test_key, LONG& ret) {
  // The row limit is 200 and the data length 8000, so the joined list is built from what fits in
  // those.
  const QueryAnswer answer = InternalQuery(
      back_end, " SELECT TC_CYCLE FROM TESTCYCL WHERE TC_TEST_ID = " + std::to_string(test_key) + " ORDER BY TC_CYCLE",
      200, 8000);
  ret = answer.ret;
  std::string joined;
  // The caller tells a failed query from a test without cycles by ret, since both give an empty
  // text.
  if (answer.ret != 0) return joined;
  // The comma goes in front of a name once something is joined: rows A and B give "A,B".
  for (const auto& row : ReadRows(answer.data, 1)) joined += (joined.empty() ? "" : ",") + row[0];
  return joined;
}

int32_t ToInt(const std::string& text, int32_t otherwise) {
  try {
    std::size_t used = 0;
    const long value = std::stol(text, &used);
    // The whole text must be a number: "12" gives 12, while "12a" is turned down because only two
    // characters were used. An empty text makes stol throw and ends in the same fallback.
    return used == text.size() ? static_cast<int32_t>(value) : otherwise;
  } catch (const std::exception&) {
    return otherwise;
  }
}

}  // namespace

int32_t RunQuery(const char* sql, int32_t* max_rec_count, int32_t full_blobs, char* structure, char* data,
                 int32_t* data_length, int32_t* structure_length) {
  return Forward(Pre::kProbe, 1, [&](LegacyBackEnd& back_end) {
    // The seed text marks an output as wanted; a null buffer leaves it empty, so the server isn't
    // asked for that part.
    OutText out_structure(structure ? "q" : ""), out_data(data ? "q" : "");
    LONG rows = Value(max_rec_count), length = Value(data_length), s_length = Value(structure_length), ret = 0;
    Check(back_end.Link()->RunQuery(Wide(In(sql)), &rows, full_blobs, &out_structure, &out_data, &length, &s_length,
                                    &ret));
    NoteAllocationFailure(back_end, ret);
    // The caller's counts and buffers change only on a zero ret. The sizes are read again here
    // because the locals now hold the server's answers.
    if (ret == 0) {
      SetOut(max_rec_count, rows);
      QueryOut(structure, out_structure, Value(structure_length), s_length, structure_length);
      QueryOut(data, out_data, Value(data_length), length, data_length);
    }
    return ret;
  });
}

int32_t RunQueryEx(const char* sql, int32_t* rec_count, int32_t with_full_blob, char* structure, char* data,
                   int32_t* data_size, int32_t* structure_size, const char* params, int32_t* rows_affected) {
  // The parameters and the affected-row count exist only in the 5.5 call, so that interface is
  // required after the probe.
  return Forward(Pre::kExtensionProbe, 1, [&](LegacyBackEnd& back_end) {
    OutText out_structure(structure ? "q" : ""), out_data(data ? "q" : "");
    LONG rows = Value(rec_count), length = Value(data_size), s_length = Value(structure_size),
         affected = Value(rows_affected), ret = 0;
    Check(back_end.Link55()->RunQueryEx(Wide(In(sql)), &rows, with_full_blob, &out_structure, &out_data, &length,
                                        &s_length, Wide(In(params)), &affected, &ret));
    NoteAllocationFailure(back_end, ret);
    if (ret == 0) {
      SetOut(rec_count, rows);
      SetOut(rows_affected, affected);
      QueryOut(structure, out_structure, Value(structure_size), s_length, structure_size);
      QueryOut(data, out_data, Value(data_size), length, data_size);
    }
    return ret;
  });
}

int32_t GetBLOBField(const char* table_name, const char* field_name, const char* where_condition, int32_t blob_size,
                     char* value) {
  return Forward(Pre::kHeld, 1, [&](LegacyBackEnd& back_end) {
    OutText answer;
    LONG ret = 0;
    Check(back_end.Link()->GetBLOBField(Wide(In(table_name)), Wide(In(field_name)), Wide(In(where_condition)),
                                        blob_size, &answer, &ret));
    NoteAllocationFailure(back_end, ret);
    // blob_size serves twice, as the limit sent to the server and as the buffer's size in bytes.
    if (ret == 0) CopySized(value, answer.Utf8(), blob_size);
    return ret;
  });
}

int32_t GetCyclesForTest(int32_t test_key, char* cycles) {
  // Emptied before the precondition is tested, so a failed call leaves an empty string and not the
  // buffer's old contents.
  if (cycles) cycles[0] = '\0';
  return Forward(Pre::kProbe, 1, [&](LegacyBackEnd& back_end) {
    LONG ret = 0;
    const std::string joined = Cycles(back_end, test_key, ret);
    if (ret == 0) CopyOut(cycles, joined);
    return ret;
  });
}

int32_t GetCyclesForTestEx(int32_t test_key, char* cycles, int32_t* size) {
  if (cycles && Value(size) > 0) cycles[0] = '\0';
  // The size has to be saved before it is zeroed, or the copy would have no room. Zeroing it early
  // means that each failing path reports 0.
  const int32_t room = Value(size);
  SetOut(size, 0);
  return Forward(Pre::kProbe, 1, [&](LegacyBackEnd& back_end) {
    LONG ret = 0;
    const std::string joined = Cycles(back_end, test_key, ret);
    if (ret == 0) {
      // With "A,B" and room for 3 bytes the buffer gets "A," and the NUL, and the size becomes 4,
      // enough for a second attempt.
      CopySized(cycles, joined, room);
      SetOut(size, static_cast<int32_t>(joined.size()) + 1);
    }
    return ret;
  });
}

int32_t DeleteDuplicateRuns(int32_t test_key, const char* cycle_name, const char* run_name) {
  return Forward(Pre::kProbe, 1, [&](LegacyBackEnd& back_end) {
    const QueryAnswer answer =
        InternalQuery(back_end,
                      " SELECT RN_RUN_ID FROM RUN WHERE RN_TEST_ID = " + std::to_string(test_key) +
                          " AND RN_CYCLE = " + SqlQuoted(In(cycle_name)) +
                          " AND RN_RUN_NAME = " + SqlQuoted(In(run_name)),
                      500, 15000);
    if (answer.ret != 0) return answer.ret;
    // The keys are all read before the first deletion. The server's ret for a single run is
    // ignored, but a failed HRESULT raises and ends the loop, with the earlier runs already
    // deleted.
    for (const auto& row : ReadRows(answer.data, 1)) {
      LONG ignored = 0;
      Check(back_end.Link()->DeleteRun(test_key, ToInt(row[0], -1), &ignored));
    }
    return answer.ret;
  });
}

int32_t ValidateRun(int32_t run_key, int32_t test_key, int32_t, const char* path) {
  // The return type is spelled out because the body returns both plain int values and a LONG,
  // which can't be deduced together.
  return Forward(Pre::kProbe, 1, [&](LegacyBackEnd& back_end) -> int32_t {
    // The checkout test is made only through a 5.5 interface already held; none is obtained for
    // it.
    if (back_end.Link55()) {
      try {
        OutText info;
        LONG ret = 0;
        Check(back_end.Link55()->GetCheckOutInfo(test_key, &info, &ret));
        if (ret == 0) {
          qv::shared::TQvFileRec reader(true);
          reader.OpenString(info.Utf8());
          // A checked-out test is not validated.
          if (reader.ReadRecord() && !reader.GetAttr("checkout_folder").empty()) return 0;
        }
      } catch (const std::exception&) {
        // Not known to be checked out: validated.
      }
    }
    const QueryAnswer stored = InternalQuery(
        back_end, " SELECT RN_TEST_ID,RN_CYCLE,RN_PATH FROM RUN WHERE RN_RUN_ID = " + std::to_string(run_key), 1, 1000);
    const auto rows = stored.ret == 0 ? ReadRows(stored.data, 3) : std::vector<std::vector<std::string>>();
    // A failed query, a missing row and a test ID that isn't a number all become -1 and so end as
    // "Run not found." with -2.
    const int32_t found_test = rows.empty() ? -1 : ToInt(rows[0][0], -1);
    if (found_test <= 0) {
      back_end.SetLastError(qv::shared::Translate("Run not found."));
      return -2;
    }
    // Column 3 of the query, RN_PATH, is at index 2. Paths that differ only in case count as equal
    // and cause no update.
    if (qv::text::EqualsNoCase(rows[0][2], In(path))) return 0;
    return InternalQuery(back_end,
                         " UPDATE RUN SET RN_PATH = " + SqlQuoted(In(path)) +
                             " WHERE RN_RUN_ID = " + std::to_string(run_key),
                         1, 4, false)
        .ret;
  });
}

int32_t GetLastRun(int32_t test_key, char* buffer, int32_t* size) {
  // The fallback takes the highest run ID as the last run: of 3, 8 and 5 it returns run 8.
  return RunHistory([&](IRemApiLink6_0* link, BSTR* runs, LONG* ret) { return link->GetLastRun(test_key, runs, ret); },
                    " SELECT RN_RUN_ID,RN_RUN_NAME FROM RUN WHERE RN_RUN_ID IN ( SELECT MAX(RN_RUN_ID) FROM RUN "
                    "WHERE RN_TEST_ID = " +
                        std::to_string(test_key) + " )",
                    buffer, size);
}

int32_t BuildRunList(int32_t test_key, const char* cycle_name, const char* run_name, char* buffer, int32_t* size) {
  return RunHistory(
      [&](IRemApiLink6_0* link, BSTR* runs, LONG* ret) {
        return link->BuildRunList(test_key, Wide(In(cycle_name)), Wide(In(run_name)), runs, ret);
      },
      " SELECT RN_RUN_ID FROM RUN WHERE RN_TEST_ID = " + std::to_string(test_key) +
          " AND RN_CYCLE = " + SqlQuoted(In(cycle_name)) + " AND RN_RUN_NAME = " + SqlQuoted(In(run_name)),
      buffer, size);
}

int32_t GetListOfRuns(int32_t test_key, const char* cycle_name, char* buffer, int32_t* size) {
  const std::string test = std::to_string(test_key);
  // Without a cycle name the runs of every cycle are listed, so RN_CYCLE is added as a third
  // column to tell them apart.
  const std::string sql =
      In(cycle_name).empty()
          ? "SELECT RN_RUN_ID,RN_RUN_NAME,RN_CYCLE FROM RUN WHERE RN_TEST_ID = " + test
          : "SELECT RN_RUN_ID,RN_RUN_NAME FROM RUN WHERE RN_TEST_ID = " + test + " AND RN_CYCLE = " +
                SqlQuoted(In(cycle_name));
  return RunHistory(
      [&](IRemApiLink6_0* link, BSTR* runs, LONG* ret) {
        return link->GetListOfRuns(test_key, Wide(In(cycle_name)), runs, ret);
      },
      sql, buffer, size);
}

}  // namespace qv::flatapi::legacy_calls
