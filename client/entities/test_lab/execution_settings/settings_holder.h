#pragma once
// The entity that holds an execution-settings text (a test set, or a test
// instance) as the settings objects reach it: its field of the text, read
// and written through its IBaseField, and the lock every settings object
// over the same holder shares. A change reads the text again, changes one
// section and writes the whole text back, so two objects over one holder
// must not interleave: each change runs under the holder's lock. The
// holder is not posted here; its own auto-post applies.
//
// The stored text is one record of sections ("THISDATA", "DFLTDATA"), each
// the text of a nested record of "PLANNEDTIME", "PLANNEDDATE",
// "PLANNEDDURATION" and one event record per event type ("EVENT_1" to
// "EVENT_4": "ACTION" and "PARAM_n").
#include <memory>

#include "client/core/records/frec.h"
#include "client/core/text/cbstr.h"
#include "client/idl/entity_base.h"
#include "platform/com/com_ptr.h"
#include "platform/locks/ranked.h"

class CSettingsHolder {
 public:
  // The holder's lock: one per holder entity (its key text) and column in
  // the process, for as long as a settings object over it lives.
  using HolderLock = qv::locks::RecursiveMutex;

  // Binds to the holder object (E_INVALIDARG when it has no IBaseField)
  // and the column of its text.
  HRESULT Bind(IDispatch* holder, const CBstr& column);
  bool Bound() const { return field_.get() != nullptr; }
  HolderLock& Lock() const { return *lock_; }

  // The holder's field as its value; the holder's failure unchanged.
  HRESULT GetField(const CBstr& column, VARIANT* value) const;
  HRESULT PutField(const CBstr& column, const VARIANT& value) const;
  // The section of the stored text, ready to be read (no record for an
  // empty text or a missing section).
  HRESULT ReadSection(const CBstr& section, CFrec& record) const;
  // The section replaced (added when missing) in the text read again, and
  // the whole text written back.
  HRESULT WriteSection(const CBstr& section, const CFrec& record) const;

 private:
  HRESULT ReadText(CBstr& text) const;

  CComPtr<IBaseField> field_;
  CBstr column_;
  std::shared_ptr<HolderLock> lock_;
};

// The event record of a section ("EVENT_" and the type), ready to be read.
void ReadEventRecord(const CFrec& section, LONG eventType, CFrec& event);
CBstr EventKey(LONG eventType);
