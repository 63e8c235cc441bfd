#include "client/framework/entity_object/item_events.h"

#include <array>
#include <span>

#include "client/core/connection/connection.h"

namespace {

// The dispatch ids of the item events of _DIZephEvents.
constexpr DISPID kSettingItemValue = 13;
constexpr DISPID kSetItemValue = 14;
constexpr DISPID kGettingItemValue = 15;
constexpr DISPID kGetItemValue = 16;

// The arguments every item event starts with; the texts are freed with it.
class ItemArgs {
 public:
  ItemArgs(const CBstr& table, IDispatch* item, const CBstr& field) {
    for (VARIANT& arg : args_) VariantInit(&arg);
    table.CopyToVariant(&args_[0]);
    args_[1].vt = VT_DISPATCH;
    args_[1].pdispVal = item;  // borrowed for the call
    field.CopyToVariant(&args_[2]);
  }
  ~ItemArgs() {
    VariantClear(&args_[0]);
    VariantClear(&args_[2]);
    if (ownsValue_) VariantClear(&args_[3]);
  }
  ItemArgs(const ItemArgs&) = delete;
  ItemArgs& operator=(const ItemArgs&) = delete;

  // The value as an in/out argument.
  void ByReference(VARIANT* value) {
    args_[3].vt = VT_BYREF | VT_VARIANT;
    args_[3].pvarVal = value;
    count_ = 4;
  }
  // The value as a plain argument: a copy, so no sink can change it.
  void ByValue(const VARIANT& value) {
    VariantCopy(&args_[3], &value);
    ownsValue_ = true;
    count_ = 4;
  }
  std::span<VARIANT> Span() { return {args_.data(), count_}; }

 private:
  std::array<VARIANT, 4> args_{};
  std::size_t count_ = 3;
  bool ownsValue_ = false;
};

}  // namespace

bool CConnectionItemEvents::GettingItemValue(const CBstr& table, IDispatch* item, const CBstr& field) {
  ItemArgs args(table, item, field);
  return connection_.FireVetoableEvent(kGettingItemValue, args.Span());
}

void CConnectionItemEvents::GetItemValue(const CBstr& table, IDispatch* item, const CBstr& field, VARIANT* value) {
  ItemArgs args(table, item, field);
  args.ByReference(value);
  connection_.FireEvent(kGetItemValue, args.Span());
}

bool CConnectionItemEvents::SettingItemValue(const CBstr& table, IDispatch* item, const CBstr& field,
                                             VARIANT* value) {
  ItemArgs args(table, item, field);
  args.ByReference(value);
  return connection_.FireVetoableEvent(kSettingItemValue, args.Span());
}

void CConnectionItemEvents::SetItemValue(const CBstr& table, IDispatch* item, const CBstr& field,
                                         const VARIANT& value) {
  ItemArgs args(table, item, field);
  args.ByValue(value);
  connection_.FireEvent(kSetItemValue, args.Span());
}
