#pragma once
// Which GUI files changed since the host was handed them: the ages stored
// in GuiFileAges (lower-cased full path = age) against the files' ages now.
// An upload of the GUI files sends only those.
#include <string>
#include <string_view>

namespace qv::flatapi {

// The names of the comma-separated list whose file folder + name exists and
// whose age differs from the stored one (a missing entry counts as
// changed), in list order, joined by ","; empty when GuiFileAges does not
// exist. `folder` ends with its separator.
std::string SelectChangedGuiFiles(std::string_view folder, std::string_view names);

// The names (without folder) of the "*.gui" files of the folder whose age
// differs from the stored one, by name, joined by ",".
std::string ListChangedGuiFiles(std::string_view folder);

}  // namespace qv::flatapi
