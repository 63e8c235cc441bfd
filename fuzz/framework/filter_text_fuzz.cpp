// Reads arbitrary text as a filter text: the first byte picks the filter's
// table (odd: test instances), the rest is UTF-16 text (little-endian
// units). Whatever is read, the filter writes a text that starts with its
// marker; once read back (a condition read in the server's form alone is
// checked as the user's form on that second read, which may requote it),
// the text reads back to itself, so no value read from outside can change
// the records around it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "client/framework/filters/base_filter.h"
#include "tests/client/framework/filters/filter_fields_fixture.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const CBstr table((data[0] & 1) ? u"TESTCYCL" : u"BUG");
  std::u16string units((size - 1) / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(data[1 + 2 * i] | (data[2 + 2 * i] << 8));
  }
  static const auto fields = std::make_shared<qv::testing::FakeFilterFields>();
  fields->converted.clear();

  CBaseFilter first;
  first.Bind(table, fields);
  if (FAILED(first.put_Text(CBstr(units)))) return 0;
  CBstr written;
  first.get_Text(written);
  const CBstr prefix = first.Prefix();
  Check(written.View().substr(0, prefix.View().size()) == prefix.View());
  Check(written.View().substr(prefix.View().size()).starts_with(u"[Filter]"));

  CBaseFilter second;
  second.Bind(table, fields);
  if (FAILED(second.put_Text(written))) return 0;
  CBstr settled;
  second.get_Text(settled);
  CBaseFilter third;
  third.Bind(table, fields);
  Check(SUCCEEDED(third.put_Text(settled)));
  CBstr again;
  third.get_Text(again);
  Check(again == settled);
  return 0;
}
