#pragma once
// The requests and answers of the Excel reports over business views. The
// project id "CURRENT_PROJECT_ID" stands for the connected project: the
// execution, validation and metadata requests name another project
// (PROJECT_UID) only when the id is not exactly that text; the task and
// file requests of another project always name it.
#include <optional>
#include <string_view>

#include "client/core/text/cbstr.h"
#include "platform/automation/types.h"

inline constexpr std::u16string_view kCurrentProjectId = u"CURRENT_PROJECT_ID";

// DQL, MAX_ROWS_COUNT[, PROJECT_UID].
CBstr DqlRequest(const CBstr& dql, LONG maxRows, const CBstr& projectId);
// CONFIGURATION, WORKSHEET_ID, MAX_ROWS_COUNT[, PROJECT_UID].
CBstr ConfigurationRequest(const CBstr& configuration, const CBstr& worksheet, LONG maxRows, const CBstr& projectId);
// CONFIGURATION, WORKSHEET_ID.
CBstr TranslationRequest(const CBstr& configuration, const CBstr& worksheet);
// DQL[, PROJECT_UID]: validation and metadata of a query.
CBstr DqlQuestionRequest(const CBstr& dql, const CBstr& projectId);
// CONFIGURATION, WORKSHEET_ID[, PROJECT_UID].
CBstr ConfigurationMetadataRequest(const CBstr& configuration, const CBstr& worksheet, const CBstr& projectId);
// TASK_ID, and PROJECT_UID when a project is named (another project's task).
CBstr TaskRequest(LONG taskId, const std::optional<CBstr>& projectId);
// FILE_NAME, and PROJECT_UID when a project is named.
CBstr FileRequest(const CBstr& fileName, const std::optional<CBstr>& projectId);

// What an answer record carries; fields the answer lacks are empty.
struct BusinessViewsAnswer {
  CBstr Metadata;          // RESULT_SET_METADATA
  bool HasError = false;   // HAS_ERROR "Y", letter case ignored
  LONG TaskId = 0;         // TASK_ID as a decimal number, 0 when empty
  CBstr Dql;               // DQL
  bool Translated = false; // TRANSLATION_SUCCEED begins with "Y" or "y"
  CBstr Validation;        // VALIDATION_RESULT
  CBstr TaskDetails;       // REPORT_EXECUTION_TASK_DETAILS
  LONG PreviewRows = 0;    // MAX_ALLOWED_AUTO_PREVIEW_ROWS, 0 when missing
};

// Reads the first record of an answer; false when it holds none.
bool ReadBusinessViewsAnswer(const CBstr& text, BusinessViewsAnswer& answer);
