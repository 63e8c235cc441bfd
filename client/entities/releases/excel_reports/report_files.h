#pragma once
// The local files the business-views reports download into. They belong
// to the caller once handed out, so they cannot live in a folder that goes
// with the call; they are made new (exclusively, owner-only, never through
// a link) in this user's private folder of report files, so that nobody
// can plant a file or a link where the transport is about to write.
#include <string_view>

#include "client/core/text/cbstr.h"
#include "platform/automation/hresult.h"

// A new empty file named `prefix` + a new GUID without braces + `extension`
// (".xml"); its native path, or the failure as an HRESULT.
HRESULT CreateReportFile(std::string_view prefix, std::string_view extension, CBstr& path);
// Removes a file made by CreateReportFile that is not handed out.
void RemoveReportFile(const CBstr& path);
