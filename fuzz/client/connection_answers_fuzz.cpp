// Reads arbitrary UTF-8 text as two answers of the server that the
// connection takes apart: the extension list of a project and the answer
// of a run purge. Neither may fail on any text; an extension list written
// back in the server's form reads again the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "client/core/connection/services/connection_services_extensions.h"
#include "client/core/connection/services/connection_services_purge_record.h"
#include "client/core/records/frec.h"
#include "platform/text/utf.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// Every member that Same compares has to be written here, or a record with that member set would
// not come back equal. Each extension becomes one record, closed by its own EndRecord.
CBstr Write(const std::vector<CExtensionRecord>& records) {
  CFrec out;
  for (const CExtensionRecord& r : records) {
    out.Add(u"EXTENSION_NAME", r.name);
    out.Add(u"EXTENSION_DISPLAY_NAME", r.displayName);
    out.Add(u"EXTENSION_VERSION", r.version);
    out.Add(u"EXTENSION_FULL_VERSION", r.fullVersion);
    out.Add(u"EXTENSION_UI_DATA_PROVIDER_ID", r.uiDataProviderId);
    out.Add(u"EXTENSION_ZEPH_DATA_PROVIDER_ID", r.objectModelDataProviderId);
    out.Add(u"EXTENSION_ZEPH_NET_DATA_PROVIDER_NAME", r.objectModelNetDataProviderName);
    out.Add(u"EXTENSION_UI_NET_DATA_PROVIDER_NAME", r.uiNetDataProviderName);
    out.Add(u"EXTENSION_REPOSITORY_ROOT", r.repositoryRoot);
    // The ids travel as a single comma-joined value, so 3 and 7 go out as "3,7".
    std::vector<CBstr> ids;
    for (LONG id : r.moduleIds) ids.emplace_back(id);
    out.Add(u"EXTENSION_MODULE_IDS", CBstr::JoinList(ids, u','));
    // Dependencies are records inside a value: each name gets its own inner record, and the
    // finished text is stored as one field of the outer record. The inner EXTENSION_NAME therefore
    // does not collide with the outer one.
    CFrec depends;
    for (const CBstr& name : r.dependsOn) {
      depends.Add(u"EXTENSION_NAME", name);
      depends.EndRecord();
    }
    out.Add(u"EXTENSION_DEPENDS_ON", depends.GetText());
    out.EndRecord();
  }
  return out.GetText();
}

bool Same(const CExtensionRecord& a, const CExtensionRecord& b) {
  return a.name == b.name && a.displayName == b.displayName && a.version == b.version &&
         a.fullVersion == b.fullVersion && a.uiDataProviderId == b.uiDataProviderId &&
         a.objectModelDataProviderId == b.objectModelDataProviderId &&
         a.objectModelNetDataProviderName == b.objectModelNetDataProviderName &&
         a.uiNetDataProviderName == b.uiNetDataProviderName && a.repositoryRoot == b.repositoryRoot &&
         a.moduleIds == b.moduleIds && a.dependsOn == b.dependsOn;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const CBstr text(qv::text::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data), size)));

  // The comparison starts from what the reader made of the text, not from the text itself.
  // Arbitrary input need not be reproduced; only the records taken from it must survive being
  // written and read again.
  const std::vector<CExtensionRecord> records = ReadExtensionRecords(text);
  const std::vector<CExtensionRecord> again = ReadExtensionRecords(Write(records));
  // The sizes must agree before the loop, which indexes both vectors by the first one's positions.
  Check(again.size() == records.size());
  for (std::size_t i = 0; i < records.size(); ++i) Check(Same(records[i], again[i]));

  // The result is not examined: the call only has to return normally on the same arbitrary text.
  ReadPurgeAnswer(text);
  return 0;
}
