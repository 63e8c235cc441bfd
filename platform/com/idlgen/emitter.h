#pragma once
// Writes the C++ of a checked document: one header with the enums, the
// interface structs (identifiers and pure virtual members) and the class
// identifiers, and `parts` source files that share the descriptor tables
// of the dispatch interfaces between them, so that a large IDL file
// compiles as several translation units.
#include <string>
#include <vector>

#include "platform/com/idlgen/model.h"

namespace qv::idl {

struct EmitOptions {
  std::string source_name;     // the IDL file, as named in the generated comments
  std::string header_include;  // how the sources include the header ("dir/name.h")
  int parts = 1;
};

struct EmitOutput {
  std::string header;
  std::vector<std::string> sources;  // exactly `parts` files; some may hold no tables
};

EmitOutput Emit(const Model& model, const EmitOptions& options);

// A header with the table of the document's classes (kCoclassesOf_<file>,
// platform/com/coclass_table.h): each class's identifier, the interfaces
// it lists, its default interface and the names late binding finds there.
// It includes the document's header, named by options.header_include.
std::string EmitClasses(const Model& model, const EmitOptions& options);

// The source of the proxies for calling the document's dispatch interfaces
// and oleautomation custom interfaces in another process: one class per
// interface, its members handing their parameters to the remoting runtime
// with the member's descriptor, each registered by interface identifier.
// A custom interface also gets its descriptors with thunks, through which
// the side that owns an object calls the real member. Compiled only into
// modules that import or serve objects across processes
// (qv_idl(... PROXIES)).
std::string EmitProxies(const Model& model, const EmitOptions& options);

}  // namespace qv::idl
