#pragma once
// The field metadata of one entity type: one item per field of the object
// model's field list, then the calculated fields a form adds.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "client/idl/zeph.h"
#include "flatapi/field_metadata/field_metadata.h"

namespace qv::flatapi {

// A calculated field a form adds to the list.
struct TCalcFieldInfo {
  std::string Name;
  std::string Label;
  long FieldType = TQvFieldMetaData::kCalculatedType;
  TQvFieldMetaData::GetValueEvent OnGetValue;
};

class TQvFieldsMetaData {
 public:
  TQvFieldsMetaData() = default;
  virtual ~TQvFieldsMetaData() = default;
  TQvFieldsMetaData(const TQvFieldsMetaData&) = delete;
  TQvFieldsMetaData& operator=(const TQvFieldsMetaData&) = delete;

  // A new, empty item of the class this list holds.
  virtual std::shared_ptr<TQvFieldMetaData> ItemClass() const;
  // Replaces the items by one per field of `fields` (IQvField objects,
  // counted from 1), each appended, loaded and reset. A failing read
  // raises AutomationError; the items appended so far stay. `owns` says
  // whether the list made its items for itself (a list that only points at
  // another's items does not).
  virtual void LoadFields(IList* fields, bool owns);
  // Appends one calculated item per description.
  virtual void AddCalculated(const std::vector<TCalcFieldInfo>& descriptions);

  int Count() const { return static_cast<int>(items_.size()); }
  // The item at a position from 0; null out of range.
  TQvFieldMetaData* Items(int index) const;
  // The same item shared, for a list that points at this one's items.
  std::shared_ptr<TQvFieldMetaData> SharedItem(int index) const;
  // The first item whose Name matches without regard to case, or null.
  TQvFieldMetaData* Find(std::string_view name) const;
  void Clear() { items_.clear(); }
  // Appends an item (of another list, for a list that does not own its
  // items); its Index becomes its place in this list when this list owns it.
  void Add(std::shared_ptr<TQvFieldMetaData> item);

  bool Typed() const { return typed_; }
  void SetTyped(bool typed) { typed_ = typed; }
  bool OwnsObjects() const { return owns_; }
  void SetOwnsObjects(bool owns) { owns_ = owns; }

 protected:
  std::shared_ptr<TQvFieldMetaData> Append();

  // Items are shared: a list that does not own its items keeps them alive
  // while it points at them, and an owning list's items stay valid for
  // whoever still holds one after a Clear.
  std::vector<std::shared_ptr<TQvFieldMetaData>> items_;

 private:
  bool typed_ = false;
  bool owns_ = true;
};

}  // namespace qv::flatapi
