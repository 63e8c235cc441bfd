#pragma once
// What the parser reads from an IDL file: the declarations, with the place
// each came from for error messages.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/com/idlgen/diagnostics.h"

namespace qv::idl {

struct TypeRef {
  std::string name;                  // "long", "unsigned long", "BSTR", "IFoo", "SAFEARRAY" ...
  std::shared_ptr<TypeRef> element;  // the element type of SAFEARRAY(...)
  int pointers = 0;                  // number of '*'
  Location where;

  std::string Spelling() const;  // as written, for messages
};

struct Literal {
  enum class Kind { kInteger, kReal, kString, kIdentifier };
  Kind kind = Kind::kInteger;
  std::int64_t integer = 0;
  double real = 0;
  std::string text;  // string contents or identifier
  Location where;
};

struct Param {
  std::string name;
  TypeRef type;
  bool in = false;
  bool out = false;
  bool retval = false;
  bool optional = false;
  std::optional<Literal> default_value;
  Location where;
};

enum class MemberKind { kMethod, kPropGet, kPropPut, kPropPutRef };

struct Method {
  std::string name;
  MemberKind kind = MemberKind::kMethod;
  std::optional<std::int64_t> id;
  bool hidden = false;
  std::string help;
  TypeRef result;  // HRESULT for interfaces; void or a value type in dispinterfaces
  std::vector<Param> params;
  Location where;
};

struct Interface {
  std::string name;
  std::string base;  // empty for a dispinterface (its base is IDispatch)
  std::string uuid;
  bool dual = false;
  bool oleautomation = false;  // automation types only: can be called in another process
  bool dispinterface = false;
  bool defined = false;   // false for a forward declaration only
  bool imported = false;  // declared in an imported file: referenced, not emitted
  std::string help;
  std::vector<Method> methods;
  Location where;
};

struct Enumerator {
  std::string name;
  std::int64_t value = 0;
  Location where;
};

struct Enum {
  std::string name;
  std::vector<Enumerator> values;
  bool imported = false;
  Location where;
};

struct CoclassItem {
  std::string interface_name;
  bool is_default = false;
  bool source = false;
  Location where;
};

struct Coclass {
  std::string name;
  std::string uuid;
  std::string help;
  std::vector<CoclassItem> items;
  bool imported = false;
  Location where;
};

struct Library {
  std::string name;
  std::string uuid;
  std::string version;
  std::string help;
  Location where;
};

struct Document {
  std::string file;                  // path of the main file as given
  std::vector<std::string> imports;  // root-relative paths of imported IDL files
  std::vector<std::string> depends;  // every file read, for the build's dependency list
  std::vector<Interface> interfaces;
  std::vector<Enum> enums;
  std::vector<Coclass> coclasses;
  std::optional<Library> library;
};

}  // namespace qv::idl
