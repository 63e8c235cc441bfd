#pragma once
// The statistics of one server-link object: an entry per server function
// (names compared without regard to case, kept in name order) and one
// entry without a name.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/case.h"
#include "transport/stats/function_statistics.h"
#include "platform/locks/ranked.h"

namespace qv::transport {

class TVuvazadStatistics {
 public:
  TVuvazadStatistics();

  // The entry of the function, made on first use; "" gives the unnamed
  // entry. Entries live as long as anyone holds them.
  std::shared_ptr<TFunctionStatistics> GetOrCreate(std::u16string_view functionName);
  int Count() const;
  // An index outside the list gives the unnamed entry.
  std::shared_ptr<TFunctionStatistics> Item(int index) const;
  void Clear();

  // The lines of the statistics dump, for each named entry in name order.
  std::vector<std::u16string> DumpLines() const;
  // Writes the dump to the transport's debug log.
  void LogStatistics() const;

 private:
  mutable qv::locks::Mutex mutex_{qv::locks::Rank::kLeaf, "link statistics"};
  std::map<std::u16string, std::shared_ptr<TFunctionStatistics>, qv::text::NoCaseLess> entries_;
  std::shared_ptr<TFunctionStatistics> unnamed_;
};

}  // namespace qv::transport
