#pragma once
// CCSVResource: rows of 8-bit texts in a comma-separated file that starts
// with a version line. Every value is written in double quotes with its
// double quotes doubled; lines end in CR LF.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "client/core/csv/imp_exp_resource.h"

class CCSVResource : public CImpExpResourceInterface {
 public:
  CCSVResource() = default;
  ~CCSVResource() override = default;

  // Consumes the first line when it begins with "Version" (case included)
  // and keeps it as the version; otherwise the first line is data.
  bool OpenForRead(const std::string& path) override;
  // Writes "Version 1.0". Throws CGenException (16389, "Cannot open file
  // <path>") when the file cannot be made; nothing is open then.
  void OpenForWrite(const std::string& path) override;
  // Throws CGenException (16389, "Failed to write to file. Reason : " and
  // the system's reason) when a file opened for writing cannot be
  // completed; the file is closed either way.
  void Close() override;
  bool ReadDataRow(std::vector<std::string>& fields) override;
  // Nothing for an empty list or without an open file. Throws as Close
  // when the row cannot be written.
  void WriteDataRow(const std::vector<std::string>& values) override;

  static std::string EncodeToCsv(const std::string& value);

  const std::string& Version() const noexcept { return version_; }
  const std::string& Path() const noexcept { return path_; }

 private:
  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };

  bool ReadAndParseLineFromFile(std::vector<std::string>& fields);

  std::unique_ptr<std::FILE, FileCloser> file_;
  std::string path_;
  std::string version_;
  bool writing_ = false;
};
