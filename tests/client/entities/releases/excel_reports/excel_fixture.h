#pragma once
// The connection's report managers over the fake server interface, with a
// project open: the creators installed for the test's length, the
// managers made as the connection makes them.
#include <string>
#include <utility>
#include <vector>

#include "client/core/connection/services/connection_services_objects.h"
#include "client/entities/releases/excel_reports/install.h"
#include "client/idl/excel_reports.h"
#include "tests/client/framework/command/command_fixture.h"

namespace qv::testing {

// A request record's entries in order, as name and value pairs.
inline std::vector<std::pair<std::u16string, std::u16string>> Entries(const std::u16string& text) {
  CFrec record{CBstr(text)};
  std::vector<std::pair<std::u16string, std::u16string>> entries;
  if (record.ReadRecord() != 1) return entries;
  for (int i = 0; i < record.GetCount(); ++i) entries.emplace_back(record.GetNameAt(i).Str(), record.GetValueAt(i).Str());
  return entries;
}

class ExcelFixture : public CommandFixture {
 protected:
  ExcelFixture() {
    InstallExcelReportManagers();
    // A run's own copy of the link is this fake again, so that the tests
    // see every call of a run wherever it goes.
    QV_FAKE_SERVER_ON(fake, Clone, [this](IQvServerApi** copy) {
      fake.AddRef();
      *copy = &fake;
      return S_OK;
    });
  }
  ~ExcelFixture() override { RemoveExcelReportManagers(); }

  template <class Face>
  CComPtr<Face> Manager(std::u16string_view objectClass) {
    CComPtr<IDispatch> made;
    EXPECT_EQ(CreateConnectionObject(objectClass, CConnectionObjectArgs{link, nullptr, {}}, &made), S_OK);
    CComPtr<Face> face;
    if (made) made->QueryInterface(IidOf<Face>(), reinterpret_cast<void**>(&face));
    return face;
  }
};

}  // namespace qv::testing
