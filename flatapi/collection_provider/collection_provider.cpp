/*
 * Keeps the field metadata, current entity and edit state of one collection in step with a
 * connection. A change of the connection takes the factory and loads the fields again, and a lost
 * connection also closes the provider. Moving the current index clears the cached field values.
 * Post unlocks an unchanged entity or hands a changed one to PostModified, which asks, stores and
 * returns to browsing. After construction, state changes go through SetState or BeginEdit, so that
 * the collection observers hear of them.
 */
#include "flatapi/collection_provider/collection_provider.h"

#include <QApplication>
#include <QWidget>
#include <algorithm>

#include "client/idl/entity_base.h"
#include "client/idl/factory_base.h"
#include "client/idl/list.h"
#include "client/idl/connection.h"
#include "flatapi/collection_provider/collection_types.h"
#include "flatapi/connection_component/qv_connection.h"
#include "flatapi/field_metadata/interface_calls.h"
#include "flatapi/late_binding/late_call.h"
#include "platform/system/clock.h"
#include "shared/text/translate.h"
#include "shared/ui/context/messages.h"
#include "shared/ui/flat_buttons/modal_result.h"
#include "shared/ui/message_box/message_dialog.h"

namespace qv::flatapi {

using metadata::BstrArg;
using metadata::Check;
using metadata::FaceOf;
using metadata::IsTrue;
using metadata::RequiredFaceOf;

namespace {

// How long a post waits while the application shuts down, so that the
// object model's own work after the post can end before the process does.
constexpr DWORD kShutdownPostWaitMs = 5000;

}  // namespace

TQvWFCollectionProvider::TQvWFCollectionProvider(QWidget* owner, std::unique_ptr<TQvFieldsMetaData> metadata)
    : TQvDataProvider(std::move(metadata)), owner_(owner) {
  TQvDataProvider::SetEditState(kClosed);
}

TQvWFCollectionProvider::~TQvWFCollectionProvider() {
  if (connection_) connection_->RemoveProvider(this);
}

void TQvWFCollectionProvider::SetConnection(TQvConnection* connection) {
  if (connection == connection_) return;
  // Leaving the old connection first keeps the provider registered with one connection at most,
  // the one the destructor removes it from.
  if (connection_) connection_->RemoveProvider(this);
  connection_ = connection;
  if (connection_) connection_->AddProvider(this);
  FollowConnection();
}

void TQvWFCollectionProvider::SetCollectionType(int type) {
  if (type == CollectionType()) return;
  TQvDataProvider::SetCollectionType(type);
  if (connection_) ReloadFields();
}

void TQvWFCollectionProvider::ConnectionGone(TQvConnection& connection) {
  // Cleared without RemoveProvider, so that neither the destructor nor a later SetConnection calls
  // a connection that is gone.
  if (&connection == connection_) connection_ = nullptr;
}

void TQvWFCollectionProvider::ConnectionClosing(TQvConnection& connection) {
  // The edit ends while the project is still open, so that it can still be
  // posted (or its lock given back) before the connection goes.
  if (&connection == connection_ && EditState() == kEditing) Close();
}

void TQvWFCollectionProvider::ConnectionChanged(TQvConnection&) { FollowConnection(); }

void TQvWFCollectionProvider::FollowConnection() {
  // Without a live connection the reload leaves no factory and no fields, and Close then empties
  // the items and tells the observers.
  ReloadFields();
  if (!connection_ || !connection_->Connected()) Close();
}

void TQvWFCollectionProvider::TakeFactory() {
  // Dropped before any early return, so that a factory of the former connection or type is not
  // kept when no new one can be had.
  SetFactory(nullptr);
  if (!connection_ || !connection_->Connected()) return;
  const TCollectionTypeInfo info = CollectionTypeInfo(CollectionType());
  const CComPtr<IQvConnection> connection = connection_->GetConnection();
  if (info.factory.empty() || !connection) return;
  const CComPtr<IDispatch> factory(GetObjectProperty(connection.get(), info.factory).AsObject());
  SetFactory(RequiredFaceOf<IBaseFactory>(factory.get()).get());
}

CComPtr<IList> TQvWFCollectionProvider::FieldList() {
  CComPtr<IList> fields;
  // The factory's own list is preferred; the table name serves types without a factory. Type 9,
  // for example, asks the connection for the fields of "RUN", while type 7 has neither and gets
  // null.
  if (IUnknown* factory = Factory()) {
    Check(RequiredFaceOf<IBaseFactory>(factory)->get_Fields(&fields));
    return fields;
  }
  const TCollectionTypeInfo info = CollectionTypeInfo(CollectionType());
  const CComPtr<IQvConnection> connection = connection_ ? connection_->GetConnection() : nullptr;
  if (info.table.empty() || !connection || !connection_->Connected()) return nullptr;
  Check(connection->get_Fields(BstrArg(info.table), &fields));
  return fields;
}

void TQvWFCollectionProvider::ReloadFields() {
  TakeFactory();
  TQvFieldsMetaData& list = MetaData();
  // Cleared even when no new list can be had, so that a disconnected provider shows no stale
  // fields.
  list.Clear();
  const CComPtr<IList> fields = FieldList();
  if (fields) {
    list.LoadFields(fields.get(), true);
    list.AddCalculated(CalculatedFields);
    for (int index = 0; index < list.Count(); ++index) {
      TQvFieldMetaData* item = list.Items(index);
      item->SetProvider(this);
      if (OnFieldCreated) OnFieldCreated(*this, *item);
    }
    TellObservers([this](TQvCollectionObserver& o) { o.FieldsReloaded(*this); });
    if (filterFields_) filterFields_->Rebuild(*this);
    if (OnAfterLoad) OnAfterLoad(*this);
    list.SetTyped(false);
  }
  if (DesignMode) return;
  // Loading fills the metadata list anew, so the form's handlers must be attached after each
  // reload. A name that is not among the loaded fields is passed over.
  for (const TQvFieldInfo& info : FieldInfo) {
    if (!info.OnChange && !info.OnGetValue) continue;
    if (TQvFieldMetaData* item = list.Find(info.FieldName)) {
      item->SetInfoReadOnly(info.ReadOnly);
      item->OnChange = info.OnChange;
      item->OnGetValue = info.OnGetValue;
    }
  }
  if (!FieldsSettled()) TellFieldsLoaded();
}

TQvFilterFieldList& TQvWFCollectionProvider::CreateFilterFieldList() {
  if (!filterFields_) {
    filterFields_ = std::make_unique<TQvFilterFieldList>();
    filterFields_->Rebuild(*this);
  }
  return *filterFields_;
}

void TQvWFCollectionProvider::RebuildFilterFields(std::string_view typeId) {
  CreateFilterFieldList().Rebuild(*this, true, typeId);
}

void TQvWFCollectionProvider::TellFieldsLoaded() {
  QWidget* window = owner_ ? owner_->window() : nullptr;
  if (window) qv::ui::PostUIMessage(window, kFieldsLoadedMessage, 0, 0);
  QWidget* active = QApplication::activeWindow();
  // The active window may be another one than the form's; it is told too, but the form's own
  // window does not get the message twice.
  if (active && active != window) qv::ui::PostUIMessage(active, kFieldsLoadedMessage, 0, 0);
}

template <class Tell>
void TQvWFCollectionProvider::TellObservers(Tell tell) {
  // An observer may leave while it is told.
  const std::vector<TQvCollectionObserver*> told = observers_;
  for (TQvCollectionObserver* observer : told) {
    // Looked up in the live list, not the copy: an observer removed by an earlier one's handler is
    // skipped, and one added meanwhile waits for the next event.
    if (std::find(observers_.begin(), observers_.end(), observer) != observers_.end()) tell(*observer);
  }
}

void TQvWFCollectionProvider::AddCollectionObserver(TQvCollectionObserver* observer) {
  if (!observer || std::find(observers_.begin(), observers_.end(), observer) != observers_.end()) return;
  observers_.push_back(observer);
  AddObserver(observer);
}

void TQvWFCollectionProvider::RemoveCollectionObserver(TQvCollectionObserver* observer) {
  observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
  RemoveObserver(observer);
}

void TQvWFCollectionProvider::SetState(int state) {
  const int old = EditState();
  if (old == state) return;
  TQvDataProvider::SetEditState(state);
  TellObservers([this, old](TQvCollectionObserver& o) { o.StateChanged(*this, old); });
}

CComPtr<IDispatch> TQvWFCollectionProvider::CurrentEntity() const {
  if (currentIndex_ < 1) return nullptr;
  return items_.Item(currentIndex_);
}

void TQvWFCollectionProvider::SetCurrentIndex(long index) {
  if (index == currentIndex_) return;
  currentIndex_ = index;
  // Done before anyone is told, so that an observer reading a field does not get the value cached
  // for the previous entity.
  ClearFieldCaches();
  TellObservers([this](TQvCollectionObserver& o) { o.Scrolled(*this); });
  if (OnAfterScroll) OnAfterScroll(*this);
  // Moving onto an entity opens a closed provider; an index with no entity leaves it closed.
  if (EditState() == kClosed && CurrentEntity()) SetState(kBrowsing);
}

void TQvWFCollectionProvider::ClearFieldCaches() {
  for (int index = 0; index < MetaData().Count(); ++index) {
    TQvFieldMetaData* item = MetaData().Items(index);
    item->SetValueLoaded(false);
    item->SetPosted(false);
  }
}

void TQvWFCollectionProvider::BeginEdit() {
  const int old = EditState();
  // The base call can change the state without passing through SetState, so the change is found
  // here by comparing.
  TQvDataProvider::BeginEdit();
  if (EditState() != old) {
    TellObservers([this, old](TQvCollectionObserver& o) { o.StateChanged(*this, old); });
  }
}

int TQvWFCollectionProvider::SaveQuestion() {
  if (!AskBeforeSave) return kSavePost;
  using qv::ui::TMsgDlgBtn;
  const int answer = qv::ui::MessageDlg(QString::fromStdString(qv::shared::Translate("Do you want to save the changes?")),
                                        qv::ui::TMsgDlgType::mtConfirmation,
                                        {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbCancel});
  switch (answer) {
    case qv::ui::mrYes:
      return kSavePost;
    case qv::ui::mrNo:
      return kSaveDiscard;
    default:
      return kSaveKeepEditing;
  }
}

void TQvWFCollectionProvider::CancelChanges() {
  const CComPtr<IDispatch> entity = CurrentEntity();
  if (!entity) return;
  const CComPtr<IBaseField> face = RequiredFaceOf<IBaseField>(entity.get());
  // Undone before the lock is given back, so that the entity is not unlocked with changes still on
  // it.
  Check(face->Undo());
  Check(face->UnLockObject());
}

bool TQvWFCollectionProvider::ApplicationClosing() const { return QCoreApplication::closingDown(); }

bool TQvWFCollectionProvider::Post() {
  TellObservers([this](TQvCollectionObserver& o) { o.BeforePostOrCancel(*this); });
  const CComPtr<IDispatch> entity = CurrentEntity();
  // With nothing current there is nothing to store, which counts as success and leaves the state
  // as it is.
  if (!entity) return true;
  const CComPtr<IBaseField> face = RequiredFaceOf<IBaseField>(entity.get());
  VARIANT_BOOL modified = VARIANT_FALSE;
  Check(face->get_Modified(&modified));
  if (!IsTrue(modified)) {
    // Nothing to store: the lock goes without a post request.
    Check(face->UnLockObject());
    SetState(kBrowsing);
    return true;
  }
  return PostModified(entity.get());
}

bool TQvWFCollectionProvider::PostModified(IDispatch* entity) {
  bool posted = true;
  try {
    const int answer = SaveQuestion();
    switch (answer) {
      case kSaveKeepEditing:
        // Returns past the clearing at the end, so the cached values and the edit state stay and
        // the edit goes on.
        return false;
      case kSaveDiscard:
        CancelChanges();
        ClearFieldCaches();
        SetState(kBrowsing);
        return false;
      default:
        break;
    }
    VARIANT_BOOL isNew = VARIANT_FALSE;
    Check(RequiredFaceOf<IBaseField>(entity)->get_Virtual(&isNew));
    const CComPtr<IFactoryList> list = FaceOf<IFactoryList>(items_.List());
    // A new entity is posted through the item list when the source takes additions and its list
    // can post; otherwise the entity posts itself.
    if (answer == kSavePost && IsTrue(isNew) && items_.CanAdd() && list) {
      Check(list->Post());
      if (items_.KeepPosted()) {
        // The posted entity takes the current one's place. With 3 items and position 2, it is
        // added as the 4th and swapped with the 2nd, and the old one, now 4th, is removed.
        items_.Add(entity);
        items_.Swap(items_.Count(), currentIndex_);
        items_.Remove(items_.Count());
      }
    } else {
      Check(RequiredFaceOf<IBaseField3>(entity)->Post(VARIANT_TRUE));
    }
    AfterPost();
    if (ApplicationClosing()) Sleep(kShutdownPostWaitMs);
  } catch (...) {
    // Whatever the save question, the post or AfterPost throws arrives here. Unhandled, it is
    // thrown on before the caches and state below are changed; handled, the provider returns to
    // browsing and the answer is false.
    bool handled = false;
    if (OnPostError) OnPostError(*this, std::current_exception(), handled);
    if (!handled) throw;
    posted = false;
  }
  ClearFieldCaches();
  SetState(kBrowsing);
  return posted;
}

void TQvWFCollectionProvider::Close() {
  if (connection_ && connection_->Connected() && EditState() == kEditing) {
    if (PostAutomatically) {
      Post();
    } else {
      // Post tells the observers itself, so this is done here only for the cancelling branch.
      TellObservers([this](TQvCollectionObserver& o) { o.BeforePostOrCancel(*this); });
      CancelChanges();
    }
    CloseEntity();
  } else {
    TellObservers([this](TQvCollectionObserver& o) { o.BeforePostOrCancel(*this); });
  }
  items_.Clear();
  // Set directly rather than through SetCurrentIndex, so that the observers are told even when the
  // index was already 0.
  currentIndex_ = 0;
  TellObservers([this](TQvCollectionObserver& o) { o.Scrolled(*this); });
  if (OnAfterScroll) OnAfterScroll(*this);
  SetState(kClosed);
}

}  // namespace qv::flatapi
