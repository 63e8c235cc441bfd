// An entity's post: the record of its changes (CREATE for a new entity,
// POST for one the server holds), the send, and the server's answer
// applied. The post itself runs under the entity lock, which is
// re-entrant: the undo, the unlock and the field reads during it take it
// again. The connection's sinks are outside code and are asked and told
// with that lock let go (entity_post_events.cpp), so a sink may hand the
// item to another thread and wait for it.
#include "client/framework/entity_object/own_changes.h"
#include <string>
#include <utility>

#include "client/core/errors/warning_info.h"
#include "client/framework/entity_object/kept_error_info.h"
#include "client/framework/entity_object/qv_base_field.h"
#include "client/idl/entity_base.h"
#include "platform/com/com_ptr.h"
#include "platform/errors/com_error.h"
#include "platform/errors/errorinfo.h"

namespace {

constexpr LONG kVirtualFather = 6010;
constexpr LONG kRequiredBlank = 1307;
constexpr LONG kNotCreated = 1421;
constexpr char16_t kUnlockListEntities[] = u"UNLOCK_LIST_ENTITIES";

void ClearServerWarning() {
  CComPtr<IWarningInfo> warnings;
  if (SUCCEEDED(CWarningInfo::CreateInstance(nullptr, IID_IWarningInfo, reinterpret_cast<void**>(&warnings)))) {
    warnings->ClearWarning();
  }
}

// A mask the metadata leaves empty counts as "0".
CBstr MaskOf(IEntityServices& services, const CBstr& field, const char16_t* property) {
  CBstr mask;
  services.FieldProperty(field, property, mask);
  return mask.IsEmpty() ? CBstr(u"0") : mask;
}

// A version stamp as the number it counts; 0 for a text that is none.
LONG StampNumber(const CBstr& text) {
  LONG number = 0;
  for (const char16_t c : text.Str()) {
    if (c < u'0' || c > u'9' || number > 100000000) return 0;
    number = number * 10 + (c - u'0');
  }
  return number;
}

// The entity whose post this thread makes for a workflow's assignment
// (AutoPost after the assignment's put). A post that an entity class
// replaced reaches the framework's post further down the same call: the
// mark goes with the call, never with the entity, so another thread's
// post of the same entity keeps every check.
thread_local const CQvBaseField* workflowAssignmentPost = nullptr;

}  // namespace

HRESULT CQvBaseField::PostEx(IDispatch* wrapper, bool undoOnFailure, LONG flag) {
  return PostMarked(wrapper, undoOnFailure, flag, workflowAssignmentPost == this);
}

HRESULT CQvBaseField::PostAfterPut(IDispatch* wrapper, PutOrigin origin) {
  // The entity's own post, so that a class whose post does more than
  // store its row (an adapter, steps after the post) does it all here too.
  // The post a workflow's assignment makes is the workflow's own: a
  // required field it leaves blank does not stop it.
  struct Marked {
    const CQvBaseField* outer = workflowAssignmentPost;
    ~Marked() { workflowAssignmentPost = outer; }
  } marked;
  workflowAssignmentPost = IsWorkflowAssignment(origin) ? this : nullptr;
  return PostEx(wrapper, true, 0);
}

HRESULT CQvBaseField::PostMarked(IDispatch* wrapper, bool undoOnFailure, LONG flag, bool workflowAssignment) {
  // The required flags a create checks, before the lock is taken.
  RefreshTypedFieldProperties();
  const HRESULT prepared = PreparePostUnlocked();
  if (FAILED(prepared)) return prepared;
  PostNotice notice = PostNotice::kNone;
  const HRESULT result = WithUpdatingItemAsked(wrapper, true, [&] {
    // The mark lives only for this post, under the entity's lock: posts
    // on other threads keep every check.
    const bool outer = workflowPost_;
    workflowPost_ = outer || workflowAssignment;
    const HRESULT posted = PostLocked(wrapper, undoOnFailure, flag, notice);
    workflowPost_ = outer;
    return posted;
  });
  FirePosted(notice, wrapper);
  TellCreated();
  return notice == PostNotice::kNone ? result : OnPostedUnlocked(result);
}

HRESULT CQvBaseField::PostLocked(IDispatch* wrapper, bool undoOnFailure, LONG flag, PostNotice& notice) {
  ClearServerWarning();
  HRESULT result = S_FALSE;
  if (fields_.AnyModified() || HasOwnChanges(*this) || virtual_) {
    delayedError_ = false;
    CBstr record;
    HRESULT hr = BuildPostRecordLocked(CBstr(), record);
    if (hr != S_OK) return hr;
    CBstr answer;
    hr = _DoPost_(record, answer, flag);
    if (FAILED(hr)) {
      if (undoOnFailure) {
        const KeptErrorInfo kept;
        // The record asked the server to release the lock with the post;
        // the post did not happen, so the lock is released here, or the
        // server would keep it while the client believes it free.
        if (autoUnlock_ && lockState_.Locked()) {
          services_.UnlockEntity(*this);
          lockState_.Clear();
        }
        Undo();
      }
      return hr;
    }
    result = ApplyPostAnswer(answer, wrapper, notice);
  } else if (autoUnlock_ && lockState_.Locked() && !lockState_.LockedByOther()) {
    result = S_OK;
    if (typeInfo_.typeNumber != 0) {
      const HRESULT hr = services_.UnlockEntity(*this);
      if (FAILED(hr)) return hr;
    }
  }
  HRESULT warned = S_OK;
  ReadPendingWarning(&warned);
  return FAILED(warned) ? warned : ReportDelayedError(result);
}

HRESULT CQvBaseField::_DoPost_(const CBstr& record, CBstr& answer, LONG) {
  return services_.SendPost(*this, record, answer);
}

HRESULT CQvBaseField::CheckRequiredForCreate(bool subtypeRules) {
  const CBstr group = services_.UserGroup();
  for (const auto& [name, required] : required_) {
    if (required != VARIANT_TRUE) continue;
    if (subtypeRules && name.EqualsNoCase(u"TC_TEST_ORDER")) continue;
    if (subtypeRules && !typeInfo_.subtypeColumn.IsEmpty()) {
      CBstr subtype;
      bool hasSubtype = false;
      HRESULT hr = ReadSubtype(subtype, hasSubtype);
      if (FAILED(hr)) return hr;
      if (hasSubtype) {
        bool relevant = true;
        if (FAILED(hr = SubtypeRelevance(subtype, name, relevant))) return hr;
        if (!relevant) continue;
      } else {
        // Read as the field's assignment reads it ("Y"), or as a number.
        CBstr cross;
        services_.FieldProperty(name, u"SF_IS_CROSS_SUBTYPE", cross);
        if (!cross.IsYes() && StampNumber(cross) == 0) continue;
      }
    }
    CBstr value;
    if (fields_.GetValue(name, value) && !value.IsBlank()) continue;
    const bool noGroups = group == u"0";
    if (typeInfo_.typeNumber == 2 && MaskOf(services_, name, u"SF_IS_VISIBLE_IN_NEW_BUG") == u"0" && noGroups) {
      continue;
    }
    if (MaskOf(services_, name, u"SF_IS_VISIBLE_FOR_GROUPS") == u"0" && noGroups) continue;
    if (workflowPost_) continue;
    CBstr label;
    services_.FieldProperty(name, u"SF_USER_LABEL", label);
    return Fail(kRequiredBlank, u"Required field <%s> can not be empty or SPACE filled.", label.View());
  }
  return S_OK;
}

HRESULT CQvBaseField::_BeforePost_(const CBstr& inRecord, CBstr& record, IDispatch* wrapper, LONG) {
  record = CBstr();
  return WithUpdatingItemAsked(wrapper, false, [&] { return BuildPostRecordLocked(inRecord, record); });
}

HRESULT CQvBaseField::BuildPostRecordLocked(const CBstr& inRecord, CBstr& record) {
  record = CBstr();
  if (!fields_.AnyModified() && !HasOwnChanges(*this) && !virtual_) {
    if (autoUnlock_ && lockState_.Locked()) record = LockRequestOf(TableName(), CBstr(CBstr::FromVariant(id_)));
    return S_FALSE;
  }
  CFrec post;
  if (!inRecord.IsEmpty()) {
    post.SetText(inRecord);
    post.ReadRecord();
  }
  if (hasVirtualFather_) return Fail(kVirtualFather, u"No post allowed for object that has virtual father.");
  CFrec newValues;
  fields_.CollectNewValues(newValues);
  if (virtual_) {
    PrepareRequiredMap();
    const HRESULT hr = CheckRequiredForCreate();
    if (FAILED(hr)) return hr;
    post.Add(u"METHOD", u"CREATE");
    if (fields_.AnyModified()) post.Add(u"NEW_VALUES", newValues.WriteText());
  } else {
    post.Add(u"METHOD", u"POST");
    post.AddVariant(u"ID", id_);
    post.Add(u"NEW_VALUES", newValues.WriteText());
    CFrec oldValues;
    fields_.CollectOldValues(oldValues);
    post.Add(u"OLD_VALUES", oldValues.GetCount() > 0 ? oldValues.WriteText() : CBstr(u"*"));
    if (autoUnlock_) post.AddLong(u"UNLOCK", 1);
  }
  record = post.WriteText();
  postMark_ = fields_.TakePostMark();
  return S_OK;
}

HRESULT CQvBaseField::_AfterPost_(const CBstr& answer, IDispatch* wrapper, LONG) {
  PostNotice notice = PostNotice::kNone;
  HRESULT hr = S_OK;
  {
    const qv::sys::CriticalSectionLock guard(lock_);
    hr = ApplyPostAnswer(answer, wrapper, notice);
  }
  FirePosted(notice, wrapper);
  return SUCCEEDED(hr) ? OnPostedUnlocked(hr) : hr;
}

HRESULT CQvBaseField::ApplyPostAnswer(const CBstr& answer, IDispatch* wrapper, PostNotice& notice) {
  notice = PostNotice::kNone;
  // What the answered record took; a change made since stays to be posted.
  const std::uint64_t sent = std::exchange(postMark_, CFieldValueMap::kEveryChange);
  bool handled = false;
  const HRESULT offered = OfferPostAnswer(answer, wrapper, handled);
  if (handled) return offered;
  if (!wrapper && answer == kUnlockListEntities) {
    lockState_.Clear();
    return S_OK;
  }
  const bool created = virtual_;
  CFrec reply(answer);
  reply.ReadRecord();
  const CBstr& stampColumn = typeInfo_.versionStampColumn;
  if (virtual_) {
    const CBstr temporaryKey = GetKeyText();
    if (typeInfo_.keyType == VT_I4) {
      const LONG id = reply.GetLong(u"ID");
      if (id < 1) return Fail(kNotCreated, u"Server failed to create requested object");
      VariantClear(&id_);
      id_.vt = VT_I4;
      id_.lVal = id;
    } else {
      const CBstr& id = reply.Get(u"ID");
      if (id.IsEmpty()) return Fail(kNotCreated, u"Server failed to create requested object");
      VariantClear(&id_);
      id.CopyToVariant(&id_);
    }
    if (!typeInfo_.keyColumn.IsEmpty()) fields_.SetLoaded(typeInfo_.keyColumn, CBstr(id_));
    if (!stampColumn.IsEmpty()) fields_.SetLoaded(stampColumn, u"0");
    if (reply.Exists(u"FIELDS")) {
      // What the client changed is the client's: the server's echo of the
      // other fields fills them in.
      CFrec values(reply.Get(u"FIELDS"));
      values.ReadRecord();
      for (int i = 0; i < values.GetCount(); ++i) {
        const CBstr& name = values.GetNameAt(i);
        if (!fields_.IsModified(name)) fields_.SetLoaded(name, values.GetValueAt(i));
      }
    }
    virtual_ = false;
    new_ = false;
    MoveToCreatedKey(temporaryKey);
    if (const HRESULT created = OnAfterCreate(reply); FAILED(created)) return created;
  } else {
    // A record a list left waiting for the entity is older than the row the
    // server holds now. Each posted entity drops its own: a list's post is
    // sent by one of its items only.
    if (project_) project_->InvalidateDataCache(TableName(), GetKeyText(), 0);
    CBstr stamp;
    LONG next = 0;
    const bool stamped = !stampColumn.IsEmpty() && fields_.GetValue(stampColumn, stamp);
    if (stamped) {
      next = StampNumber(stamp) + 1;
      fields_.SetLoaded(stampColumn, CBstr(next));
    }
    if (reply.Exists(u"FIELDS")) fields_.ApplyRecord(reply.Get(u"FIELDS"), sent);
    // The answer's own stamp is the one before this post.
    if (stamped) fields_.SetLoaded(stampColumn, CBstr(next));
  }
  notice = created ? PostNotice::kCreated : PostNotice::kUpdated;
  fields_.ClearModifiedUpTo(sent);
  if (autoUnlock_) lockState_.Clear();
  return OnPostAnswer(answer);
}
