/*
 * Turns a VARIANT into display text. An object is tried as a tree node, then as a list, then as a
 * test, and the first interface it answers to decides the text. Other values are converted from a
 * copy. List items follow narrower rules than a value on its own, so a list or a test inside a
 * list gives no text.
 */
#include "flatapi/field_metadata/value_to_text.h"

#include "client/idl/test_plan.h"
#include "client/idl/tree_node.h"
#include "client/idl/zeph.h"
#include "flatapi/field_metadata/interface_calls.h"
#include "flatapi/late_binding/variant_value.h"

namespace qv::flatapi {
namespace {

using metadata::BstrOut;
using metadata::Check;
using metadata::FaceOf;

// The pointer is borrowed: no reference is added, so it is good only while the VARIANT holds the
// object.
IUnknown* ObjectIn(const VARIANT& value) {
  switch (value.vt) {
    case VT_DISPATCH:
      return value.pdispVal;
    case VT_UNKNOWN:
      return value.punkVal;
    case VT_DISPATCH | VT_BYREF:
      return value.ppdispVal ? *value.ppdispVal : nullptr;
    case VT_UNKNOWN | VT_BYREF:
      return value.ppunkVal ? *value.ppunkVal : nullptr;
    default:
      return nullptr;
  }
}

bool HoldsObject(const VARIANT& value) {
  // With the by-reference bit masked off, an object counts as one whether held directly or through
  // a pointer. The test looks at the type alone, so a null object also takes the object branch and
  // ends as an empty text.
  const VARTYPE type = value.vt & ~VT_BYREF;
  return type == VT_DISPATCH || type == VT_UNKNOWN;
}

bool IsInteger(VARTYPE type) {
  switch (type) {
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_I8:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
      return true;
    default:
      return false;
  }
}

std::string NodeText(ISysTreeNode* node, bool path) {
  BstrOut text;
  Check(path ? node->get_Path(&text) : node->get_Name(&text));
  return text.Text();
}

// One item of a list: integers in decimal, tree nodes by id or name.
std::string ListItemText(const VARIANT& item, bool longForm) {
  if (IsInteger(item.vt)) {
    Variant copy;
    Check(VariantCopy(copy.Out(), &item));
    return copy.AsText();
  }
  const CComPtr<ISysTreeNode> node = FaceOf<ISysTreeNode>(ObjectIn(item));
  if (!node) return std::string();
  if (!longForm) return NodeText(node.get(), false);
  LONG id = 0;
  Check(node->get_NodeID(&id));
  return std::to_string(id);
}

std::string ListText(IList* list, bool longForm) {
  LONG count = 0;
  Check(list->get_Count(&count));
  std::string text;
  for (LONG index = 1; index <= count; ++index) {
    Variant item;
    Check(list->get_Item(index, item.Out()));
    // The separator goes in even when an item gives no text, so positions are kept: 5, an
    // unsupported item and 7 read as 5;;7.
    if (index > 1) text += ';';
    text += ListItemText(item.Raw(), longForm);
  }
  return text;
}

}  // namespace

std::string ValueToText(const VARIANT& value, bool longForm) {
  if (HoldsObject(value)) {
    IUnknown* object = ObjectIn(value);
    if (const CComPtr<ISysTreeNode> node = FaceOf<ISysTreeNode>(object)) return NodeText(node.get(), longForm);
    if (const CComPtr<IList> list = FaceOf<IList>(object)) return ListText(list.get(), longForm);
    if (const CComPtr<ITest> test = FaceOf<ITest>(object)) {
      BstrOut name;
      Check(test->get_Name(&name));
      return name.Text();
    }
    return std::string();
  }
  // Answered before the conversion, so a missing value reads as blank and never reaches AsText.
  if (value.vt == VT_EMPTY || value.vt == VT_NULL) return std::string();
  Variant copy;
  Check(VariantCopy(copy.Out(), &value));
  return copy.AsText();
}

}  // namespace qv::flatapi
