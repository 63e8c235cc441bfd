/*
 * Builds the request texts for business-view reports and reads the answers back into one struct.
 * Each builder fills a CFrec with named fields and writes it out as text, and two helpers decide
 * whether PROJECT_UID goes in. ReadBusinessViewsAnswer does the reverse with one set of fields for
 * all operations, so a caller looks only at those its operation returns.
 */
#include "client/entities/releases/excel_reports/business_views_requests.h"

#include "client/core/records/frec.h"

namespace {

// The comparison is exact: "current_project_id" in lower case, or an empty id, counts as another
// project.
void AddProject(CFrec& request, const CBstr& projectId) {
  if (projectId.View() != kCurrentProjectId) request.Add(u"PROJECT_UID", projectId);
}

// Presence decides, not the value: std::nullopt leaves the field out.
void AddNamedProject(CFrec& request, const std::optional<CBstr>& projectId) {
  if (projectId) request.Add(u"PROJECT_UID", *projectId);
}

}  // namespace

CBstr DqlRequest(const CBstr& dql, LONG maxRows, const CBstr& projectId) {
  CFrec request;
  request.Add(u"DQL", dql);
  request.AddLong(u"MAX_ROWS_COUNT", maxRows);
  AddProject(request, projectId);
  return request.WriteText();
}

CBstr ConfigurationRequest(const CBstr& configuration, const CBstr& worksheet, LONG maxRows, const CBstr& projectId) {
  CFrec request;
  request.Add(u"CONFIGURATION", configuration);
  request.Add(u"WORKSHEET_ID", worksheet);
  request.AddLong(u"MAX_ROWS_COUNT", maxRows);
  AddProject(request, projectId);
  return request.WriteText();
}

CBstr TranslationRequest(const CBstr& configuration, const CBstr& worksheet) {
  CFrec request;
  request.Add(u"CONFIGURATION", configuration);
  request.Add(u"WORKSHEET_ID", worksheet);
  return request.WriteText();
}

CBstr DqlQuestionRequest(const CBstr& dql, const CBstr& projectId) {
  CFrec request;
  request.Add(u"DQL", dql);
  AddProject(request, projectId);
  return request.WriteText();
}

CBstr ConfigurationMetadataRequest(const CBstr& configuration, const CBstr& worksheet, const CBstr& projectId) {
  CFrec request;
  request.Add(u"CONFIGURATION", configuration);
  request.Add(u"WORKSHEET_ID", worksheet);
  AddProject(request, projectId);
  return request.WriteText();
}

CBstr TaskRequest(LONG taskId, const std::optional<CBstr>& projectId) {
  CFrec request;
  request.AddLong(u"TASK_ID", taskId);
  AddNamedProject(request, projectId);
  return request.WriteText();
}

CBstr FileRequest(const CBstr& fileName, const std::optional<CBstr>& projectId) {
  CFrec request;
  request.Add(u"FILE_NAME", fileName);
  AddNamedProject(request, projectId);
  return request.WriteText();
}

// On false the answer stays as it was, so a freshly declared one keeps its defaults, HasError
// false included.
bool ReadBusinessViewsAnswer(const CBstr& text, BusinessViewsAnswer& answer) {
  CFrec record(text);
  if (record.ReadRecord() != 1) return false;
  answer.Metadata = record.Get(u"RESULT_SET_METADATA");
  // The whole value must match: "y" is an error and "Yes" is not, whereas "Yes" counts as true for
  // TRANSLATION_SUCCEED below.
  answer.HasError = record.Get(u"HAS_ERROR").EqualsNoCase(CBstr(u"Y"));
  answer.TaskId = record.GetLong(u"TASK_ID");
  answer.Dql = record.Get(u"DQL");
  answer.Translated = record.GetBool(u"TRANSLATION_SUCCEED") != VARIANT_FALSE;
  answer.Validation = record.Get(u"VALIDATION_RESULT");
  answer.TaskDetails = record.Get(u"REPORT_EXECUTION_TASK_DETAILS");
  answer.PreviewRows = record.GetLong(u"MAX_ALLOWED_AUTO_PREVIEW_ROWS");
  return true;
}
