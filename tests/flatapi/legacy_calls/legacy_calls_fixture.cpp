/*
 * Runs tables of legacy calls against the process-wide back end. Each row scripts the server's
 * answers, runs one call, and has its result and the server calls it caused compared. The
 * in-process doubles share one script, so a row can be set up after the server was made. The
 * record builders supply texts in the file-record format for such rows.
 */
#include "tests/flatapi/legacy_calls/legacy_calls_fixture.h"

#include "platform/com/activation.h"
#include "shared/frec/file_rec.h"

namespace qv::flatapi::testing {

LegacyCallsTest::LegacyCallsTest(bool in_process) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  // Otherwise no double is registered, and the class has to be provided elsewhere.
  if (!in_process) return;
  server_class_ = std::make_unique<qv::testing::RegisteredClass>(
      CLSID_RemApiLink, [this](IUnknown*, REFIID riid, void** ppv) {
        auto* made = new qv::testing::ScriptedLegacyServer(script_);
        made->AddRef();
        const HRESULT hr = made->QueryInterface(riid, ppv);
        made->Release();
        return hr;
      });
}

LegacyCallsTest::~LegacyCallsTest() {
  // The back end outlives the fixture, so it must let go of the server before the class
  // registration and COM go.
  LegacyBackEnd::Instance().ReleaseServer();
  LegacyBackEnd::Instance().Unload();
  server_class_.reset();
  CoUninitialize();
}

void LegacyCallsTest::StartServer() {
  ASSERT_EQ(LegacyBackEnd::Instance().InitInstance("", ""), 0) << LegacyBackEnd::Instance().LastError();
}

std::string Records(std::initializer_list<std::initializer_list<std::string>> rows) {
  qv::shared::TQvFileRec writer(true);
  writer.OpenString("");
  for (const auto& row : rows) {
    writer.ClearAttrs();
    // Columns are named by position from "1", starting again in each row.
    int column = 0;
    for (const std::string& value : row) writer.AddAttr(std::to_string(++column), value);
    writer.WriteRecord();
  }
  return writer.GetString();
}

std::string NamedRecord(std::initializer_list<std::pair<std::string, std::string>> attributes) {
  qv::shared::TQvFileRec writer(true);
  writer.OpenString("");
  writer.ClearAttrs();
  for (const auto& [name, value] : attributes) writer.AddAttr(name, value);
  writer.WriteRecord();
  return writer.GetString();
}

void LegacyCallsTest::Script(const Row& row) {
  // Cleared after StartServer too, so the calls made while initialising do not count towards the
  // first row.
  script_->answers.clear();
  script_->calls.clear();
  for (const auto& [member, answer] : row.answers) script_->Answer(member, answer);
}

void LegacyCallsTest::RunRows(const std::vector<Row>& rows) {
  StartServer();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Script(row);
    EXPECT_EQ(row.run(), row.expected);
    EXPECT_EQ(Calls(), row.calls);
  }
}

}  // namespace qv::flatapi::testing
