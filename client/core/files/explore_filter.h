#pragma once
// Explore filters: which files and folders a folder-tree walk selects. A
// filter names a folder (ending with a backslash, ".\" for the base
// itself), a name or pattern, name patterns to leave out, and option bits.
#include <string>
#include <string_view>
#include <vector>

#include "client/core/files/file_path.h"

namespace NAuxiliary {

// Filter flags.
enum : unsigned {
  kFilterRecursive = 0x01,  // option r
  kFilterWildcard = 0x02,   // the name holds '*' or '?'
  kFilterMark = 0x04,       // option s
  kFilterMarkFiles = 0x08,  // option n
  kFilterAllBelow = 0x10,   // option R, always with r
  kFilterNoEmpty = 0x20,    // option f
  kFilterWholeBase = 0x40,
};

class IFileExploreFilter {
 public:
  virtual ~IFileExploreFilter() = default;
  virtual unsigned GetFlags() const = 0;
  virtual const std::u16string& GetPath() const = 0;
  virtual const std::u16string& GetName() const = 0;
  virtual void SetNameAndFlags(const std::u16string& name, unsigned flags) = 0;
  virtual void SetSubfolder(const std::u16string& path) = 0;
  // Whether one of the exclude patterns matches the name.
  virtual bool IsExcluded(const std::u16string& name) const = 0;
  virtual const std::vector<std::u16string>& GetExcludes() const = 0;
  // The filter as a filter text, as the server receives it.
  virtual std::u16string GetText() const = 0;
};

class CFileExploreFilter : public IFileExploreFilter {
 public:
  CFileExploreFilter() = default;
  CFileExploreFilter(std::u16string path, std::u16string name, unsigned flags,
                     std::vector<std::u16string> excludes = {})
      : path_(std::move(path)), name_(std::move(name)), excludes_(std::move(excludes)), flags_(flags) {}

  unsigned GetFlags() const override { return flags_; }
  const std::u16string& GetPath() const override { return path_; }
  const std::u16string& GetName() const override { return name_; }
  void SetNameAndFlags(const std::u16string& name, unsigned flags) override {
    name_ = name;
    flags_ = flags;
  }
  void SetSubfolder(const std::u16string& path) override { path_ = path; }
  bool IsExcluded(const std::u16string& name) const override;
  const std::vector<std::u16string>& GetExcludes() const override { return excludes_; }
  // Options first ("-R", "-r", "-s", "-n", "-f"), then "<" path and name,
  // then " -x " and the excludes joined by ",", then ">".
  std::u16string GetText() const override;

  void SetFlags(unsigned flags) { flags_ = flags; }
  void SetExcludes(std::vector<std::u16string> excludes) { excludes_ = std::move(excludes); }
  void AddExcludes(const std::vector<std::u16string>& excludes) {
    excludes_.insert(excludes_.end(), excludes.begin(), excludes.end());
  }

  // Where the filter stands against a local base folder (kind: 0 its
  // folder is missing, 1 the folder is a file, 2 a folder with a pattern,
  // 3 an existing file, 4 a missing name), its folder made relative to the
  // base; false when it does not lie inside the base.
  bool Classify(const IAbsoluteFilePath& base, int& kind);
  // The same check of the folder for the server's side of a pair.
  bool CheckServerSide(const IAbsoluteFilePath& base);

 private:
  bool CheckInside(const IAbsoluteFilePath& base, int kind, bool clientSide);

  std::u16string path_ = u".\\";
  std::u16string name_;
  std::vector<std::u16string> excludes_;
  unsigned flags_ = 0;
};

class IFileExploreFilterList {
 public:
  virtual ~IFileExploreFilterList() = default;
  virtual int GetCount() const = 0;
  // The index must be below the count.
  virtual const IFileExploreFilter& GetItem(int index) const = 0;
  virtual IFileExploreFilter& GetItem(int index) = 0;
  // The filters' texts joined by ",".
  virtual std::u16string GetText() const = 0;
};

class CFileExploreFilterList : public IFileExploreFilterList {
 public:
  CFileExploreFilterList() = default;
  explicit CFileExploreFilterList(std::vector<CFileExploreFilter> filters) : filters_(std::move(filters)) {}
  // The filters of a filter text, classified against a local base: those
  // whose folder or name is missing are left out (a missing name is kept
  // for a recursive filter); a filter outside the base raises E_INVALIDARG
  // "The filter '%s' is not valid given the base path '%s'".
  CFileExploreFilterList(std::u16string_view text, const IAbsoluteFilePath& base);

  int GetCount() const override { return static_cast<int>(filters_.size()); }
  const IFileExploreFilter& GetItem(int index) const override { return filters_[static_cast<std::size_t>(index)]; }
  IFileExploreFilter& GetItem(int index) override { return filters_[static_cast<std::size_t>(index)]; }
  std::u16string GetText() const override;

  // Appends a classified filter; one that selects the whole base with
  // excludes of its own only adds those excludes to the base's pattern
  // filters already listed.
  void Add(CFileExploreFilter filter);

 private:
  std::vector<CFileExploreFilter> filters_;
};

}  // namespace NAuxiliary
