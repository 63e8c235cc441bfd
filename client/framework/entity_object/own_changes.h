#pragma once
// Changes an entity class keeps beside its field values, which a post
// sends as well (a change set's pending defect links). An entity class
// that has such changes derives from IOwnChanges; the entity counts as
// modified while it has any, and its post goes out for them alone.
class CQvBaseField;

class IOwnChanges {
 public:
  // Asked under the entity's lock.
  virtual bool HasOwnChanges() = 0;

 protected:
  ~IOwnChanges() = default;
};

// Whether the entity is of such a class and has changes of its own now.
bool HasOwnChanges(CQvBaseField& entity);
