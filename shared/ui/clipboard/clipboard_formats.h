#pragma once
// The clipboard formats in which the client exchanges entities. They are
// registered by name through the process clipboard, the one the object
// model's factory copies use, so each name has one number in every module
// of the process.
#include <array>
#include <string_view>

#include "platform/automation/types.h"

namespace qv::ui {

// In registration order. The first twelve are shared with the test-tool
// dialogs; the last three are this library's own.
inline constexpr std::array<std::u16string_view, 15> kClipboardFormatNames{
    u"CF_QvTEST",     u"CF_QvSTEP",   u"CF_QvBug",          u"CF_QvSubject",        u"CF_QvRequir",
    u"CF_QvRunTest",  u"CF_QvTestSet", u"CF_QvFLCCompFolder", u"CF_QvFLCComp",      u"CF_QvFLCCompStep",
    u"HTML Format",   u"FILTER Format", u"CF_AppEntity",     u"CF_ChangeFolder",     u"CF_Change"};

// The numbers the formats got, kept for the whole process.
struct TClipboardFormats {
  UINT Test = 0;
  UINT Step = 0;
  UINT Bug = 0;
  UINT Subject = 0;
  UINT Requirement = 0;
  UINT RunTest = 0;
  UINT TestSet = 0;
  UINT ComponentFolder = 0;
  UINT Component = 0;
  UINT ComponentStep = 0;
  UINT Html = 0;
  UINT Filter = 0;
  UINT AppEntity = 0;
  UINT ChangeFolder = 0;
  UINT Change = 0;
};

// Registers the fifteen names in the order above (again on a second call,
// which gives the same numbers) and returns the numbers.
const TClipboardFormats& RegisterClipboardFormats();

// The numbers, registering them on first use.
const TClipboardFormats& ClipboardFormats();

}  // namespace qv::ui
