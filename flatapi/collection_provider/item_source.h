#pragma once
// Where a collection provider takes its entities from: a list of the
// object model (a factory's NewList), positions counted from 1. New
// entities may be added to it; emptying lets the list go.
#include "client/idl/zeph.h"
#include "platform/com/com_ptr.h"

namespace qv::flatapi {

class TQvItemSource {
 public:
  TQvItemSource() = default;
  explicit TQvItemSource(IList* list) : list_(list) {}

  void SetList(IList* list) { list_ = list; }
  IList* List() const { return list_.get(); }
  long Count() const;
  // The entity at a position from 1, or null outside the list.
  CComPtr<IDispatch> Item(long index) const;
  // Whether new entities go into the list (and are posted with it).
  bool CanAdd() const { return canAdd_; }
  void SetCanAdd(bool canAdd) { canAdd_ = canAdd; }
  // Whether a posted new entity is put back at the current position.
  bool KeepPosted() const { return keepPosted_; }
  void SetKeepPosted(bool keep) { keepPosted_ = keep; }
  void Add(IDispatch* entity);
  void Swap(long first, long second);
  void Remove(long index);
  void Clear() { list_ = nullptr; }

 private:
  CComPtr<IList> list_;
  bool canAdd_ = false;
  bool keepPosted_ = true;
};

}  // namespace qv::flatapi
