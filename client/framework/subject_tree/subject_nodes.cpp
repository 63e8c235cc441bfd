/*
 * One shared maker function is kept here behind a lock, and CreateSubjectNode checks what it makes
 * before a caller sees it.
 */
#include "client/framework/subject_tree/subject_nodes.h"

#include <mutex>
#include <utility>
#include "platform/locks/ranked.h"

namespace {

struct Maker {
  qv::locks::Mutex lock{qv::locks::Rank::kLeaf, "subject nodes"};
  SubjectNodeCreator creator;
};

Maker& NodeMaker() {
  static Maker maker;
  return maker;
}

}  // namespace

void SetSubjectNodeCreator(SubjectNodeCreator creator) {
  Maker& maker = NodeMaker();
  const std::lock_guard guard(maker.lock);
  maker.creator = std::move(creator);
}

HRESULT CreateSubjectNode(IDispatch* folder, const CRemApiLinkXPtr& link, IDispatch** node) {
  if (!node) return E_POINTER;
  *node = nullptr;
  if (!folder) return E_POINTER;
  // The copy lets the maker run without the leaf lock and keeps it alive if it is replaced
  // meanwhile.
  SubjectNodeCreator creator;
  {
    Maker& maker = NodeMaker();
    const std::lock_guard guard(maker.lock);
    creator = maker.creator;
  }
  if (!creator) return REGDB_E_CLASSNOTREG;
  const HRESULT hr = creator(folder, link, node);
  // A node left by a failed maker is released here, so callers free nothing on failure.
  if (FAILED(hr) && *node) {
    (*node)->Release();
    *node = nullptr;
  }
  if (SUCCEEDED(hr) && !*node) return E_UNEXPECTED;
  return hr;
}
