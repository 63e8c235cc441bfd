#pragma once
// Our call and its baseline timed alternately, call by call, so that what
// the shared machine does meanwhile falls on both sides alike. Which side
// goes first alternates too. Times are wall-clock seconds: the transport's
// work runs on several threads, so one thread's CPU time would miss part
// of it.
#include <algorithm>
#include <chrono>
#include <vector>

namespace qv::bench {

class SideBySide {
 public:
  template <class Ours, class Baseline>
  void Run(Ours&& ours, Baseline&& baseline) {
    if (ours_.size() % 2 == 0) {
      ours_.push_back(Time(ours));
      baseline_.push_back(Time(baseline));
    } else {
      baseline_.push_back(Time(baseline));
      ours_.push_back(Time(ours));
    }
  }

  std::size_t Count() const { return ours_.size(); }
  double OursTotal() const { return Sum(ours_); }
  double BaselineTotal() const { return Sum(baseline_); }
  double OursMedian() const { return Median(ours_); }
  double BaselineMedian() const { return Median(baseline_); }
  // Total over total: what a caller making these calls waits.
  double Ratio() const { return OursTotal() / BaselineTotal(); }
  // Median over median: the typical call, without the outliers of a loaded
  // machine.
  double MedianRatio() const { return OursMedian() / BaselineMedian(); }

 private:
  template <class F>
  static double Time(F& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  static double Sum(const std::vector<double>& v) {
    double total = 0;
    for (double x : v) total += x;
    return total;
  }
  static double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    return v[v.size() / 2];
  }

  std::vector<double> ours_;
  std::vector<double> baseline_;
};

}  // namespace qv::bench
