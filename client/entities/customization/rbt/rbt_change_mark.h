#pragma once
// How an edit of a question or answer marks its set-up as changed. The
// customization makes one set-up per project and keeps it for the
// project's life, reloads included, so the set-up a question came from is
// the project's set-up; questions and answers hold its mark weakly, and
// one a client still holds after its customization is gone has no set-up
// to mark any more.
#include <atomic>
#include <memory>

#include "platform/automation/hresult.h"

namespace qv::customization::rbt {

using ChangeMark = std::shared_ptr<std::atomic<bool>>;
using ChangeMarkRef = std::weak_ptr<std::atomic<bool>>;

// Sets the mark; without a set-up: 5010 "Invalid project data pointer.".
HRESULT MarkChanged(const ChangeMarkRef& mark);

}  // namespace qv::customization::rbt
