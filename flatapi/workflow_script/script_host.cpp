/*
 * Keeps a table of classes and their members and turns a script's access by name into a call of
 * the matching routine. Registration fills it, each class before its members. On access, ClassOf
 * finds the class by the name the value carries, the member is looked up and checked, and its
 * routine gets the raw object pointer. Class names must match exactly, while member names ignore
 * case. Failures found here are raised as EScriptError.
 */
#include "flatapi/workflow_script/script_host.h"

#include "shared/text/format.h"

namespace qv::flatapi {
namespace {

// Marked noreturn so that a function with a result may end in it, as GetDefault does.
[[noreturn]] void Fail(std::string_view format, std::initializer_list<qv::shared::FormatArg> args) {
  throw EScriptError(qv::shared::FormatText(format, args));
}

}  // namespace

void TScriptHost::RegisterClasses(const std::vector<std::string>& classNames) {
  // A class that is already there keeps its members, so registering a name twice loses nothing.
  for (const std::string& name : classNames) classes_.try_emplace(name);
}

TScriptHost::Class& TScriptHost::RegisteredClass(std::string_view className) {
  const auto found = classes_.find(className);
  if (found == classes_.end()) Fail("Class %s is not registered", {className});
  return found->second;
}

bool TScriptHost::IsRegistered(std::string_view className) const { return classes_.find(className) != classes_.end(); }

void TScriptHost::RegisterProperty(std::string_view className, std::string_view name, int indexCount, ReadRoutine read,
                                   WriteRoutine write, bool isDefault) {
  Class& owner = RegisteredClass(className);
  if (indexCount < 0 || indexCount > 1) Fail("%s.%s: a property takes 0 or 1 index", {className, name});
  if (isDefault) {
    for (const auto& [other, property] : owner.properties) {
      // The same name passes, so a default property can be registered again; only a different one
      // is refused.
      if (property.isDefault && !qv::text::EqualsNoCase(other, name)) {
        Fail("%s already has the default property %s", {className, other});
      }
    }
  }
  // Replaces an earlier registration of this name entirely, its default mark included.
  owner.properties[std::string(name)] = Property{indexCount, std::move(read), std::move(write), isDefault};
}

void TScriptHost::RegisterMethod(std::string_view className, std::string_view name, int argCount,
                                 MethodRoutine routine) {
  RegisteredClass(className).methods[std::string(name)] = Method{argCount, std::move(routine)};
}

ScriptValue TScriptHost::WrapObject(void* object, std::string_view className) const {
  if (!IsRegistered(className)) Fail("Class %s is not registered", {className});
  ScriptValue value;
  // The pointer is borrowed: the object must outlive the values that carry it. A null pointer
  // gives a value that later fails with "Object required".
  value.object = object;
  value.className = className;
  return value;
}

ScriptValue TScriptHost::WrapInterface(IDispatch* object) {
  ScriptValue value;
  value.value = Variant::Object(object);
  return value;
}

IDispatch* TScriptHost::TakeInterface(const ScriptValue& value) {
  return value.value.IsObject() ? value.value.AsObject() : nullptr;
}

const TScriptHost::Class& TScriptHost::ClassOf(const ScriptValue& object) const {
  if (!object.IsScriptObject()) throw EScriptError("Object required");
  const auto found = classes_.find(object.className);
  // Reached, for example, when the table was cleared after the value was wrapped.
  if (found == classes_.end()) Fail("Class %s is not registered", {object.className});
  return found->second;
}

ScriptValue TScriptHost::Read(const ScriptValue& object, std::string_view name, const Property& property,
                              const Variant* index) const {
  // A missing index counts as 0 and a given one as 1, so leaving out the index of a one-index
  // property raises, and so does giving one to a plain property.
  if ((index ? 1 : 0) != property.indexCount) Fail("Wrong number of arguments for %s", {name});
  if (!property.read) Fail("Property %s cannot be read", {name});
  ScriptValue result;
  property.read(object.object, index ? *index : Variant(), result);
  return result;
}

ScriptValue TScriptHost::Get(const ScriptValue& object, std::string_view name) const {
  const Class& owner = ClassOf(object);
  const auto found = owner.properties.find(std::string(name));
  if (found == owner.properties.end()) Fail("Object doesn't support this property or method: %s", {name});
  return Read(object, name, found->second, nullptr);
}

ScriptValue TScriptHost::Get(const ScriptValue& object, std::string_view name, const Variant& index) const {
  const Class& owner = ClassOf(object);
  const auto found = owner.properties.find(std::string(name));
  if (found == owner.properties.end()) Fail("Object doesn't support this property or method: %s", {name});
  return Read(object, name, found->second, &index);
}

ScriptValue TScriptHost::GetDefault(const ScriptValue& object, const Variant& index) const {
  const Class& owner = ClassOf(object);
  for (const auto& [name, property] : owner.properties) {
    // The index is passed on regardless, so a default property registered with indexCount 0 raises
    // the argument error here.
    if (property.isDefault) return Read(object, name, property, &index);
  }
  Fail("%s has no default property", {object.className});
}

void TScriptHost::Set(const ScriptValue& object, std::string_view name, const ScriptValue& value) const {
  const Class& owner = ClassOf(object);
  const auto found = owner.properties.find(std::string(name));
  if (found == owner.properties.end()) Fail("Object doesn't support this property or method: %s", {name});
  // Properties registered with a null write routine end here. A write carries no index, so
  // indexCount is not consulted.
  if (!found->second.write) Fail("Property %s is read-only", {name});
  found->second.write(object.object, value);
}

ScriptValue TScriptHost::Call(const ScriptValue& object, std::string_view name,
                              const std::vector<ScriptValue>& args) const {
  const Class& owner = ClassOf(object);
  const auto found = owner.methods.find(std::string(name));
  if (found == owner.methods.end()) Fail("Object doesn't support this property or method: %s", {name});
  // An exact match is required, so a routine can rely on args holding argCount values.
  if (static_cast<int>(args.size()) != found->second.argCount) Fail("Wrong number of arguments for %s", {name});
  return found->second.routine(object.object, args);
}

}  // namespace qv::flatapi
