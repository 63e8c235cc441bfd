#pragma once
// CFrecField: one record text kept in one column of a requirement. Every
// use loads it again from the column, so it always shows the column's
// current text; a save writes its text back as the user's change.
//
// The records live inside their requirement and are used on its callers'
// threads with no lock of the requirement held (the owner's reads and
// writes take it).
#include "client/core/text/cbstr.h"
#include "client/idl/rbt.h"
#include "platform/automation/hresult.h"
#include "platform/com/com_ptr.h"

namespace qv::requirements {

// What a record needs of the requirement it lives in.
class IFrecFieldOwner {
 public:
  virtual ~IFrecFieldOwner() = default;
  // The column's text as a client reads it.
  virtual HRESULT ReadColumn(const CBstr& column, CBstr& text) = 0;
  // The column's new text, a change the next post sends.
  virtual HRESULT WriteColumn(const CBstr& column, const CBstr& text) = 0;
  // The column's text as if the server had sent it: no change to post.
  virtual void SetColumnAsLoaded(const CBstr& column, const CBstr& text) = 0;
  // The project's risk-based testing set-up.
  virtual HRESULT CustomizationRbt(CComPtr<ICustomizationRBT2>& rbt) = 0;
};

class CFrecField {
 public:
  CFrecField(const char16_t* column, IFrecFieldOwner& owner) : column_(column), owner_(owner) {}
  virtual ~CFrecField() = default;
  CFrecField(const CFrecField&) = delete;
  CFrecField& operator=(const CFrecField&) = delete;

  // Cleared, then the defaults (fromDefaults, or an empty column) or the
  // column's record; loaded once that succeeded.
  HRESULT Load(bool fromDefaults = false);
  // The record's text into the column; E_FAIL when it was never loaded.
  HRESULT Save();
  const CBstr& Column() const { return column_; }
  bool Loaded() const { return loaded_; }

 protected:
  virtual HRESULT LoadDefaults() = 0;
  virtual HRESULT Parse(const CBstr& text) = 0;
  virtual HRESULT ToText(CBstr& text) = 0;
  virtual void Clear() = 0;
  // Runs before every load (the assessment takes its set-up here).
  virtual HRESULT BeforeLoad() { return S_OK; }

  IFrecFieldOwner& Owner() { return owner_; }

 private:
  bool loaded_ = false;
  const CBstr column_;
  IFrecFieldOwner& owner_;
};

}  // namespace qv::requirements
