#pragma once
// The check of the filter with which the server names a test's old files
// to delete after a version-control call: it must read as a filter text,
// and every item must stay inside the folder it is applied to.
#include <string_view>

// True when the text parses as filters and no item's folder or name is
// absolute, names a drive or a stream, or steps up with "..".
bool IsConfinedFileFilter(std::u16string_view filter);
