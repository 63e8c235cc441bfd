#pragma once
// What the entity requests share: their first record, the server's errors
// for what the store refuses, the values of a nested record, and numbers
// as the requests carry them (ids read from a record's text, decimal
// digits only or the request is refused, and written back).
#include <exception>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "client/core/records/frec.h"
#include "client/core/text/cbstr.h"
#include "tests/gateway/entity_requests/entity_requests.h"
#include "tests/gateway/lib/gateway.h"
#include "tests/gateway/project_store/project_store.h"

namespace qv::gateway {

// The server sends a requirement's calculated columns with every row it
// sends, whatever FIELDS names (the client never asks for them as
// columns): the cover count, the link and trace flags.
inline void AddCalculatedRequirementColumns(const ProjectStore& store, const std::u16string& table,
                                            std::u16string& fields) {
  if (table != u"REQ" || fields.empty()) return;
  for (const char16_t* column :
       {u"COVER_COUNT", u"RQ_HAS_LINKAGE", u"HAS_LINKAGE", u"HAS_TRACED_FROM", u"HAS_TRACED_TO"}) {
    const std::u16string name(column);
    if (!store.HasColumn(table, name)) continue;
    if ((u"," + fields + u",").find(u"," + name + u",") != std::u16string::npos) continue;
    fields += u"," + name;
  }
}

inline std::u16string Decimal(long long value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

inline long long IdOf(const CBstr& text) {
  const std::u16string& digits = text.Str();
  if (digits.empty() || digits.size() > 18) throw BadRequest("not an id");
  long long id = 0;
  for (const char16_t c : digits) {
    if (c < u'0' || c > u'9') throw BadRequest("not an id");
    id = id * 10 + (c - u'0');
  }
  return id;
}

// An owner's id, which may name a special negative owner (-2).
inline long long OwnerIdOf(const CBstr& text) {
  if (!text.IsEmpty() && text.View()[0] == u'-') return -IdOf(CBstr(text.View().substr(1)));
  return IdOf(text);
}

// The first record of the request's text.
inline CFrec RequestRecord(const GatewayRequest& request) {
  if (!request.call) throw BadRequest("no call");
  CFrec record{CBstr(request.call->TextInput(0))};
  if (record.ReadRecord() != 1) throw BadRequest("no request record");
  return record;
}

// Every record of the request, in order: at least one.
inline std::vector<CFrec> RequestRecords(const GatewayRequest& request) {
  if (!request.call) throw BadRequest("no call");
  CFrec asked{CBstr(request.call->TextInput(0))};
  std::vector<CFrec> records;
  while (asked.ReadRecord() == 1) records.push_back(asked);
  if (records.empty()) throw BadRequest("no request record");
  return records;
}

inline std::vector<std::u16string> Split(const std::u16string& text) {
  std::vector<std::u16string> parts;
  std::u16string part;
  for (const char16_t c : text + u",") {
    if (c != u',') {
      part += c;
    } else if (!part.empty()) {
      parts.push_back(std::move(part));
      part.clear();
    }
  }
  return parts;
}

// Whether a simple-key request's IDS names a row by its name: neither a
// filter nor a list of numbers (simple_key_requests.cpp).
bool IsName(const std::u16string& ids);

// Runs a handler body, turning what the store refuses into server errors.
template <class Fn>
Reply Serve(std::mutex& lock, Fn body) {
  try {
    const std::lock_guard guard(lock);
    return body();
  } catch (const NotFound&) {
    return Answer::Error(kNoSuchObjectError, u"The object does not exist.");
  } catch (const std::exception&) {
    return Answer::Error(kBadRequestError, u"The request cannot be served.");
  }
}

using Values = std::vector<std::pair<std::u16string, std::u16string>>;

// The name:value pairs of a nested record text; every name must be a
// column of the table.
inline Values ValuesOf(ProjectStore& store, const std::u16string& table, const CBstr& text) {
  Values values;
  if (text.IsEmpty()) return values;
  CFrec record(text);
  record.ReadRecord();
  for (int i = 0; i < record.GetCount(); ++i) {
    const std::u16string name = record.GetNameAt(i).Str();
    if (!store.HasColumn(table, name)) throw BadRequest("no such column");
    values.emplace_back(name, record.GetValueAt(i).Str());
  }
  return values;
}

// A column's value among the values, empty when it is not there.
inline std::u16string ValueIn(const Values& values, const std::u16string& column) {
  for (const auto& [name, value] : values) {
    if (name == column) return value;
  }
  return {};
}

inline void Assign(Values& values, const std::u16string& name, const std::u16string& value) {
  for (auto& [column, held] : values) {
    if (column == name) {
      held = value;
      return;
    }
  }
  values.emplace_back(name, value);
}

}  // namespace qv::gateway
