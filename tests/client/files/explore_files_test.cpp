/*
 * Runs the folder walk, and the delete built on it, against a real tree on disk and compares the
 * order of visitor events or the files left over. A fixture builds the tree, with links and a
 * second folder outside the base, before each test. Walk runs a filter list with a recording
 * visitor and returns the events, leaving the result and the file sizes in members for the test to
 * read. Cancelling, refusing folders and swapping a folder in mid-walk are done by small visitors
 * and filters passed into the same Explore call.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "client/core/files/explore_files.h"
#include "client/core/files/library_visitors.h"
#include "tests/client/files/files_test_support.h"
#include "tests/client/files/folder_swapper.h"
#include "tests/platform/system/scratch_folder.h"

namespace {

using namespace NAuxiliary;
using namespace files_test;
using qv::sys::testing::ScratchFolder;

// Writes down what the walk shows, each folder event with the current
// directory below the base.
class Recorder : public IFileVisitor {
 public:
  // The length is that of the base path with its closing separator, so that what Where cuts off
  // leaves "sub\" for a folder directly in the base.
  explicit Recorder(std::size_t baseLength) : baseLength_(baseLength) {}
  void Begin(IHFSExplorerCallback&) override { events.push_back("Begin"); }
  void End(IHFSExplorerCallback&) override { events.push_back("End"); }
  void EnterFolder(const CFileInfo& folder, IHFSExplorerCallback& explorer) override {
    events.push_back("Enter " + Narrow(folder.name) + " @" + Where(explorer));
  }
  void LeaveFolder(const CFileInfo& folder, IHFSExplorerCallback& explorer) override {
    events.push_back("Leave " + Narrow(folder.name) + " @" + Where(explorer));
  }
  void VisitFile(const CFileInfo& file, IHFSExplorerCallback& explorer) override {
    events.push_back("File " + Narrow(file.name) + " @" + Where(explorer));
    // Adds one per file, which makes the result of a walk the number of files visited.
    explorer.AddToResult(1);
    // The high half is widened to 64 bits before the shift, since shifting a 32-bit value by 32 is
    // undefined. A file of "aaa" has high 0 and low 3 and gives 3.
    sizes.push_back(std::uint64_t{file.sizeHigh} << 32 | file.sizeLow);
  }
  void VisitFolder(const CFileInfo& folder, IHFSExplorerCallback& explorer) override {
    events.push_back("Folder " + Narrow(folder.name) + " @" + Where(explorer));
  }

  std::vector<std::string> events;
  std::vector<std::uint64_t> sizes;

 private:
  std::string Where(IHFSExplorerCallback& explorer) const {
    // At the base itself the lengths are equal and the rest is empty, hence the bare "@" in the
    // expected events. A current directory shorter than the base would make substr throw.
    return Narrow(explorer.GetCurrentDirectory().GetPath().substr(baseLength_));
  }
  std::size_t baseLength_;
};

class ExploreTree : public ::testing::Test {
 protected:
  // The base is built from the path of folder_, so folder_ has to stay declared before base_. The
  // "C:" gives the path the drive that an absolute path must have. Parents are made before their
  // children, because mkdir creates one level only.
  ExploreTree() : base_(u"C:" + Lib(folder_.path())) {
    Make("sub");
    Make("sub/deeper");
    Make("empty");
    Make("notext");
    Write("a.txt", "aaa");
    Write("b.log", "b");
    Write("sub/b.txt", "bb");
    Write("sub/deeper/c.txt", "c");
    Write("notext/x.log", "x");
    Write(outside_ / "secret.txt", "keep");
    // Links are never followed, whatever they point at: a loop back up,
    // a folder outside, a file.
    ::symlink("..", (folder_ / "sub/loop").c_str());
    ::symlink(outside_.path().c_str(), (folder_ / "out").c_str());
    ::symlink((folder_ / "a.txt").c_str(), (folder_ / "link.txt").c_str());
  }
  void Make(const std::string& name) { ASSERT_EQ(::mkdir((folder_ / name).c_str(), 0700), 0); }
  // A name that starts with '/' is used as it stands, which is how files get into the outside
  // folder; other names are taken below folder_. The name must not be empty, as front() is called
  // on it. The stream is a temporary, so the file is closed when the statement ends, and an
  // existing file is replaced.
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(name.front() == '/' ? name : folder_ / name) << text;
  }
  // Uses a new explorer and recorder per call, so neither events nor results carry over. result_
  // and sizes_ hold the values of the latest call only.
  std::vector<std::string> Walk(std::vector<CFileExploreFilter> filters, const std::atomic<bool>* cancel = nullptr) {
    CFileExploreFilterList list(std::move(filters));
    Recorder recorder(base_.GetPath().size());
    CExploreFiles explorer;
    explorer.Explore(base_, CFVFAlwaysOK::Instance(), recorder, list, cancel);
    result_ = explorer.GetResult();
    sizes_ = recorder.sizes;
    return recorder.events;
  }
  bool Exists(const std::string& name) const {
    // lstat looks at the link itself, so a link counts as present whatever has become of its
    // target.
    struct stat info {};
    return ::lstat((folder_ / name).c_str(), &info) == 0;
  }

  ScratchFolder folder_;
  ScratchFolder outside_;
  CAbsoluteFilePath base_;
  long result_ = 0;
  std::vector<std::uint64_t> sizes_;
};

using Events = std::vector<std::string>;

TEST_F(ExploreTree, RecursivePatternEntersOnlyFoldersWithMatches) {
  // "notext" holds only x.log and "empty" holds nothing, so neither shows up. "sub" is entered for
  // what lies below it. Enter and Leave both report the parent as the current directory: the
  // folder is added after the one and taken off before the other.
  EXPECT_EQ(Walk({CFileExploreFilter(u".\\", u"*.txt", kFilterRecursive | kFilterWildcard)}),
            (Events{"Begin", "Enter .\\ @", "File a.txt @", "Enter sub @", "File b.txt @sub\\",
                    "Enter deeper @sub\\", "File c.txt @sub\\deeper\\", "Leave deeper @sub\\", "Leave sub @",
                    "Leave .\\ @", "End"}));
  EXPECT_EQ(result_, 3);
  // The byte counts of "aaa", "bb" and "c", in the order of the visits.
  EXPECT_EQ(sizes_, (std::vector<std::uint64_t>{3, 2, 1}));
}

TEST_F(ExploreTree, PatternsFoldersAndOptions) {
  struct Case {
    const char* name;
    CFileExploreFilter filter;
    Events events;
  };
  // A filter that finds nothing gives "Begin" and "End" alone, without entering even its own
  // folder. "*.*" also matches names without a dot, such as "deeper", while "*" leaves folders
  // out. With kFilterAllBelow x.log is reported though only its folder matches. Excluding "sub"
  // drops the whole folder, and "A.TXT" drops a.txt because case is ignored.
  const Case cases[] = {
      {"star reports files only",
       CFileExploreFilter(u".\\", u"*", kFilterWildcard),
       {"Begin", "Enter .\\ @", "File a.txt @", "File b.log @", "Leave .\\ @", "End"}},
      {"star dot star reports the folders too, without entering them",
       CFileExploreFilter(u"sub\\", u"*.*", kFilterWildcard),
       {"Begin", "Enter sub\\ @", "File b.txt @sub\\", "Folder deeper @sub\\", "Leave sub\\ @", "End"}},
      {"a matched empty folder is reported",
       CFileExploreFilter(u".\\", u"empty", kFilterRecursive),
       {"Begin", "Enter .\\ @", "Folder empty @", "Leave .\\ @", "End"}},
      {"but not with option f",
       CFileExploreFilter(u".\\", u"empty", kFilterRecursive | kFilterNoEmpty),
       {"Begin", "End"}},
      {"R takes everything below a matched folder",
       CFileExploreFilter(u".\\", u"notext", kFilterRecursive | kFilterAllBelow),
       {"Begin", "Enter .\\ @", "Enter notext @", "File x.log @notext\\", "Leave notext @", "Leave .\\ @", "End"}},
      {"excluded names are left out",
       CFileExploreFilter(u".\\", u"*.txt", kFilterRecursive | kFilterWildcard, {u"sub", u"A.TXT"}),
       {"Begin", "End"}},
      {"a filter folder that is a link is passed over",
       CFileExploreFilter(u"out\\", u"*.*", kFilterWildcard),
       {"Begin", "End"}},
      {"so is one that climbs out of the base",
       CFileExploreFilter(u"..\\", u"*.*", kFilterWildcard | kFilterRecursive),
       {"Begin", "End"}},
      {"and a missing one",
       CFileExploreFilter(u"missing\\", u"*.*", kFilterWildcard),
       {"Begin", "End"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Walk({c.filter}), c.events) << c.name;
}

TEST_F(ExploreTree, ItemFlagsFollowTheFilterOptions) {
  class Flags : public IFileVisitor {
   public:
    void VisitFile(const CFileInfo& file, IHFSExplorerCallback&) override { seen.push_back(file.flags); }
    void VisitFolder(const CFileInfo& folder, IHFSExplorerCallback&) override { seen.push_back(folder.flags); }
    std::vector<unsigned> seen;
  } flags;
  ::chmod((folder_ / "sub/b.txt").c_str(), 0444);
  // Both items get kItemMarked, but kItemMarkedFile goes to the file alone. The read-only flag
  // comes from the 0444 mode of b.txt.
  CFileExploreFilterList list({CFileExploreFilter(u"sub\\", u"*.*", kFilterWildcard | kFilterMark | kFilterMarkFiles)});
  CExploreFiles explorer;
  explorer.Explore(base_, CFVFAlwaysOK::Instance(), flags, list, nullptr);
  EXPECT_EQ(flags.seen, (std::vector<unsigned>{kItemReadOnly | kItemMatched | kItemMarked | kItemMarkedFile,
                                               kItemFolder | kItemMatched | kItemMarked}));
}

TEST_F(ExploreTree, CancelAndVisitorFilter) {
  const std::atomic<bool> cancelled{true};
  // A walk cancelled before it starts still sends Begin and End, so a visitor can rely on the
  // pair.
  EXPECT_EQ(Walk({CFileExploreFilter(u".\\", u"*.*", kFilterWildcard | kFilterRecursive)}, &cancelled),
            (Events{"Begin", "End"}));

  // Set by the visitor during the walk: the walk stops at the next item
  // and leaves the folders it is in.
  class Stopper : public Recorder {
   public:
    using Recorder::Recorder;
    void VisitFile(const CFileInfo& file, IHFSExplorerCallback& explorer) override {
      // Recorded first, then stopped, so a.txt is the last item in the events. The Leave for the
      // open folder still follows.
      Recorder::VisitFile(file, explorer);
      stop = true;
    }
    std::atomic<bool> stop{false};
  } stopper(base_.GetPath().size());
  {
    CFileExploreFilterList all({CFileExploreFilter(u".\\", u"*.*", kFilterWildcard | kFilterRecursive)});
    CExploreFiles explorer;
    explorer.Explore(base_, CFVFAlwaysOK::Instance(), stopper, all, &stopper.stop);
    EXPECT_EQ(stopper.events, (Events{"Begin", "Enter .\\ @", "File a.txt @", "Leave .\\ @", "End"}));
  }

  // A filter that refuses "sub" and every .log file.
  class Picky : public IFileVisitorFilter {
   public:
    // Refusing a folder hides everything below it: b.txt and c.txt are never offered.
    bool EnterFolder(const CFileInfo& folder, IHFSExplorerCallback&) override { return folder.name != u"sub"; }
    void LeaveFolder(const CFileInfo&, IHFSExplorerCallback&) override {}
    bool AcceptFile(const CFileInfo& file, IHFSExplorerCallback&) override { return file.name.find(u".log") == std::u16string::npos; }
    bool AcceptFolder(const CFileInfo&, IHFSExplorerCallback&) override { return true; }
  } picky;
  CFileExploreFilterList list({CFileExploreFilter(u".\\", u"*.*", kFilterWildcard | kFilterRecursive)});
  Recorder recorder(base_.GetPath().size());
  CExploreFiles explorer;
  EXPECT_TRUE(explorer.Explore(base_, picky, recorder, list, nullptr));
  // "notext" is missing altogether: its only file is refused, and it is not reported as an empty
  // folder either. "empty" has nothing in it and is reported.
  EXPECT_EQ(recorder.events, (Events{"Begin", "Enter .\\ @", "File a.txt @", "Folder empty @", "Leave .\\ @", "End"}));
  CFileExploreFilterList none;
  // False tells that there was no filter to walk, unlike a walk that merely finds nothing.
  EXPECT_FALSE(explorer.Explore(base_, picky, recorder, none, nullptr));
}

TEST_F(ExploreTree, DeleteStaysInsideTheBase) {
  // Without this file "sub" would lose its last matching files and nothing would show that a
  // folder with other content is kept.
  Write("sub/keep.dat", "k");
  DeleteFiles(base_, u"-r <.\\*.txt>");
  EXPECT_FALSE(Exists("a.txt"));
  EXPECT_FALSE(Exists("sub/b.txt"));
  EXPECT_FALSE(Exists("sub/deeper/c.txt"));
  EXPECT_FALSE(Exists("sub/deeper"));  // emptied, then removed when left
  EXPECT_TRUE(Exists("sub/keep.dat"));
  EXPECT_TRUE(Exists("sub"));          // still holds a file
  EXPECT_TRUE(Exists("link.txt"));     // links are not the walk's
  EXPECT_TRUE(Exists("sub/loop"));
  struct stat info {};
  EXPECT_EQ(::stat((outside_ / "secret.txt").c_str(), &info), 0);

  DeleteFiles(base_, u"-r <.\\*.*>");
  EXPECT_FALSE(Exists("sub/keep.dat"));
  EXPECT_FALSE(Exists("notext"));
  EXPECT_TRUE(Exists("out"));
  EXPECT_EQ(::stat(folder_.path().c_str(), &info), 0);  // the base itself stays
  EXPECT_EQ(::stat((outside_ / "secret.txt").c_str(), &info), 0);
  // Deleting with a filter that climbs out of the base is an error, while a plain walk passes such
  // a filter over. The 42 characters are the length of the expected source name, so the message
  // after it is not compared.
  EXPECT_EQ(ErrorOf([&] { DeleteFiles(base_, u"<..\\*.*>"); }).substr(0, 42),
            "CFileExploreFilter::CFileExploreFilterList");
}

// Another program may swap a folder for a link after the walk listed it:
// the walk does not enter it through the link, and a file of a folder
// already entered is deleted in that folder, not through the link, so a
// delete never reaches outside the base.
TEST_F(ExploreTree, AFolderSwappedForALinkDuringTheWalkIsNotFollowed) {
  using Moment = FolderSwapper::Moment;
  CFV_DeleteFiles deleter;
  Recorder recorder(base_.GetPath().size());
  const struct {
    const char* name;
    IFileVisitor* visitor;
    Moment moment;
  } cases[] = {{"delete, swapped before entering", &deleter, Moment::kBeforeEntering},
               {"record, swapped before entering", &recorder, Moment::kBeforeEntering},
               {"delete, swapped before a file in it", &deleter, Moment::kBeforeAFileInIt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Written anew in each round, as a delete may have removed it. The outside folder gets a file
    // of the same name, so a delete that went through the link would hit it and be noticed.
    Write("sub/b.txt", "ours");
    Write(outside_ / "b.txt", "theirs");
    Write(outside_ / "secret.txt", "keep");
    // The recorder is shared by the rounds. In the delete rounds it is not the visitor, so the
    // event loop below then has nothing to check.
    recorder.events.clear();
    FolderSwapper swapper(folder_.path(), "sub", outside_.path(), c.moment);
    CFileExploreFilterList list({CFileExploreFilter(u".\\", u"*.*", kFilterRecursive | kFilterWildcard)});
    CExploreFiles explorer;
    // The swapper is passed as the visitor filter, which the walk calls as it goes; that is what
    // lets it act between listing a folder and using it.
    explorer.Explore(base_, swapper, *c.visitor, list, nullptr);
    // Without a swap the checks below would pass without having tested anything.
    ASSERT_TRUE(swapper.Swapped());
    // Has to come before the next round, whose write to "sub/b.txt" would otherwise go through the
    // link.
    swapper.Restore();
    struct stat info {};
    EXPECT_EQ(::stat((outside_ / "b.txt").c_str(), &info), 0);
    EXPECT_EQ(::stat((outside_ / "secret.txt").c_str(), &info), 0);
    // Not entered through the link: nothing below it was seen.
    for (const std::string& event : recorder.events) EXPECT_EQ(event.find("@sub"), std::string::npos) << event;
  }
  // The file the delete was given is gone from the folder it was found in.
  EXPECT_FALSE(Exists("sub/b.txt"));
}

}  // namespace
