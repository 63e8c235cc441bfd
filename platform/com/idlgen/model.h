#pragma once
// The checked form of a document: every type resolved to its C++ spelling
// and variant type, every interface linked to its base, every member ready
// to be written out. Built by Check(), read by the emitter.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/idlgen/ast.h"

namespace qv::idl {

struct ParamModel {
  const Param* source = nullptr;
  std::string cpp_type;  // full C++ type, pointers included
  std::string vt;        // variant type expression, VT_BYREF included for pointers
  std::string iid;       // "&IFoo::kIid" for a specific interface, else "nullptr"
  std::string default_expr;  // "{}" when there is none
  bool in = false, out = false, retval = false, optional = false;
};

struct MethodModel {
  const Method* source = nullptr;
  std::string cpp_name;  // get_X, put_X, putref_X or the name
  std::vector<ParamModel> params;
};

struct InterfaceModel {
  const Interface* source = nullptr;
  std::string base_cpp;  // C++ base: IUnknown, IDispatch or another interface of the document
  const InterfaceModel* base = nullptr;  // null when the base is IUnknown or IDispatch
  bool dispatchable = false;             // reaches IDispatch: gets a descriptor table
  // A custom (vtable-only) interface marked oleautomation: its members carry
  // automation types only, so it can be called in another process through
  // a generated proxy and stub.
  bool remotable = false;
  std::vector<MethodModel> methods;
};

struct Model {
  const Document* doc = nullptr;
  std::vector<const Enum*> enums;                 // of this file, in order
  std::vector<const InterfaceModel*> interfaces;  // of this file, in order
  std::vector<const Coclass*> coclasses;          // of this file
  std::vector<std::string> system_headers;        // headers of built-in interfaces used
  std::map<std::string, InterfaceModel> all;      // every interface, imported ones too
  bool uses_safearray = false;
  std::vector<std::unique_ptr<Param>> synthesized;  // retval parameters of dispinterface results
};

// A C++ u"..." literal of UTF-8 text, in plain ASCII.
std::string U16Literal(const std::string& utf8);

// Resolves and checks the document; throws IdlError at the first fault.
Model Check(const Document& doc);

}  // namespace qv::idl
