#pragma once
// A collection data provider: the entities of one collection of the
// connected project (the defects, the requirements ...) as a form or a
// workflow script sees them. It takes the connection's factory of its
// collection type, keeps the field metadata of that entity type, stands on
// a current entity of its item source and runs that entity's edit cycle
// (lock, change, post or cancel). It registers with a TQvConnection, which
// tells it of every change of the connection's state.
//
// Like its metadata, a provider belongs to the thread of the form that
// owns it.
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "flatapi/collection_provider/collection_observer.h"
#include "flatapi/collection_provider/filter_field_list.h"
#include "flatapi/collection_provider/item_source.h"
#include "flatapi/connection_component/connection_listener.h"
#include "flatapi/field_metadata/data_provider.h"
#include "flatapi/field_metadata/fields_metadata.h"

class QWidget;

namespace qv::flatapi {

class TQvConnection;

// The message a provider posts to its form when its fields are loaded
// and its own check does not settle them.
inline constexpr int kFieldsLoadedMessage = 32978;

// One field setting of a form: applied to the field of that name after
// every load of the fields.
struct TQvFieldInfo {
  std::string FieldName;
  bool ReadOnly = false;
  TQvFieldMetaData::ChangeEvent OnChange;
  TQvFieldMetaData::GetValueEvent OnGetValue;
};

class TQvWFCollectionProvider : public TQvDataProvider, private TQvConnectionListener {
 public:
  static constexpr int kClosed = 0;

  // Answers of the save question.
  static constexpr int kSavePost = 0;
  static constexpr int kSaveRetry = 1;
  static constexpr int kSaveKeepEditing = 2;
  static constexpr int kSaveDiscard = 3;

  using NotifyEvent = std::function<void(TQvWFCollectionProvider& provider)>;
  using FieldCreatedEvent = std::function<void(TQvWFCollectionProvider& provider, TQvFieldMetaData& metadata)>;
  using PostErrorEvent =
      std::function<void(TQvWFCollectionProvider& provider, std::exception_ptr error, bool& handled)>;

  // `owner` is the window that owns the provider, or null.
  explicit TQvWFCollectionProvider(QWidget* owner = nullptr, std::unique_ptr<TQvFieldsMetaData> metadata = nullptr);
  ~TQvWFCollectionProvider() override;

  // The connection it registers with (not owned; null: none).
  TQvConnection* Connection() const { return connection_; }
  void SetConnection(TQvConnection* connection);
  void SetCollectionType(int type);

  std::vector<TQvFieldInfo> FieldInfo;
  std::vector<TCalcFieldInfo> CalculatedFields;
  bool PostAutomatically = false;
  bool DesignMode = false;

  TQvItemSource& ItemSource() { return items_; }
  // Position of the current entity in the item source, from 1 (0: none).
  long CurrentIndex() const { return currentIndex_; }
  void SetCurrentIndex(long index);
  CComPtr<IDispatch> CurrentEntity() const override;
  TQvFieldMetaData* FieldByName(std::string_view name) const { return MetaData().Find(name); }

  // The observer also hears of the field changes; not owned.
  void AddCollectionObserver(TQvCollectionObserver* observer);
  void RemoveCollectionObserver(TQvCollectionObserver* observer);

  // The edit cycle. BeginEdit locks the current entity; Post stores its
  // changes (undone on the server's refusal) and answers whether it was
  // posted; Close ends the cycle and empties the item source.
  void BeginEdit();
  bool Post();
  void Close();

  // Takes the factory and loads the fields again.
  void ReloadFields();

  // The fields a filter of the collection may use: made on request, then
  // rebuilt with every reload of the fields (not following a type).
  TQvFilterFieldList& CreateFilterFieldList();
  TQvFilterFieldList* FilterFieldList() const { return filterFields_.get(); }
  // Rebuilds it for one entity type (a requirement type's id).
  void RebuildFilterFields(std::string_view typeId);

  FieldCreatedEvent OnFieldCreated;
  PostErrorEvent OnPostError;
  NotifyEvent OnAfterLoad;
  NotifyEvent OnAfterScroll;

 protected:
  // The save question before changes are posted: one of the answers
  // above (the retry answer posts at once, undoing on failure). Asked of the user when AskBeforeSave is set, else posting.
  virtual int SaveQuestion();
  // Drops the current entity's changes and its lock.
  virtual void CancelChanges();
  virtual void AfterPost() {}
  virtual void CloseEntity() {}
  // True when the provider settles the loaded fields itself, so that its
  // form need not be told.
  virtual bool FieldsSettled() { return false; }
  // Whether the application is being shut down.
  virtual bool ApplicationClosing() const;

 public:
  bool AskBeforeSave = false;

 private:
  void ConnectionChanged(TQvConnection& connection) override;
  void ConnectionGone(TQvConnection& connection) override;
  void ConnectionClosing(TQvConnection& connection) override;
  void FollowConnection();
  void TakeFactory();
  CComPtr<IList> FieldList();
  void SetState(int state);
  bool PostModified(IDispatch* entity);
  void ClearFieldCaches();
  void TellFieldsLoaded();
  template <class Tell>
  void TellObservers(Tell tell);

  QWidget* owner_;
  TQvConnection* connection_ = nullptr;
  TQvItemSource items_;
  long currentIndex_ = 0;
  std::vector<TQvCollectionObserver*> observers_;
  std::unique_ptr<TQvFilterFieldList> filterFields_;
};

}  // namespace qv::flatapi
