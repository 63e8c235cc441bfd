#pragma once
// The steps of the sample session, one per area of the client, in the
// order the runner (session_demo.cpp) takes them; samples/README.md lists
// what each shows and prints. A step answers false when one of its calls
// failed: the session stops there.
#include <string>

#include "client/idl/connection.h"

namespace sample {

// The bound connection and the program's arguments.
struct SessionArgs {
  IQvConnection* connection = nullptr;
  std::string user;
  std::string password;
  std::string domain;
  std::string project;
};

bool SessionAndCustomization(const SessionArgs& session);
bool TestPlan(const SessionArgs& session);
bool TestLabAndRuns(const SessionArgs& session);
bool Requirements(const SessionArgs& session);
bool DefectsAndAttachments(const SessionArgs& session);
bool LibrariesAndVersions(const SessionArgs& session);
bool ReleasesAndPlanning(const SessionArgs& session);
bool BusinessComponents(const SessionArgs& session);
bool AnalysisAndReports(const SessionArgs& session);
bool CloseSession(const SessionArgs& session);

}  // namespace sample
