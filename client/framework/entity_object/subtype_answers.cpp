// The subtype questions of an entity, asked with its lock let go. The first
// question to a subtype object builds the subtype's fields from its table's
// factory under that factory's lock, which comes before any entity's: a
// question asked under the entity's lock could wait for a factory whose
// holder waits for this entity. So the outer calls (a post, a put, a
// verification) ask before they take the lock and keep the answers, and
// what runs under the lock reads them. A question no kept answer covers
// (a put that outside code makes while it holds the entity's lock, or a
// subtype that another thread keeps changing while a post waits for the
// lock) is still asked, as it always was.
#include "client/framework/entity_object/qv_base_field.h"

HRESULT CQvBaseField::PrepareSubtypeAnswers(const CBstr& subtype) {
  if (typeInfo_.subtypeColumn.IsEmpty() || subtype.IsEmpty()) return S_FALSE;
  if (lock_.HeldByThisThread()) return S_FALSE;
  std::vector<CBstr> names;
  {
    const qv::sys::CriticalSectionLock guard(lock_);
    names = fields_.Names();
    for (const auto& [name, required] : required_) names.push_back(name);
  }
  SubtypeAnswers answers;
  for (const CBstr& name : names) {
    bool relevant = false;
    const HRESULT hr = services_.IsFieldRelevantToSubtype(TableName(), subtype, name, relevant);
    answers.relevant[name] = {hr, relevant};
  }
  answers.named = services_.SubtypeName(TableName(), subtype, answers.name);
  const qv::sys::CriticalSectionLock guard(lock_);
  subtypeAnswers_[subtype] = std::move(answers);
  return S_OK;
}

HRESULT CQvBaseField::PrepareCurrentSubtypeAnswers() {
  if (typeInfo_.subtypeColumn.IsEmpty() || lock_.HeldByThisThread()) return S_FALSE;
  CBstr subtype;
  bool hasSubtype = false;
  const HRESULT hr = ReadSubtype(subtype, hasSubtype);
  if (FAILED(hr) || !hasSubtype) return hr;
  return PrepareSubtypeAnswers(subtype);
}

bool CQvBaseField::SubtypeAnswersKept() {
  const qv::sys::CriticalSectionLock guard(lock_);
  if (typeInfo_.subtypeColumn.IsEmpty() || !virtual_) return true;
  CBstr subtype;
  bool hasSubtype = false;
  if (FAILED(ReadSubtype(subtype, hasSubtype)) || !hasSubtype) return true;
  return subtypeAnswers_.count(subtype) > 0;
}

HRESULT CQvBaseField::SubtypeRelevance(const CBstr& subtype, const CBstr& field, bool& relevant) {
  relevant = false;
  if (lock_.HeldByThisThread()) {
    const auto kept = subtypeAnswers_.find(subtype);
    if (kept != subtypeAnswers_.end()) {
      const auto answer = kept->second.relevant.find(field);
      if (answer != kept->second.relevant.end()) {
        relevant = answer->second.second;
        return answer->second.first;
      }
    }
  }
  return services_.IsFieldRelevantToSubtype(TableName(), subtype, field, relevant);
}

HRESULT CQvBaseField::SubtypeNameOf(const CBstr& subtype, CBstr& name) {
  name = CBstr();
  if (lock_.HeldByThisThread()) {
    const auto kept = subtypeAnswers_.find(subtype);
    if (kept != subtypeAnswers_.end()) {
      name = kept->second.name;
      return kept->second.named;
    }
  }
  return services_.SubtypeName(TableName(), subtype, name);
}
