#pragma once
// The member names (METHOD) of the trace records a call leaves, in order.
#include <string>
#include <vector>

#include "client/core/errors/log_queue.h"
#include "client/core/records/frec.h"
#include "client/core/text/cbstr.h"

namespace qv::testing {

template <class Call>
std::vector<std::u16string> TracedMethods(Call call) {
  CLogMQ queue(CLogMQ::kEverything);
  g_pLogMQ.store(&queue);
  call();
  g_pLogMQ.store(nullptr);
  std::vector<std::u16string> methods;
  std::u16string text;
  while (queue.TakeBatch(text, 1) == 1) {
    CFrec record{CBstr(text)};
    record.ReadRecord();
    methods.push_back(record.Get(u"METHOD").Str());
    text.clear();
  }
  return methods;
}

}  // namespace qv::testing
