#pragma once
// The data provider as its field metadata sees it: the owner of one
// metadata list, with a current entity of the object model, the factory of
// its entities, its collection type, its read-only flag, its edit state,
// the hooks a form sets, the observers told when a field's value changed
// and the listeners told when a field's linked object changed. A provider
// of a collection of the connected project derives from it and fills the
// steps it needs; this class keeps only what the metadata relies on.
//
// A provider, its list and their items belong to the thread of the form or
// script that owns them, as the object model's entities do; none of them
// is shared between threads.
#include <functional>
#include <memory>
#include <vector>

#include "flatapi/late_binding/variant_value.h"
#include "platform/com/com_ptr.h"

namespace qv::flatapi {

class TQvDataProvider;
class TQvFieldsMetaData;

// Told when the value of a field changed: its index, or -1 for all.
class TQvProviderObserver {
 public:
  virtual ~TQvProviderObserver() = default;
  virtual void FieldChanged(TQvDataProvider& provider, int index) = 0;
};

class TQvDataProvider {
 public:
  // The collection type whose fields follow a requirement's type.
  static constexpr int kRequirements = 2;
  // Edit states: only editing matters to the metadata.
  static constexpr int kBrowsing = 1;
  static constexpr int kEditing = 2;

  using ValidateHook = std::function<void(int index, const Variant& value, bool& allow)>;
  using ReadOnlyHook = std::function<void(TQvDataProvider& provider, IDispatch* entity, bool& readOnly)>;
  using ChangeListener = std::function<void(TQvDataProvider& provider)>;

  // The provider owns its metadata list (a TQvFieldsMetaData or a
  // TRWFieldsMetaData).
  explicit TQvDataProvider(std::unique_ptr<TQvFieldsMetaData> metadata);
  virtual ~TQvDataProvider();
  TQvDataProvider(const TQvDataProvider&) = delete;
  TQvDataProvider& operator=(const TQvDataProvider&) = delete;

  // The entity the provider stands on, or null. This class answers the
  // one set last; a collection provider answers from its items.
  virtual CComPtr<IDispatch> CurrentEntity() const { return current_; }
  void SetCurrentEntity(IDispatch* entity) { current_ = entity; }

  // The factory of the entities (an IBaseFactory), or null.
  IUnknown* Factory() const { return factory_.get(); }
  void SetFactory(IUnknown* factory) { factory_ = factory; }

  int CollectionType() const { return collectionType_; }
  void SetCollectionType(int type) { collectionType_ = type; }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
  int EditState() const { return editState_; }
  void SetEditState(int state) { editState_ = state; }

  TQvFieldsMetaData& MetaData() const { return *metadata_; }

  // Asked before a value is set; a hook that clears `allow` refuses it.
  void SetValidateHook(ValidateHook hook) { validate_ = std::move(hook); }
  bool ValidateField(int index, const Variant& value) const;
  // Asked whether the current entity is read-only for this form.
  void SetReadOnlyHook(ReadOnlyHook hook) { readOnlyHook_ = std::move(hook); }
  bool IsEntityReadOnly(IDispatch* entity);

  // Observers are not owned; one removes itself before it goes.
  void AddObserver(TQvProviderObserver* observer);
  void RemoveObserver(TQvProviderObserver* observer);
  // A field's value changed (-1: all of them): the provider's own step,
  // then every observer.
  void FieldChanged(int index);

  void AddChangeListener(ChangeListener listener) { listeners_.push_back(std::move(listener)); }
  bool FieldsChanged() const { return fieldsChanged_; }
  void SetFieldsChanged(bool changed) { fieldsChanged_ = changed; }
  // A field's linked object changed: the flag is set and every listener told.
  void NotifyFieldsChanged();

  // Starts editing the current entity: unless already editing, and only
  // with a current entity and when not read-only, the before-edit step and
  // the entity's lock; a lock that refreshed the entity makes every field
  // read its value again. The provider is then editing. A refused lock
  // raises AutomationError and leaves the state as it was.
  void BeginEdit();

 protected:
  // Steps a provider fills: before the lock of an edit, after a lock that
  // refreshed the entity, and when one or all fields changed.
  virtual void BeforeEdit() {}
  virtual void AfterRefresh() {}
  virtual void AllFieldsChanged() {}
  virtual void OneFieldChanged(int /*index*/) {}

 private:
  std::unique_ptr<TQvFieldsMetaData> metadata_;
  CComPtr<IDispatch> current_;
  CComPtr<IUnknown> factory_;
  int collectionType_ = 0;
  bool readOnly_ = false;
  int editState_ = kBrowsing;
  ValidateHook validate_;
  ReadOnlyHook readOnlyHook_;
  std::vector<TQvProviderObserver*> observers_;
  std::vector<ChangeListener> listeners_;
  bool fieldsChanged_ = false;
};

}  // namespace qv::flatapi
