/*
 * Fills a script host with the workflow's classes, tying the names scripts use to C++ members
 * through small lambdas. A routine casts the host's void pointer back to the type its class name
 * stands for, calls the member, and packs the answer as a variant, an interface or another wrapped
 * object. Helper lambdas build the repeated text and flag properties from member pointers. A
 * list-mode lookup that finds no field answers a shared null field, so the script can go on using
 * the result.
 */
#include "flatapi/workflow_script/script_registration.h"

#include "flatapi/field_metadata/interface_calls.h"
#include "flatapi/late_binding/late_call.h"

namespace qv::flatapi {
namespace {

using Read = TScriptHost::ReadRoutine;
using Write = TScriptHost::WriteRoutine;

// Leaves object null, so the host does not take the result for an object of a registered class.
ScriptValue Of(Variant value) {
  ScriptValue result;
  result.value = std::move(value);
  return result;
}

// A field answer: the object-model mode hands the object model's own field
// object, the list mode one of the collection's objects or the null field.
ScriptValue FieldValue(const TScriptHost& host, TScriptField* field) {
  // A null pointer would wrap to a value that raises "Object required" at its first use; the null
  // field answers reads and ignores writes instead.
  return host.WrapObject(field ? field : &NullScriptField(), kScriptFieldClass);
}

void RegisterFields(TScriptHost& host) {
  const std::string field = kScriptFieldClass;
  // The cast from void* is unchecked: whatever is wrapped under this class name must have been
  // passed as a TScriptField*.
  auto fieldOf = [](void* object) { return static_cast<TScriptField*>(object); };
  auto text = [fieldOf](auto member) {
    // fieldOf and member are captured by copy because the routine runs from the host's table,
    // after RegisterFields has returned.
    return Read([fieldOf, member](void* object, const Variant&, ScriptValue& out) {
      out = Of(Variant::Text((fieldOf(object)->*member)()));
    });
  };
  auto flag = [fieldOf](auto member) {
    return Read([fieldOf, member](void* object, const Variant&, ScriptValue& out) {
      out = Of(Variant::Bool((fieldOf(object)->*member)()));
    });
  };
  auto setFlag = [fieldOf](void (TScriptField::*member)(bool)) {
    return Write([fieldOf, member](void* object, const ScriptValue& value) {
      (fieldOf(object)->*member)(value.value.AsBool());
    });
  };
  // A null write routine makes the property read-only: Set raises before it reaches the field.
  host.RegisterProperty(field, "FieldName", 0, text(&TScriptField::FieldName), nullptr, false);
  host.RegisterProperty(field, "FieldLabel", 0, text(&TScriptField::FieldLabel), nullptr, false);
  // Unlike a property without a write routine, Value raises nothing when the field is read-only,
  // as SetValue just returns.
  host.RegisterProperty(
      field, "Value", 0, [fieldOf](void* object, const Variant&, ScriptValue& out) { out = Of(fieldOf(object)->Value()); },
      [fieldOf](void* object, const ScriptValue& value) { fieldOf(object)->SetValue(value.value); }, false);
  host.RegisterProperty(field, "IsNull", 0, flag(&TScriptField::IsNull), nullptr, false);
  host.RegisterProperty(field, "IsRequired", 0, flag(&TScriptField::IsRequired), setFlag(&TScriptField::SetRequired),
                        false);
  host.RegisterProperty(field, "IsReadOnly", 0, flag(&TScriptField::IsReadOnly), setFlag(&TScriptField::SetReadOnly),
                        false);
  host.RegisterProperty(field, "IsVisible", 0, flag(&TScriptField::IsVisible), setFlag(&TScriptField::SetVisible),
                        false);
  host.RegisterProperty(
      field, "List", 0,
      [fieldOf](void* object, const Variant&, ScriptValue& out) {
        // The host carries interfaces as IDispatch, so the node is converted on the way out and
        // back to ISysTreeNode on the way in.
        CComPtr<IDispatch> node = metadata::FaceOf<IDispatch>(fieldOf(object)->List());
        out = TScriptHost::WrapInterface(node.get());
      },
      [fieldOf](void* object, const ScriptValue& value) {
        const CComPtr<ISysTreeNode> node = metadata::FaceOf<ISysTreeNode>(TScriptHost::TakeInterface(value));
        fieldOf(object)->SetList(node.get());
      },
      false);
  host.RegisterProperty(
      field, "PageNo", 0,
      [fieldOf](void* object, const Variant&, ScriptValue& out) { out = Of(Variant::Int(fieldOf(object)->PageNo())); },
      [fieldOf](void* object, const ScriptValue& value) { fieldOf(object)->SetPageNo(value.value.AsInt()); }, false);
  host.RegisterProperty(
      field, "ViewOrder", 0,
      [fieldOf](void* object, const Variant&, ScriptValue& out) {
        out = Of(Variant::Int(fieldOf(object)->ViewOrder()));
      },
      [fieldOf](void* object, const ScriptValue& value) { fieldOf(object)->SetViewOrder(value.value.AsInt()); },
      false);
  host.RegisterProperty(field, "IsModified", 0, flag(&TScriptField::IsModified), nullptr, false);
  host.RegisterProperty(field, "IsMultiValue", 0, flag(&TScriptField::IsMultiValue), nullptr, false);

  const std::string fields = kScriptFieldsClass;
  auto fieldsOf = [](void* object) { return static_cast<TScriptFields*>(object); };
  host.RegisterProperty(
      fields, "Count", 0,
      [fieldsOf](void* object, const Variant&, ScriptValue& out) {
        TScriptFields* list = fieldsOf(object);
        // In object-model mode the count is asked of the collection at each read, and the list of
        // field objects is not consulted.
        out = list->ObjectModelMode() ? Of(GetProperty(list->Collection(), u"Count"))
                                      : Of(Variant::Int(list->ListCount()));
      },
      nullptr, false);
  // Both lookups ask the object model's collection for its item in its
  // mode, and the collection's own objects otherwise.
  auto lookup = [fieldsOf, &host](TScriptField* (TScriptFields::*pick)(const Variant&) const) {
    // Capturing host by reference works because the routine is stored in that host's own table; in
    // a copied host it would still wrap through the first one.
    return Read([fieldsOf, &host, pick](void* object, const Variant& index, ScriptValue& out) {
      TScriptFields* list = fieldsOf(object);
      // The object model's answer stays a plain variant without a class name, so member access on
      // it through this host raises "Object required". In list mode the answer is a wrapped
      // TScriptField.
      out = list->ObjectModelMode() ? Of(GetProperty(list->Collection(), u"Item", {index}))
                                    : FieldValue(host, (list->*pick)(index));
    });
  };
  // As the default property, this is what GetDefault on the collection reaches.
  host.RegisterProperty(fields, "Field", 1, lookup(&TScriptFields::ByNameValue), nullptr, true);
  // Name and position part ways only in list mode; object-model mode sends either index unchanged
  // to Item. In a list of 4 fields, FieldById with 6 gives the field at index 2.
  host.RegisterProperty(fields, "FieldById", 1, lookup(&TScriptFields::ByPositionValue), nullptr, false);
}

void RegisterListsAndUser(TScriptHost& host) {
  // Also a default property, so an index put straight on the lists object reaches it through
  // GetDefault.
  host.RegisterProperty(
      kScriptListsClass, "List", 1,
      [](void* object, const Variant& index, ScriptValue& out) {
        const CComPtr<ISysTreeNode> root = static_cast<TScriptLists*>(object)->List(index.AsText());
        const CComPtr<IDispatch> node = metadata::FaceOf<IDispatch>(root.get());
        out = TScriptHost::WrapInterface(node.get());
      },
      nullptr, true);
  const std::string user = kScriptUserClass;
  host.RegisterProperty(
      user, "UserName", 0,
      [](void* object, const Variant&, ScriptValue& out) {
        out = Of(Variant::Text(static_cast<TScriptUser*>(object)->UserName()));
      },
      nullptr, false);
  host.RegisterProperty(
      user, "FullName", 0,
      [](void* object, const Variant&, ScriptValue& out) {
        out = Of(Variant::Text(static_cast<TScriptUser*>(object)->FullName()));
      },
      nullptr, false);
  // A property with one index, not a method: it is read through Get with the group name, and Call
  // would not find it.
  host.RegisterProperty(
      user, "IsInGroup", 1,
      [](void* object, const Variant& index, ScriptValue& out) {
        out = Of(Variant::Bool(static_cast<TScriptUser*>(object)->IsInGroup(index.AsText())));
      },
      nullptr, false);
}

void RegisterActions(TScriptHost& host) {
  const std::string action = kScriptActionClass;
  auto actionOf = [](void* object) { return static_cast<TScriptAction*>(object); };
  auto flag = [actionOf](bool (TScriptAction::*read)() const, void (TScriptAction::*write)(bool)) {
    // Naming the pair type turns both lambdas into std::function, so the three entries of the loop
    // below share one type, as its braced list requires.
    return std::pair<Read, Write>(
        [actionOf, read](void* object, const Variant&, ScriptValue& out) {
          out = Of(Variant::Bool((actionOf(object)->*read)()));
        },
        [actionOf, write](void* object, const ScriptValue& value) { (actionOf(object)->*write)(value.value.AsBool()); });
  };
  for (const auto& [name, routines] : {std::pair{"Enabled", flag(&TScriptAction::Enabled, &TScriptAction::SetEnabled)},
                                       std::pair{"Checked", flag(&TScriptAction::Checked, &TScriptAction::SetChecked)},
                                       std::pair{"Visible", flag(&TScriptAction::Visible, &TScriptAction::SetVisible)}}) {
    host.RegisterProperty(action, name, 0, routines.first, routines.second, false);
  }
  // Call raises if a script passes any argument. The result is false when the wrapper has no
  // action.
  host.RegisterMethod(action, "Execute", 0, [actionOf](void* object, const std::vector<ScriptValue>&) {
    return Of(Variant::Bool(actionOf(object)->Execute()));
  });
  host.RegisterProperty(
      kScriptActionListClass, "Action", 1,
      [&host](void* object, const Variant& index, ScriptValue& out) {
        // The list's single wrapper is wrapped here, so values from earlier lookups change target
        // too. An unknown name raises qv::shared::Exception, the base of EScriptError, so a
        // handler for EScriptError alone does not catch it.
        out = host.WrapObject(&static_cast<TScriptActionList*>(object)->Action(index.AsText()), kScriptActionClass);
      },
      nullptr, true);
}

}  // namespace

void RegisterWorkflowScriptClasses(TScriptHost& host) {
  // Classes come before their members, because registering a member of an unknown class raises. A
  // second run on the same host passes too: members are replaced, and the default properties keep
  // their names.
  host.RegisterClasses({kScriptListsClass, kScriptFieldClass, kScriptFieldsClass, kScriptUserClass});
  RegisterFields(host);
  RegisterListsAndUser(host);
  host.RegisterClasses({kScriptActionClass, kScriptActionListClass});
  RegisterActions(host);
}

TScriptField& NullScriptField() {
  // Built on the first call and shared by all callers. Without metadata its setters change
  // nothing, so one script's write cannot show up in another's read.
  static TScriptField field;
  return field;
}

TScriptFields& NullScriptFields() {
  // Its owner is null, so Fill leaves it empty. Add must not be called on it, as the added field
  // would appear for all who hold this shared collection.
  static TScriptFields fields;
  return fields;
}

TScriptUser& NullScriptUser() {
  static TScriptUser user;
  return user;
}

}  // namespace qv::flatapi
