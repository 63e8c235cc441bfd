// 1,000 application areas in 100 resource folders four levels deep,
// converted from one resource answer into component records whose names
// carry each folder's path ("Resources:Application Areas:Group 3:Part 2:
// Area 17"). `ConvertAnswer` converts the whole answer at once: each
// folder's path is read once and kept by folder id, so a record's name
// costs a lookup of its parent. The baseline `ConvertRecordByRecord`
// converts the same records one answer each, so every record walks its
// folder's ancestors again. The counters give the folder reads each way.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/support/thread_clock.h"
#include "client/core/records/frec.h"
#include "client/entities/business_components/application_areas/area_state.h"
#include "client/entities/business_components/application_areas/area_translation.h"
#include "tests/client/framework/fields/fields_fixture.h"
#include "tests/client/support/fake_server_api.h"

namespace {

using qv::bench::ThreadSeconds;

constexpr LONG kGroups = 20;
constexpr LONG kPartsPerGroup = 5;
constexpr LONG kAreasPerPart = 10;
constexpr LONG kAreas = kGroups * kPartsPerGroup * kAreasPerPart;
constexpr LONG kAreasFolder = 2;
constexpr LONG kSystemFolder = 3;

LONG GroupFolder(LONG group) { return 100 + group; }
LONG PartFolder(LONG group, LONG part) { return 1000 + group * kPartsPerGroup + part; }

// The folder record the server answers for a folder id.
CBstr FolderAnswer(LONG id) {
  CBstr name;
  LONG parent = 0;
  if (id == 1) {
    name = CBstr(u"Resources");
  } else if (id == kAreasFolder) {
    name = CBstr(u"Application Areas");
    parent = 1;
  } else if (id == kSystemFolder) {
    name = CBstr(u"System Application Areas");
    parent = kAreasFolder;
  } else if (id < 1000) {
    name = CBstr(u"Group ") + CBstr(id - 100);
    parent = kAreasFolder;
  } else {
    name = CBstr(u"Part ") + CBstr((id - 1000) % kPartsPerGroup);
    parent = GroupFolder((id - 1000) / kPartsPerGroup);
  }
  CFrec fields;
  fields.Add(u"RFO_NAME", name);
  fields.AddLong(u"RFO_PARENT_ID", parent);
  CFrec out;
  out.AddLong(u"ID", id);
  out.Add(u"FIELDS", fields.WriteText());
  return out.WriteText();
}

// One resource record of an application area, as the resources' list
// answers it.
CBstr AreaRecord(LONG id) {
  const LONG part = (id - 1) / kAreasPerPart;
  CFrec fields;
  fields.AddLong(u"RSC_ID", id);
  fields.Add(u"RSC_NAME", CBstr(u"Area ") + CBstr(id));
  fields.AddLong(u"RSC_PARENT_ID", PartFolder(part / kPartsPerGroup, part % kPartsPerGroup));
  fields.Add(u"RSC_DESCRIPTION", u"");
  fields.Add(u"RSC_CREATED_BY", u"ann");
  fields.Add(u"RSC_VER_STAMP", u"1");
  CFrec out;
  out.AddLong(u"ID", id);
  out.Add(u"FIELDS", fields.WriteText());
  return out.WriteText();
}

struct Bench {
  qv::testing::FieldsSession session;
  qv::testing::FakeServerApi fake;
  CBstr answer;
  long folderReads = 0;

  bool Open() {
    for (LONG id = 1; id <= kAreas; ++id) answer += AreaRecord(id);
    QV_FAKE_SERVER_ON(fake, GenericFRecCall, [this](BSTR function, BSTR request, BSTR* out) {
      CFrec asked{CBstr(request)};
      asked.ReadRecord();
      if (CBstr(function) != u"GetSimpleKeyEntity" || asked.Get(u"TABLE_NAME") != u"RESOURCE_FOLDERS") return E_FAIL;
      ++folderReads;
      *out = FolderAnswer(qv::areas::LeadingNumber(asked.Get(u"IDS").View())).AllocSysString();
      return S_OK;
    });
    session.link.SetServer(&fake);
    // The project's offset and folders are known, as after the first list.
    using qv::areas::ProjectValue;
    return qv::areas::WriteProjectValue(session.link, ProjectValue::kIdOffset, 2000000) == S_OK &&
           qv::areas::WriteProjectValue(session.link, ProjectValue::kAreasFolder, kAreasFolder) == S_OK &&
           qv::areas::WriteProjectValue(session.link, ProjectValue::kSystemFolder, kSystemFolder) == S_OK;
  }
  bool Whole(CBstr& converted) { return qv::areas::ConvertResourceAnswer(session.link, answer, converted) == S_OK; }
  bool RecordByRecord(CBstr& converted) {
    converted = CBstr();
    for (LONG id = 1; id <= kAreas; ++id) {
      CBstr one;
      if (qv::areas::ConvertResourceAnswer(session.link, AreaRecord(id), one) != S_OK) return false;
      converted += one;
    }
    return true;
  }
};

template <class Convert>
void Run(benchmark::State& state, Convert convert) {
  Bench bench;
  CBstr expected;
  CBstr converted;
  if (!bench.Open() || !bench.Whole(expected) || !convert(bench, converted) || converted != expected ||
      expected.Find(u"Resources:Application Areas:Group 19:Part 4:Area 1000") < 0) {
    state.SkipWithError("the answer was not converted");
    return;
  }
  double seconds = 0;
  long reads = 0;
  for (auto _ : state) {
    bench.folderReads = 0;
    const double start = ThreadSeconds();
    if (!convert(bench, converted)) {
      state.SkipWithError("the answer was not converted");
      break;
    }
    const double run = ThreadSeconds() - start;
    seconds += run;
    reads = bench.folderReads;
    state.SetIterationTime(run);
  }
  state.counters["folder_reads"] = static_cast<double>(reads);
  state.counters["us_per_area"] = seconds / static_cast<double>(state.iterations()) / kAreas * 1e6;
}

void ConvertAnswer(benchmark::State& state) {
  Run(state, [](Bench& bench, CBstr& converted) { return bench.Whole(converted); });
}

// The baseline: every record's folder path walked on its own.
void ConvertRecordByRecord(benchmark::State& state) {
  Run(state, [](Bench& bench, CBstr& converted) { return bench.RecordByRecord(converted); });
}

BENCHMARK(ConvertAnswer)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(ConvertRecordByRecord)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
