#pragma once
// CIniFile: an ini file read once into memory. Sections map keys to values;
// section and key names are compared without regard to case, so names that
// differ only in case are one entry. Changes stay in memory, except those
// made through WriteValue, which also writes them into the file read.
//
// Reading follows the client's own rules rather than the platform's
// profile calls: everything from the first ";" of a line is a comment (also
// inside a value), a line holding "[" and "]" starts the section named
// between the first "[" and the last "]", and a line holding "=" is a key
// (before the first "=") and a value (after it), both trimmed. A line may be
// both. Keys before the first section header belong to the first section;
// a section named twice keeps only the keys of its last occurrence; a key
// named twice in a section keeps its last value. Lines may be of any length.
//
// Safe between threads. The current section is shared by every reader, so
// code on other threads names its section (GetValue) instead of setting
// the current one and calling GetClientIniValue.
#include <map>
#include <shared_mutex>
#include <string>

#include "client/core/text/cbstr.h"
#include "platform/text/case.h"
#include "platform/locks/ranked.h"

class CIniFile {
 public:
  CIniFile() = default;
  virtual ~CIniFile();
  CIniFile(const CIniFile&) = delete;
  CIniFile& operator=(const CIniFile&) = delete;

  // Loads the file (a UTF-8 text; the path native or with backslashes) over
  // what the object holds; false, with nothing changed, when it cannot be
  // opened.
  bool ReadIniFile(WideArg path);

  // The empty text when the section or the key is missing.
  CBstr GetValue(WideArg section, WideArg key) const;
  // Creates the section and the key when needed.
  void SetValue(WideArg section, WideArg key, WideArg value);
  // SetValue, then the same key written into the file the object was read
  // from (its other lines kept as they are); false when no file was read or
  // it cannot be written.
  bool WriteValue(WideArg section, WideArg key, WideArg value);
  bool IniSectionExists(WideArg section) const;

  void SetCurrentSection(WideArg section);
  CBstr GetCurrentSection() const;
  // GetValue in the current section.
  CBstr GetClientIniValue(WideArg key) const;

  const std::u16string& Path() const { return path_; }

 private:
  using Section = std::map<std::u16string, std::u16string, qv::text::NoCaseLess>;
  using Sections = std::map<std::u16string, Section, qv::text::NoCaseLess>;

  mutable qv::locks::SharedMutex mutex_{qv::locks::Rank::kLeaf, "ini file"};
  std::u16string path_;
  std::u16string currentSection_;
  Sections sections_;
};

// The module-wide ini object: the client ini file read at start-up.
CIniFile& ClientIni();
