#pragma once
// The connection's item events of an entity's field reads and puts, raised
// on the connection's event sinks. A sink refuses a read or a put by
// answering false to its "...ing" event; the first refusal ends the round.
#include "client/core/text/cbstr.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/variant.h"

class CQvConnection;

class CConnectionItemEvents {
 public:
  // The connection outlives this object.
  explicit CConnectionItemEvents(CQvConnection& connection) : connection_(connection) {}

  bool GettingItemValue(const CBstr& table, IDispatch* item, const CBstr& field);
  void GetItemValue(const CBstr& table, IDispatch* item, const CBstr& field, VARIANT* value);
  // A sink may change the value being put.
  bool SettingItemValue(const CBstr& table, IDispatch* item, const CBstr& field, VARIANT* value);
  void SetItemValue(const CBstr& table, IDispatch* item, const CBstr& field, const VARIANT& value);

 private:
  CQvConnection& connection_;
};
