// The connection's item events around an entity's post: a sink may refuse
// the post of an item the server holds; after the post the sinks learn
// that the item was created or changed.
//
// Sinks are outside code: a sink may read the item on another thread and
// wait for it, so they are asked and told with the entity's lock let go,
// never from inside it. The answer of the asking still decides the post
// that follows: should the entity become a changed posted item between the
// asking and the post (another thread's put), the sinks are asked again
// before anything is built, so no such post escapes them.
#include "client/framework/entity_object/own_changes.h"
#include "client/framework/entity_object/qv_base_field.h"

bool CQvBaseField::PostsPostedItem(bool onlyWhenModified) {
  return !virtual_ && (!onlyWhenModified || fields_.AnyModified() || HasOwnChanges(*this));
}

HRESULT CQvBaseField::WithUpdatingItemAsked(IDispatch* wrapper, bool onlyWhenModified,
                                            const std::function<HRESULT()>& body) {
  bool asked = false;
  bool askAnyway = false;
  // The subtype a new entity's required fields are judged by is asked with
  // the lock let go (subtype_answers.cpp); should another thread give the
  // entity another subtype before the lock is taken, it is asked again. A
  // few rounds at most, so that a post cannot be kept waiting.
  constexpr int kSubtypeRounds = 3;
  for (int subtypeRound = 1;; ++subtypeRound) {
    bool ask = false;
    if (wrapper && !asked) {
      if (askAnyway) {
        ask = true;
      } else {
        const qv::sys::CriticalSectionLock guard(lock_);
        ask = PostsPostedItem(onlyWhenModified);
      }
    }
    if (ask) {
      if (!services_.FireUpdatingItem(TableName(), wrapper)) {
        return Fail(1800, u"This method is disabled by event handler.");
      }
      asked = true;
    }
    bool isNew = false;
    {
      const qv::sys::CriticalSectionLock guard(lock_);
      isNew = virtual_;
    }
    if (isNew) PrepareCurrentSubtypeAnswers();
    const qv::sys::CriticalSectionLock guard(lock_);
    // Two sink rounds at most: the second asks whatever the state, so the
    // entity cannot slip past the sinks twice.
    if (wrapper && !asked && PostsPostedItem(onlyWhenModified)) {
      askAnyway = true;
      continue;
    }
    if (subtypeRound < kSubtypeRounds && !SubtypeAnswersKept()) continue;
    return body();
  }
}

void CQvBaseField::FirePosted(PostNotice notice, IDispatch* wrapper) {
  if (!wrapper || notice == PostNotice::kNone) return;
  if (notice == PostNotice::kCreated) {
    services_.FireAddItem(TableName(), wrapper);
  } else {
    services_.FireUpdateItem(TableName(), wrapper);
  }
}
