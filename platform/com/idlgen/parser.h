#pragma once
// Reads the IDL subset: import, interface (custom or dual), dispinterface,
// enum (plain or typedef), coclass and library, with the attributes that
// late binding needs. Anything else is an error that names file and line.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/com/idlgen/ast.h"

namespace qv::idl {

// Returns the contents of a file, or nullopt when it cannot be read.
using FileLoader = std::function<std::optional<std::string>(const std::string& path)>;

// Reads the main file and, through `import`, the files it names (resolved
// beside the importing file, then below `root`). Declarations of imported
// files are marked imported.
Document ParseFile(const std::string& path, const std::string& root, const FileLoader& load);

// Reads a file from disk.
std::optional<std::string> LoadFromDisk(const std::string& path);

}  // namespace qv::idl
