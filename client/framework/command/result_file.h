#pragma once
// The result file of a query: the server writes the answer of
// GetQueryResultByStream into a local file, one record of ERROR_MSG and
// ERROR_CODE, or FIELDS, DATA and EXEC_QUERY_STATUS.
//
// The file holds the project's data: it lives in a folder of its own that
// only this user can enter, and goes with its folder once read or failed.
#include <string>

#include "client/core/text/cbstr.h"
#include "platform/automation/hresult.h"
#include "platform/automation/types.h"
#include "platform/files/private_folder.h"

// The request that asks for a statement's answer: QUERY, then LIMIT.
CBstr StatementRequest(const CBstr& statement, LONG limit);

class PrivateResultFile {
 public:
  PrivateResultFile() = default;
  PrivateResultFile(const PrivateResultFile&) = delete;
  PrivateResultFile& operator=(const PrivateResultFile&) = delete;
  // Removes the folder with whatever the transfer left in it.
  ~PrivateResultFile();

  // Makes the folder (owner-only) under the temporary folder and an empty
  // file in it; the system error as an HRESULT when it cannot.
  HRESULT Create();
  const CBstr& Path() const { return path_; }

 private:
  qv::sys::PrivateFolder folder_;
  CBstr path_;
};

struct ResultFileAnswer {
  CBstr Fields;
  CBstr Data;
  LONG TruncationStatus = -1;
};

// A failure read from the file: a product code and its text.
struct ResultFileFailure {
  LONG Code = 0;
  CBstr Text;
};

// The record of a result file's text; false with the failure filled in
// when it holds no record or carries the server's error.
bool ParseResultText(const CBstr& text, ResultFileAnswer& answer, ResultFileFailure& failure);
// Reads the file at `path` (native) and parses it; false with the failure
// filled in when it cannot be read or parsed.
bool ReadResultFile(const CBstr& path, ResultFileAnswer& answer, ResultFileFailure& failure);
