#pragma once
// The registration table a script engine keeps of the objects it hands to
// scripts: per class its properties (number of index arguments, read
// routine, write routine, whether it is the class's default property) and
// its methods. Members are called by name, as a script names them. No
// script language is built here: the table is what the workflow's objects
// need of an engine, and what its tests drive.
//
// The host belongs to the thread that runs the scripts.
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "flatapi/late_binding/variant_value.h"
#include "platform/text/case.h"
#include "shared/text/exception.h"

namespace qv::flatapi {

// A value as a script holds it: a variant, or an object of a registered
// class (with its class name).
struct ScriptValue {
  Variant value;
  void* object = nullptr;
  std::string className;

  bool IsScriptObject() const { return object != nullptr; }
};

// A script error: what the engine reports to the script.
class EScriptError : public qv::shared::Exception {
 public:
  using qv::shared::Exception::Exception;
};

class TScriptHost {
 public:
  using ReadRoutine = std::function<void(void* object, const Variant& index, ScriptValue& result)>;
  using WriteRoutine = std::function<void(void* object, const ScriptValue& value)>;
  using MethodRoutine = std::function<ScriptValue(void* object, const std::vector<ScriptValue>& args)>;

  void RegisterClasses(const std::vector<std::string>& classNames);
  // Raises EScriptError for a class not registered, an index count other
  // than 0 or 1, or a second default property.
  void RegisterProperty(std::string_view className, std::string_view name, int indexCount, ReadRoutine read,
                        WriteRoutine write, bool isDefault);
  void RegisterMethod(std::string_view className, std::string_view name, int argCount, MethodRoutine routine);

  bool IsRegistered(std::string_view className) const;

  // An object of a registered class, an automation interface, and the
  // interface back out of a value (null when it holds none).
  ScriptValue WrapObject(void* object, std::string_view className) const;
  static ScriptValue WrapInterface(IDispatch* object);
  static IDispatch* TakeInterface(const ScriptValue& value);

  // What a script does with a member; names in any case, as scripts write
  // them. An unknown member, a wrong number of index arguments, a write
  // without write routine or a value that is no script object raises
  // EScriptError.
  ScriptValue Get(const ScriptValue& object, std::string_view name) const;
  ScriptValue Get(const ScriptValue& object, std::string_view name, const Variant& index) const;
  ScriptValue GetDefault(const ScriptValue& object, const Variant& index) const;
  void Set(const ScriptValue& object, std::string_view name, const ScriptValue& value) const;
  ScriptValue Call(const ScriptValue& object, std::string_view name, const std::vector<ScriptValue>& args = {}) const;

  // Empties the table (the engine's end).
  void Clear() { classes_.clear(); }

 private:
  struct Property {
    int indexCount = 0;
    ReadRoutine read;
    WriteRoutine write;
    bool isDefault = false;
  };
  struct Method {
    int argCount = 0;
    MethodRoutine routine;
  };
  struct Class {
    std::map<std::string, Property, qv::text::NoCaseLess> properties;
    std::map<std::string, Method, qv::text::NoCaseLess> methods;
  };

  const Class& ClassOf(const ScriptValue& object) const;
  Class& RegisteredClass(std::string_view className);
  ScriptValue Read(const ScriptValue& object, std::string_view name, const Property& property,
                   const Variant* index) const;

  std::map<std::string, Class, std::less<>> classes_;
};

}  // namespace qv::flatapi
