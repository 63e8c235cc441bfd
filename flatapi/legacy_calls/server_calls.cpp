/*
 * Turns plain C calls about the connection, error texts, database lists and statistics into calls
 * on one shared LegacyBackEnd. Most go through Forward or Plain with a precondition, and a server
 * text or number reaches the caller's buffer only when RetValue is 0. The error getters and
 * GetConnectionInfo take the back end's lock themselves, because they read its held state, above
 * all the last error text, which other calls set or clear. GetDatabaseNameFromList reads by index
 * from a list, so CreateQvDatabasesList belongs before it.
 */
#include "flatapi/legacy_calls/server_calls.h"

#include <algorithm>
#include <string>

#include "flatapi/legacy_calls/forwarder.h"
#include "flatapi/state/default_run_name.h"
#include "shared/text/string_routines.h"

namespace qv::flatapi::legacy_calls {
namespace {

// Runs a server call that answers one text. The callable gets the back end, the place for the text
// and the place for RetValue, in that order, and returns the HRESULT. A non-zero RetValue is
// returned with the buffer left as it was.
template <typename Call>
int32_t TextOut(Pre pre, char* buffer, std::size_t chars, Call&& call) {
  return Forward(pre, 1, [&](LegacyBackEnd& back_end) {
    OutText answer;
    LONG ret = 0;
    Check(call(back_end, &answer, &ret));
    if (ret == 0) CopyOut(buffer, answer.Utf8(), chars);
    return ret;
  });
}

// The back end's text when it holds one; else the server's by `member`.
int32_t ErrorText(char* buffer, HRESULT (IRemApiLink::*member)(BSTR*, LONG*)) {
  // The lock is taken outside the try block, so it is still held in the handler, and reading and
  // clearing the held text form one step.
  LegacyBackEnd& back_end = LegacyBackEnd::Instance();
  const auto hold = back_end.Lock();
  try {
    // A held text is handed over and then dropped, so a second call in a row goes on to ask the
    // server. Clearing must follow the copy, which still needs the text.
    if (!qv::shared::IsBlank(back_end.LastError())) {
      CopyOut(buffer, back_end.LastError());
      back_end.ClearLastError();
      return 0;
    }
    if (!back_end.Link()) return -2;
    OutText answer;
    LONG ret = 0;
    Check((back_end.Link()->*member)(&answer, &ret));
    if (ret == 0) CopyOut(buffer, answer.Utf8());
    return ret;
  } catch (...) {
    // The failure is the text asked for.
    back_end.ClearLastError();
    // The held text is replaced by the new failure, copied out and cleared again. The result is
    // then 0, because the caller did get a text, and the next call does not see the same failure
    // twice.
    NoteRaised(back_end);
    CopyOut(buffer, back_end.LastError());
    back_end.ClearLastError();
  }
  return 0;
}

}  // namespace

int32_t Connect(const char* db_path, const char* repository, const char* user_name, const char* password) {
  return LegacyBackEnd::Instance().Connect(In(db_path), In(repository), In(user_name), In(password));
}

int32_t Disconnect() { return LegacyBackEnd::Instance().Disconnect(); }

int32_t CreateQvDatabasesList(int32_t* number_of_databases) {
  return Forward(Pre::kProbe, 1, [&](LegacyBackEnd& back_end) {
    LONG number = 0, ret = 0;
    Check(back_end.Link()->CreateQvDatabasesList(&number, &ret));
    if (ret == 0) SetOut(number_of_databases, number);
    return ret;
  });
}

int32_t GetDatabaseNameFromList(int32_t index, char* database_name) {
  return TextOut(Pre::kHeld, database_name, kTextChars, [&](LegacyBackEnd& b, BSTR* answer, LONG* ret) {
    return b.Link()->GetDatabaseNameFromList(index, answer, ret);
  });
}

int32_t CreateQvDatabasesListEx(int32_t* list_size, char* databases) {
  // A size the caller gives is its buffer's room (the export's size is in
  // and out): the list stays inside it, and never passes the usual 1022.
  const int32_t room = list_size ? *list_size : 0;
  // One byte is kept for the terminator: a room of 100 gives 99 characters, a room of 5000 gives
  // 1022. A null pointer, zero or a negative size falls back to 1022. The cast comes after the
  // test for a positive room, so a negative size cannot wrap to a huge one.
  const std::size_t chars = room > 0 ? std::min(static_cast<std::size_t>(room) - 1, kTextChars) : kTextChars;
  return Forward(Pre::kExtensionProbe, 1, [&](LegacyBackEnd& back_end) {
    OutText list;
    LONG size = 0, ret = 0;
    Check(back_end.Link55()->CreateQvDatabasesListEx(0, &size, &list, &ret));
    if (ret == 0) {
      // Overwrites the room the caller passed in with the server's size, which is why the room was
      // read before the call.
      SetOut(list_size, size);
      CopyOut(databases, list.Utf8(), chars);
    }
    return ret;
  });
}

int32_t GetLastErrorString(char* buffer) { return ErrorText(buffer, &IRemApiLink::GetLastErrorString); }

// Shares the held text with GetLastErrorString: whichever of the two is called first takes it, and
// only the server member they fall back to differs.
int32_t GetStackErrorString(char* buffer) { return ErrorText(buffer, &IRemApiLink::GetStackErrorString); }

int32_t GetSessionProperties(char* properties) {
  return TextOut(Pre::kProbe, properties, kTextChars, [&](LegacyBackEnd& b, BSTR* answer, LONG* ret) {
    return b.Link()->GetSessionProperties(answer, ret);
  });
}

int32_t GetConnectionInfo(char* initialised, char* connected, char* machine, char* project) {
  LegacyBackEnd& back_end = LegacyBackEnd::Instance();
  const auto hold = back_end.Lock();
  back_end.ClearLastError();
  try {
    if (!back_end.Initialised()) {
      // The other three buffers stay untouched here, so a caller reads them only after seeing "y".
      CopyOut(initialised, "n");
      return 0;
    }
    CopyOut(initialised, "y");
    CopyOut(machine, back_end.Machine());
    if (back_end.Connected()) {
      CopyOut(connected, "y");
      CopyOut(project, back_end.DbPath());
    } else {
      // The project buffer is not written when there is no connection.
      CopyOut(connected, "n");
    }
    return 0;
  } catch (const std::exception& failure) {
    // The text is kept for a later GetLastErrorString, which looks at the held text before asking
    // the server.
    back_end.SetLastError(failure.what());
  }
  return 1;
}

int32_t GetUniqueRunName(int32_t, int32_t, char* run_name) {
  return Forward(Pre::kNone, 1, [run_name](LegacyBackEnd&) {
    CopyOut(run_name, DefaultRunName());
    return 0;
  });
}

int32_t GetClientsOfDatabase(const char* database_name, char* clients) {
  return TextOut(Pre::kExtension, clients, kTextChars, [&](LegacyBackEnd& b, BSTR* answer, LONG* ret) {
    return b.Link55()->GetClientsOfDatabase(Wide(In(database_name)), answer, ret);
  });
}

int32_t GetConnectedDatabases(char* databases) {
  return TextOut(Pre::kExtension, databases, kTextChars, [&](LegacyBackEnd& b, BSTR* answer, LONG* ret) {
    return b.Link55()->GetConnectedDatabases(answer, ret);
  });
}

int32_t SetClientHostName(const char* host_name) {
  return Plain(Pre::kExtension,
               [&](LegacyBackEnd& b, LONG* ret) { return b.Link55()->SetClientHostName(Wide(In(host_name)), ret); });
}

int32_t GetActiveClients(char* clients) {
  return TextOut(Pre::kExtension, clients, kTextChars, [&](LegacyBackEnd& b, BSTR* answer, LONG* ret) {
    return b.Link55()->GetActiveClients(answer, ret);
  });
}

int32_t GetFunctionStatistics(const char* function_name, int32_t for_current_client, int32_t* min, int32_t* max,
                              int32_t* average) {
  return Forward(Pre::kExtension, 1, [&](LegacyBackEnd& back_end) {
    LONG lo = 0, hi = 0, mean = 0, ret = 0;
    Check(back_end.Link55()->GetFunctionStatistics(Wide(In(function_name)), for_current_client, &lo, &hi, &mean,
                                                   &ret));
    if (ret == 0) {
      SetOut(min, lo);
      SetOut(max, hi);
      SetOut(average, mean);
    }
    return ret;
  });
}

int32_t GetUserFunctionsStatistics(const char* user_name, const char* database_name, char* statistics) {
  return TextOut(Pre::kExtension, statistics, kTextChars, [&](LegacyBackEnd& b, BSTR* answer, LONG* ret) {
    return b.Link55()->GetUserFunctionsStatistics(Wide(In(user_name)), Wide(In(database_name)), answer, ret);
  });
}

int32_t Ping() {
  // The return type is spelled out because the lambda returns both an int literal and a LONG,
  // which would not deduce to one type.
  return Forward(Pre::kHeld, 1, [&](LegacyBackEnd& back_end) -> int32_t {
    // This precondition does not vouch for the 5.5 interface, so it is tested here before use.
    if (!back_end.Link55()) return 1;
    LONG ret = 0;
    Check(back_end.Link55()->Ping(&ret));
    return ret;
  });
}

int32_t GetCreationTimeString(char* creation_time) {
  return TextOut(Pre::kExtension, creation_time, kShortTextChars, [&](LegacyBackEnd& b, BSTR* answer, LONG* ret) {
    return b.Link55()->GetCreationTimeString(answer, ret);
  });
}

}  // namespace qv::flatapi::legacy_calls
