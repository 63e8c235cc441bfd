/*
 * Answers a filter's questions by passing them on to the project's metadata, object type table,
 * customization and conversion function. Property, DataType and ConvertValueToText hand back what
 * they are given. UserGroupName does more: it looks the group up, raises an error for an unknown
 * one and reads the name from the group object.
 */
#include "client/framework/filters/project_filter_fields.h"

#include <stdexcept>
#include <utility>

#include "client/core/errors/global_errors.h"
#include "client/core/factories/object_type_table.h"
#include "client/core/text/message_format.h"
#include "client/core/text/string_table.h"
#include "platform/automation/variant.h"
#include "platform/com/com_ptr.h"

namespace {

constexpr LONG kFilterValueError = 1341;  // FILTER_E_INVALIDVALUE
constexpr UINT kInvalidValueMessage = 343;

// The group object's "Name", read by late binding.
HRESULT GroupName(IDispatch* group, CBstr& name) {
  // GetIDsOfNames wants a non-const name although it only reads it, hence the cast.
  LPOLESTR member = const_cast<LPOLESTR>(u"Name");
  DISPID id = 0;
  HRESULT hr = group->GetIDsOfNames(IID_NULL, &member, 1, 0, &id);
  if (FAILED(hr)) return hr;
  DISPPARAMS none{};
  VARIANT result;
  VariantInit(&result);
  hr = group->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr);
  if (FAILED(hr)) return hr;
  // The name has to be taken before the clear below releases the variant's contents.
  name = CBstr(result);
  VariantClear(&result);
  return S_OK;
}

}  // namespace

ProjectFilterFields::ProjectFilterFields(std::shared_ptr<CSystemFields> metadata,
                                         std::shared_ptr<ICustomizationService> customization,
                                         ValueConversion conversion)
    : metadata_(std::move(metadata)), customization_(std::move(customization)), conversion_(std::move(conversion)) {
  // Tests the members, because the parameters are empty after the moves. A null customization is
  // let through, as UserGroupName copes with it.
  if (!metadata_ || !conversion_) throw std::invalid_argument("filter fields need metadata and a conversion");
}

CBstr ProjectFilterFields::Property(const CBstr& column, const CBstr& property) {
  return metadata_->GetFieldProperty(column, property);
}

HRESULT ProjectFilterFields::DataType(const CBstr& column, LONG* type) { return metadata_->GetFieldDataType(column, type); }

bool ProjectFilterFields::IsEntityTable(const CBstr& table) {
  const IObjectTypeTable* types = ObjectTypeTable();
  // Without an object type table no table counts as an entity table.
  return types && types->FindByTable(table) != nullptr;
}

HRESULT ProjectFilterFields::ConvertValueToText(const CBstr& column, VARIANT& value, CBstr& text) {
  return conversion_(*metadata_, column, value, text);
}

HRESULT ProjectFilterFields::UserGroupName(const CBstr& name, CBstr& groupName) {
  CComPtr<IDispatch> group;
  // A project without customization is treated like a group that was not found. S_FALSE is a
  // success code, so it passes the FAILED test and reaches the error branch below.
  HRESULT hr = customization_ ? customization_->GroupByName(name, &group) : S_FALSE;
  if (FAILED(hr)) return hr;
  if (hr == S_FALSE || !group) {
    // The message shows the name in square brackets, for example [Testers].
    const std::u16string text = qv::core::FormatMessageText(qv::core::LoadStringResource(kInvalidValueMessage),
                                                            {u"[" + name.Str() + u"]"});
    return Global::MakeQvError(kFilterValueError, text.c_str(), GUID_NULL, GUID_NULL);
  }
  // Returns the spelling the group itself has, not the one the user typed.
  return GroupName(group.get(), groupName);
}
