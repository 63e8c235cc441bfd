#pragma once
// The scheduler's record stream (CSchedulerStreamBuilder): the header, one
// "Test" record per instance, the "<Any Host>" group when a test is planned
// on any host, the "Cleanup" records, one "Test Type" record per test type
// met and the records of the host groups in use. Installed as the
// scheduler's builder when the module loads (InstallSchedulerStream).
//
// It keeps no state of its own between calls: what a run fills (the
// test-type and run-on-host tables) is the scheduler's, read and written
// under the scheduler's lock, which Run holds while it builds. Every
// server call is made on Run's thread through the link and the object
// model; the header's credentials are never the login password (see
// header_record.cpp) and are registered with the log masker for as long
// as the scheduler of the run lives.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/core/records/frec.h"
#include "client/entities/test_lab/scheduler/scheduler_stream.h"
#include "client/entities/test_lab/scheduler/ts_scheduler.h"
#include "client/entities/test_lab/scheduler_stream/stream_services.h"

namespace qv::test_lab {

class CSchedulerStreamBuilder final : public ISchedulerStreamBuilder {
 public:
  explicit CSchedulerStreamBuilder(StreamServices services = {});

  HRESULT AddHeaderRecord(CTSScheduler& scheduler, CFrec& stream) override;
  HRESULT AddTestRecords(CTSScheduler& scheduler, const VARIANT& testData, CFrec& stream) override;
  HRESULT AddTestTypeRecords(CTSScheduler& scheduler, CFrec& stream) override;
  HRESULT AddHostGroupRecords(CTSScheduler& scheduler, CFrec& stream) override;

  // The condition records of the test set's stored conditions, one after
  // the other in `conditions` (empty when there are none).
  static HRESULT BuildConditions(ITestSet* testSet, CFrec& conditions);
  // The "<Any Host>" group: every host of the project, or QvHostName when
  // it has none.
  static HRESULT AddAnyHostRecord(CTSScheduler& scheduler, CFrec& stream);
  // The type's data: "remote_agent_clsid" and, when it could be read,
  // "test_type_exec_configuration", as one record text.
  HRESULT ResolveTestType(CTSScheduler& scheduler, const std::u16string& type, IDispatch* typeSettings,
                          CBstr& data);

 private:
  // One run's collection of cleanup tests: decimal ids, first one wins.
  using CleanupSet = std::vector<std::u16string>;

  // Whether a configuration holds data, asked once per configuration and
  // test within one call.
  using ConfigAnswers = std::map<std::u16string, bool>;

  HRESULT AddTestItems(CTSScheduler& scheduler, CFrec& fields, CFrec& record, const CBstr& testRepository,
                       ConfigAnswers& answers);
  bool TestConfigHasData(CTSScheduler& scheduler, const CBstr& configId, const CBstr& testId, ConfigAnswers& answers);
  HRESULT AddCleanupRecords(CTSScheduler& scheduler, CleanupSet& cleanup, CFrec& stream);
  HRESULT WriteCleanupRecords(CTSScheduler& scheduler, IDispatch* list, CleanupSet& cleanup, const CBstr& testSetName,
                              const CBstr& folderPath, const CBstr& testRepository, CFrec& stream);
  HRESULT MakeRunResultDir(CTSScheduler& scheduler, CBstr& dir);
  HRESULT AddPlannedTime(CTSScheduler& scheduler, const CFrec& fields, CFrec& record);

  StreamServices services_;
};

// Installs a builder over the object model's services as the scheduler's.
void InstallSchedulerStream();

// One GetTSTestValue: the instances of `ids` (those of the test set when
// empty) with the columns the stream reads, every one at once.
HRESULT FetchTestInstances(const CRemApiLinkXPtr& link, const CBstr& ids, LONG testSetId, CBstr& answer);

// The project's test repository path; empty without an open project.
CBstr TestRepositoryOf(const CRemApiLinkXPtr& link);

// The ids of the test instances a list holds (items of other kinds left
// out), or of the one instance an object is, joined by ",".
HRESULT TestInstanceIds(IDispatch* listOrInstance, CBstr& ids);

// Adds the cleanup test of the restart action of the "test fails" event in
// one section of an execution-settings text, unless the set holds it.
void CollectCleanupTest(std::vector<std::u16string>& cleanup, std::u16string_view section,
                        const CBstr& settingsText);

}  // namespace qv::test_lab
