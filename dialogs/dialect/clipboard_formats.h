#pragma once
// The clipboard formats this library registers when it loads: the twelve
// it shares with the shared units, then its own two.
#include <array>
#include <string_view>

#include "platform/automation/types.h"

namespace qv::dialogs {

inline constexpr std::array<std::u16string_view, 14> kDialogClipboardFormatNames{
    u"CF_QvTEST",     u"CF_QvSTEP",         u"CF_QvBug",     u"CF_QvSubject", u"CF_QvRequir",
    u"CF_QvRunTest",  u"CF_QvTestSet",      u"CF_QvFLCCompFolder", u"CF_QvFLCComp", u"CF_QvFLCCompStep",
    u"HTML Format",   u"FILTER Format",     u"CF_Service",   u"CF_Service_Folder"};

// Registers the names in that order and keeps their numbers for the
// process; "CF_QvSubject" is the number the shared units use.
const std::array<UINT, 14>& RegisterClipboardFormatsB();

}  // namespace qv::dialogs
