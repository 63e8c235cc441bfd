/*
 * Covers the small pieces the folder walk is built from: root lengths of absolute paths, exception
 * texts, the text form of filters, name matching, the visitor that forwards to a construct target,
 * and the ExploreFiles template. The pieces are driven directly with hand-made data, and stubs
 * stand in for the explorer and the target. No folder on disk is read.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/core/files/exception.h"
#include "client/core/files/explore_filter.h"
#include "client/core/files/explorer.h"
#include "client/core/files/file_path.h"
#include "client/core/files/file_visitor.h"
#include "client/core/files/match_pattern.h"
#include "platform/text/utf.h"
#include "tests/client/files/files_test_support.h"

namespace {

using namespace NAuxiliary;
using namespace files_test;

TEST(AbsoluteFilePath, RootLengthFollowsTheKindOfPath) {
  struct Case {
    const char* name;
    int kind;
    std::u16string server;
    char16_t drive;
    std::u16string text;
    int rootLength;
    std::u16string path;
  };
  // The root takes in the separator that closes it: "\\srv\" is 2 + 3 + 1 = 6 and "\\files01\" is
  // 2 + 7 + 1 = 10. A drive without a separator is relative, so its root is 0 although the path
  // begins with "C:".
  const Case cases[] = {
      {"server srv", kPathServer | kPathRooted, u"srv", 0, u"share\\", 6, u"\\\\srv\\share\\"},
      {"longer server", kPathServer | kPathRooted, u"files01", 0, u"", 10, u"\\\\files01\\"},
      {"drive", kPathDrive | kPathRooted, u"", u'C', u"a\\c\\", 3, u"C:\\a\\c\\"},
      {"leading separator", kPathRooted, u"", 0, u"a\\", 1, u"\\a\\"},
      {"relative", kPathRelative, u"", 0, u"a\\", 0, u"a\\"},
      {"drive without separator", kPathDrive | kPathRelative, u"", u'C', u"a\\", 0, u"C:a\\"},
  };
  for (const Case& c : cases) {
    // The fields are filled in by hand, so parsing has no part in the outcome. A text that is not
    // empty has to end with a separator, as in the cases above.
    CFilePath path;
    path.kind = c.kind;
    path.server = c.server;
    path.drive = c.drive;
    path.text = c.text;
    const CAbsoluteFilePath absolute(path);
    const IAbsoluteFilePath& base = absolute;
    EXPECT_EQ(base.GetRootLength(), c.rootLength) << c.name;
    EXPECT_EQ(Narrow(base.GetPath()), Narrow(c.path)) << c.name;
  }
  // A new path is relative and empty.
  EXPECT_EQ(CAbsoluteFilePath().GetRootLength(), 0);
  EXPECT_EQ(CFilePath().kind, kPathRelative);
}

TEST(FileHelperException, TextIsTheMessageOrUnknownException) {
  EXPECT_EQ(Narrow(exception_t().GetText()), "Unknown exception");
  EXPECT_EQ(Narrow(exception_t(u"disk full").GetText()), "disk full");
  try {
    // Thrown as the derived type and caught as the base, so handlers written for exception_t also
    // get server exceptions with their text.
    throw CServerException(u"The path 'x' is invalid");
  } catch (const exception_t& error) {
    EXPECT_EQ(Narrow(error.GetText()), "The path 'x' is invalid");
  }
  EXPECT_EQ(Narrow(CServerException().GetText()), "Unknown exception");
}

// Gives the visitor calls the explorer argument they need; the results it is sent are dropped.
class NoExplorer : public IHFSExplorerCallback {
 public:
  const IAbsoluteFilePath& GetCurrentDirectory() const override { return directory_; }
  void AddToResult(long) override {}
  void SetAcceptAll() override {}

 private:
  CAbsoluteFilePath directory_;
};

class RecordingTarget : public IHFSConstruct {
 public:
  void PushFolder(const CFileInfo& folder) override { calls.push_back("push " + Narrow(folder.name)); }
  void PopFolder() override { calls.push_back("pop"); }
  void AddItem(const CFileInfo& item) override { calls.push_back("add " + Narrow(item.name)); }
  std::vector<std::string> calls;
};

// Seven visitor calls give five target calls. Begin and End have no counterpart, files, empty
// folders and errors all arrive as AddItem, and the pop carries no name, so a target has to keep
// track of the open folder by itself.
TEST(BuildForest, ForwardsFoldersAndItemsToItsTarget) {
  RecordingTarget target;
  CFV_BuildForest forest(target);
  IFileVisitor& visitor = forest;
  NoExplorer explorer;
  const auto item = [](const char16_t* name) {
    CFileInfo info;
    info.name = name;
    return info;
  };
  visitor.Begin(explorer);
  visitor.EnterFolder(item(u"dir"), explorer);
  visitor.VisitFile(item(u"a.txt"), explorer);
  visitor.VisitFolder(item(u"empty"), explorer);
  visitor.VisitError(item(u"locked"), explorer);
  visitor.LeaveFolder(item(u"dir"), explorer);
  visitor.End(explorer);
  EXPECT_EQ(target.calls,
            (std::vector<std::string>{"push dir", "add a.txt", "add empty", "add locked", "pop"}));
}

TEST(ExploreFilter, TextFormListsOptionsPathNameAndExcludes) {
  struct Case {
    CFileExploreFilter filter;
    const char* text;
  };
  // Options are printed in a fixed order, not that of the flags. kFilterAllBelow together with
  // kFilterRecursive prints a single -R, and kFilterWildcard prints nothing because the name shows
  // it. The default filter has the path ".\", so it differs from one built with an empty path and
  // name.
  const Case cases[] = {
      {CFileExploreFilter(u".\\", u"*.txt", kFilterRecursive | kFilterWildcard, {u"a.txt", u"b.txt"}),
       "-r <.\\*.txt -x a.txt,b.txt>"},
      {CFileExploreFilter(u"a\\", u"b", kFilterAllBelow | kFilterRecursive | kFilterMark | kFilterNoEmpty),
       "-R -s -f <a\\b>"},
      {CFileExploreFilter(u".\\", u"x", kFilterMarkFiles | kFilterWholeBase), "-n <.\\x>"},
      {CFileExploreFilter(u"", u"", 0, {u"*.tmp"}), "<-x *.tmp>"},
      {CFileExploreFilter(), "<.\\>"},
  };
  for (const Case& c : cases) EXPECT_EQ(Narrow(c.filter.GetText()), c.text);

  CFileExploreFilterList list({cases[0].filter, cases[2].filter});
  IFileExploreFilterList& filters = list;
  EXPECT_EQ(filters.GetCount(), 2);
  EXPECT_EQ(Narrow(filters.GetItem(1).GetName()), "x");
  // Replaces the flags as a whole: the -n this filter printed before is gone from the text below,
  // and -r is there instead.
  filters.GetItem(1).SetNameAndFlags(u"y", kFilterRecursive);
  filters.GetItem(1).SetSubfolder(u"d\\");
  // Filters are joined by commas, and so are excluded names; the angle brackets keep the two
  // apart.
  EXPECT_EQ(Narrow(filters.GetText()), "-r <.\\*.txt -x a.txt,b.txt>,-r <d\\y>");
  EXPECT_EQ(Narrow(CFileExploreFilterList().GetText()), "");
}

TEST(MatchPattern, StarsQuestionMarksAndCase) {
  struct Case {
    std::u16string pattern;
    std::u16string name;
    bool match;
  };
  // A question mark stands for one character or none, so "a?" matches "a" and "ab" but not "abc",
  // and "a*b?.txt" matches "ab.txt". Square brackets are ordinary characters. The whole name has
  // to match, which is why "x*" fails on "ax".
  const Case cases[] = {
      {u"*.txt", u"A.TXT", true},  {u"a?", u"a", true},          {u"a?", u"ab", true},
      {u"a?", u"abc", false},      {u"", u"x", false},           {u"", u"", true},
      {u"*", u"", true},           {u"a*b?.txt", u"aXbY.txt", true}, {u"a*b?.txt", u"ab.txt", true},
      {u"a*b?.txt", u"a.txt", false}, {u"[*]", u"[X]", true}, {u"x*", u"ax", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchPattern(c.pattern, c.name), c.match) << Narrow(c.pattern) << " ~ " << Narrow(c.name);
  }
  // Many stars against a long name that does not match end at once.
  EXPECT_FALSE(MatchPattern(std::u16string(40, u'*') + u"b", std::u16string(5000, u'a')));

  // "~?" excludes a bare "~" since the question mark may match nothing, and "*.tmp" excludes
  // "X.TMP" since case is ignored.
  const CFileExploreFilter filter(u".\\", u"*", kFilterWildcard, {u"*.tmp", u"~?"});
  EXPECT_TRUE(filter.IsExcluded(u"X.TMP"));
  EXPECT_TRUE(filter.IsExcluded(u"~"));
  EXPECT_FALSE(filter.IsExcluded(u"a.txt"));
}

// Records how it was called; its result is what the visitors added.
class FakeExplorer : public CHFSExplorerBase {
 public:
  bool Explore(const IAbsoluteFilePath& root, IFileVisitorFilter&, IFileVisitor& visitor,
               IFileExploreFilterList& filters, const std::atomic<bool>* cancel) override {
    ++explorations;
    lastRoot = root.GetPath();
    lastFilterCount = filters.GetCount();
    lastCancel = cancel;
    CFileInfo file;
    file.name = u"f";
    // Passes itself as the callback, so what the visitor adds lands in the result of this very
    // instance.
    visitor.VisitFile(file, *this);
    return true;
  }
  const IAbsoluteFilePath& GetCurrentDirectory() const override { return directory_; }

  // Static because ExploreFiles creates the explorer itself and the test never holds the instance.
  // Nothing resets them, so the count covers every walk made in the process.
  static inline int explorations = 0;
  static inline std::u16string lastRoot;
  static inline int lastFilterCount = -1;
  static inline const std::atomic<bool>* lastCancel = nullptr;

 private:
  CAbsoluteFilePath directory_;
};

class CountingVisitor : public IFileVisitor {
 public:
  void VisitFile(const CFileInfo&, IHFSExplorerCallback& explorer) override { explorer.AddToResult(5); }
  void VisitFolder(const CFileInfo&, IHFSExplorerCallback&) override {}
};

class AcceptAll : public IFileVisitorFilter {
 public:
  bool EnterFolder(const CFileInfo&, IHFSExplorerCallback&) override { return true; }
  void LeaveFolder(const CFileInfo&, IHFSExplorerCallback&) override {}
  bool AcceptFile(const CFileInfo&, IHFSExplorerCallback&) override { return true; }
  bool AcceptFolder(const CFileInfo&, IHFSExplorerCallback&) override { return true; }
};

TEST(ExploreFiles, RunsOneUncancellableWalkOnAFreshExplorer) {
  CFilePath path;
  path.kind = kPathDrive | kPathRooted;
  path.drive = u'D';
  path.text = u"work\\";
  const CAbsoluteFilePath root(path);
  CFileExploreFilterList filters({CFileExploreFilter(u".\\", u"*.*", kFilterWildcard)});
  AcceptAll accept;
  CountingVisitor visitor;
  // Any address that is not null will do, and it is never read through. It makes the null check at
  // the end prove that the walk was given no cancel flag, as null is also the initial value.
  FakeExplorer::lastCancel = reinterpret_cast<const std::atomic<bool>*>(&filters);

  // The visitor adds 5 per walk. An explorer kept between the calls would give 10 the second time.
  EXPECT_EQ(ExploreFiles<FakeExplorer>(root, accept, visitor, filters), 5);
  EXPECT_EQ(ExploreFiles<FakeExplorer>(root, accept, visitor, filters), 5);  // nothing carried over
  EXPECT_EQ(FakeExplorer::explorations, 2);
  EXPECT_EQ(Narrow(FakeExplorer::lastRoot), "D:\\work\\");
  EXPECT_EQ(FakeExplorer::lastFilterCount, 1);
  EXPECT_EQ(FakeExplorer::lastCancel, nullptr);
}

}  // namespace
