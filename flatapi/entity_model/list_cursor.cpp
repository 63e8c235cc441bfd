/*
 * Runs a host's SQL and keeps the resulting record set in ProcessState, where the move and read
 * calls pick it up again. OpenSqlList therefore has to come first.
 */
#include "flatapi/entity_model/list_cursor.h"

#include "flatapi/late_binding/late_call.h"
#include "flatapi/state/process_state.h"
#include "shared/text/exception.h"
#include "shared/text/translate.h"

namespace qv::flatapi {

// If the command raises, the list opened earlier stays current, because it is replaced only after
// Execute has answered.
long OpenSqlList(IDispatch* connection, std::string_view sql) {
  const Variant command = GetObjectProperty(connection, u"Command");
  PutProperty(command.AsObject(), u"CommandText", Variant::Text(sql));
  const Variant records = CallMethod(command.AsObject(), u"Execute");
  // The earlier list goes whatever this one answers next.
  ProcessState::Instance().SetCurrentList(records.IsObject() ? records.AsObject() : nullptr);
  const long count = GetProperty(records.AsObject(), u"RecordCount").AsInt();
  CallMethod(records.AsObject(), u"First");
  return count;
}

namespace {

// Answers a counted reference, so the record set outlives the call even if another list replaces
// it meanwhile.
CComPtr<IDispatch> OpenList() {
  CComPtr<IDispatch> list = ProcessState::Instance().CurrentList();
  if (!list) throw qv::shared::Exception(qv::shared::Translate("No list is open"));
  return list;
}

}  // namespace

void MoveCurrentList(long direction) {
  const char16_t* move = nullptr;
  switch (direction) {
    case 1: move = u"Next"; break;
    case 2: move = u"Prev"; break;
    case 3: move = u"First"; break;
    case 4: move = u"Last"; break;
    // Returns before OpenList, so an unknown direction raises nothing even with no list open.
    default: return;
  }
  const CComPtr<IDispatch> list = OpenList();
  CallMethod(list.get(), move);
}

Variant CurrentListValue(std::string_view column) {
  const CComPtr<IDispatch> list = OpenList();
  return GetProperty(list.get(), u"FieldValue", {Variant::Text(column)});
}

}  // namespace qv::flatapi
