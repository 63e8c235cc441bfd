#pragma once
// CImpExpResourceInterface: a source and sink of rows of 8-bit texts for
// the import and export objects.
#include <string>
#include <vector>

class CImpExpResourceInterface {
 public:
  virtual ~CImpExpResourceInterface() = default;

  // False when the resource cannot be opened.
  virtual bool OpenForRead(const std::string& path) = 0;
  // Throws when the resource cannot be opened.
  virtual void OpenForWrite(const std::string& path) = 0;
  virtual void Close() = 0;
  // Appends the next row's fields; false when there is no further row.
  virtual bool ReadDataRow(std::vector<std::string>& fields) = 0;
  virtual void WriteDataRow(const std::vector<std::string>& values) = 0;
};
