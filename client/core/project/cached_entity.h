#pragma once
// What the object caches need from an entity object: whether it holds
// changes that are not saved yet. Such an entity is never evicted.
class ICachedEntity {
 public:
  virtual ~ICachedEntity() = default;
  virtual bool IsAnyFieldModified() const = 0;
};
