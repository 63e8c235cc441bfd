#pragma once
// Walk items kept as records: one-letter keys, numbers in decimal. The
// short form holds the name, flags and level; the long form adds the time,
// the size and the error. A folder record may carry its children's record
// text under "I".
#include "client/core/files/file_visitor.h"
#include "client/core/text/cbstr.h"

class CFrec;

namespace NAuxiliary {

class IFRecFileInfoBridge {
 public:
  virtual ~IFRecFileInfoBridge() = default;
  // The item of the record's current entries; a missing or empty N raises
  // E_INVALIDARG "Attribute '%s' is missing".
  virtual CFileInfo FRecMakeFileInfo(const CFrec& record) const = 0;
  // The folder's record with its children's text; empty children raise
  // E_INVALIDARG "The children list is empty for the folder '%s'".
  virtual CBstr FRecMakeEntered(const CFileInfo& folder, const CBstr& children) const = 0;
  virtual CBstr FRecMakeRecord(const CFileInfo& item) const = 0;
};

class CFRecFileInfoShort : public IFRecFileInfoBridge {
 public:
  static const CFRecFileInfoShort& Instance();
  CFileInfo FRecMakeFileInfo(const CFrec& record) const override;
  CBstr FRecMakeEntered(const CFileInfo& folder, const CBstr& children) const override;
  CBstr FRecMakeRecord(const CFileInfo& item) const override;

 protected:
  explicit CFRecFileInfoShort(bool longForm) : long_(longForm) {}
  CFRecFileInfoShort() = default;

 private:
  void Write(const CFileInfo& item, CFrec& record) const;
  bool long_ = false;
};

// Times and sizes are written whole (64 bits), never cut to their low word.
class CFRecFileInfoLong : public CFRecFileInfoShort {
 public:
  static const CFRecFileInfoLong& Instance();

 private:
  CFRecFileInfoLong() : CFRecFileInfoShort(true) {}
};

}  // namespace NAuxiliary
