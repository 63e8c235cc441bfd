#pragma once
// CRelatedOnPost<Base>: an entity whose post answer may name other
// entities the post changed (RELATED_MODIFIED_ENTITIES, related_entities.h).
// The record is kept while the post holds the entity's lock and applied
// to the project's caches once the post has let it go.
#include <memory>
#include <mutex>
#include <span>
#include <utility>

#include "client/core/errors/log_queue.h"
#include "client/core/errors/log_record.h"
#include "client/core/link/server_link.h"
#include "client/entities/releases/analysis_rules/related_entities.h"
#include "platform/locks/ranked.h"

namespace analysis {

template <class Base>
class CRelatedOnPost : public Base {
 public:
  // args: the base's own.
  template <class... Args>
  explicit CRelatedOnPost(CRemApiLinkXPtr link, Args&&... args)
      : Base(std::forward<Args>(args)...), relatedLink_(std::move(link)) {}

 protected:
  // The tables the class brings in line, in that order.
  virtual std::span<const RelatedTable> RelatedTables() = 0;

  HRESULT OnPostAnswer(const CBstr& answer) override {
    const CBstr related = RelatedModifiedOf(answer);
    const std::lock_guard guard(relatedLock_);
    related_ = related;
    return S_OK;
  }
  HRESULT OnPostedUnlocked(HRESULT result) override {
    CBstr related;
    {
      const std::lock_guard guard(relatedLock_);
      related = std::move(related_);
      related_ = CBstr();
    }
    if (FAILED(result)) return result;
    const HRESULT applied = ApplyRelatedModified(relatedLink_, related, RelatedTables());
    if (FAILED(applied)) {
      // The server has made the post: what the caches keep of the entities
      // it changed is only stale, and they are read again once they age out.
      CLogRecord record("RelatedModifiedEntities", true, true, true, this, g_pLogMQ);
      record.AddError(applied, u"The cached entities the post changed could not be brought in line.");
    }
    return result;
  }

 private:
  const CRemApiLinkXPtr relatedLink_;
  qv::locks::Mutex relatedLock_{qv::locks::Rank::kLeaf, "entity related entities"};
  CBstr related_;
};

}  // namespace analysis
