#pragma once
// The trace records a call leaves, in order: as their texts, or by their
// member names (METHOD).
#include <string>
#include <utility>
#include <vector>

#include "client/core/errors/log_queue.h"
#include "client/core/records/frec.h"
#include "client/core/text/cbstr.h"

namespace qv::testing {

template <class Call>
std::vector<std::u16string> TracedRecords(Call call) {
  CLogMQ queue(CLogMQ::kEverything);
  g_pLogMQ.store(&queue);
  call();
  g_pLogMQ.store(nullptr);
  std::vector<std::u16string> records;
  std::u16string text;
  while (queue.TakeBatch(text, 1) == 1) {
    records.push_back(std::move(text));
    text.clear();
  }
  return records;
}

template <class Call>
std::vector<std::u16string> TracedMethods(Call call) {
  std::vector<std::u16string> methods;
  for (const std::u16string& text : TracedRecords(call)) {
    CFrec record{CBstr(text)};
    record.ReadRecord();
    methods.push_back(record.Get(u"METHOD").Str());
  }
  return methods;
}

}  // namespace qv::testing
