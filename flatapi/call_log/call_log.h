#pragma once
// The flat API's call log: which export started and ended, the arguments
// that matter and the failures met, in HTML files of its own layout
// (TQvLoger::Layout::kCallLog).
//
// Settings under the product's registry sub-key "QV_CLNT_DEBUG": "MASK"
// ("ALL" in any case turns it on; default "None"), "PATH" (the folder;
// default this user's state folder, "quorvane/log", made 0700 when the log
// is on) and "MAX LINES" (a text that is not a number gives 10000, a number
// below 100 gives 100). A folder that does not exist turns the log off.
// Files are always new and private to this user (CreatePrivateFile); a
// name taken within the same second gets "_2", "_3" ... before ".html".
#include <memory>
#include <string>
#include <string_view>

#include "shared/log/loger.h"

namespace qv::flatapi {

inline constexpr char kCallLogSection[] = "QV_CLNT_DEBUG";

// The start of every file name: "MP_" when the library's file name begins
// with "J", then the name of the folder that holds the library.
std::string CallLogFileNamePart(std::string_view library_path);

// A new call log configured from the settings as they are now, in the order
// mask, output format, maximum lines, folder. `file_name_part` empty means
// the one of this library.
std::unique_ptr<qv::shared::TQvLoger> CreateCallLog(std::string file_name_part = {});

// The process-wide call log: made from the settings on first use (the
// library's start-up makes it), never destroyed while the library is
// loaded. Its file is closed at unload without a closing line.
qv::shared::TQvLoger& CallLog();
void CloseCallLog();

}  // namespace qv::flatapi
