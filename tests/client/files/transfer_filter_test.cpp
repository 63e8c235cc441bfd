/*
 * Follows filter texts from parsing to the naming of transferred items. Single filters and client
 * and server pairs go through the parser first; the fixture's tests then resolve texts against a
 * real folder tree, where existing files and folders change the outcome. The last tests call the
 * pair resolution and the item renaming directly, with filters made by hand. Expected results sit
 * in tables in the filters' text form, and ErrorOf turns a raised exception into text that can be
 * compared the same way.
 */
#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "client/core/files/exception.h"
#include "client/core/files/explore_filter.h"
#include "client/core/files/filter_parser.h"
#include "client/core/files/transfer_filter.h"
#include "client/core/files/zip_file_list.h"
#include "tests/client/files/files_test_support.h"
#include "tests/platform/system/scratch_folder.h"

namespace {

using namespace NAuxiliary;
using namespace files_test;
using qv::sys::testing::ScratchFolder;

// The common start of parse failures, up to the quote before the filter text, so that table rows
// hold just the part that differs.
constexpr const char* kInvalid = "CFilterParser::ParseFilter:The filter '";

TEST(FilterParser, SingleFilters) {
  struct Case {
    const char16_t* text;
    const char* parsed;  // the text form, or the failure
  };
  const Case cases[] = {
      {u"<*.txt -x a.txt>", "<.\\*.txt -x a.txt>"},
      {u"-r *.txt -x a.txt", "-r <.\\*.txt -x a.txt>"},
      {u"-R -s -n -f <sub\\*.txt -x  a.txt , ,b.txt >", "-R -s -n -f <sub\\*.txt -x a.txt,b.txt>"},
      {u"a\\*.txt <b>", "<a\\*.txt <b>>"},
      {u"  -q <x>", "<.\\-q <x>>"},  // not an option: part of a bare name
      {u"<*.txt", "<*.txt' is not valid - no closing '>' (stopped at 6)"},
      {u"<a> b", "<a> b' is not valid - unexpected 'b' (stopped at 4)"},
      {u"", "<.\\>"},
  };
  for (const Case& c : cases) {
    CFileExploreFilter filter;
    std::string parsed = ErrorOf([&] {
      CFilterParser::ParseFilter(c.text, 0, filter);
    });
    if (parsed.empty()) {
      parsed = Narrow(filter.GetText());
    } else {
      ASSERT_EQ(parsed.rfind(kInvalid, 0), 0u) << parsed;
      parsed = parsed.substr(std::string(kInvalid).size());
    }
    EXPECT_EQ(parsed, c.parsed) << Narrow(c.text);
  }
  // A pattern sets the wildcard flag; a list is read item by item.
  CFileExploreFilter filter;
  const std::u16string list = u"<a?> , <b>";
  // The returned position is where the next call goes on. Both calls fill the same filter: its
  // flags are back at 0 after <b>, so the wildcard of <a?> must not stay behind.
  const std::size_t next = CFilterParser::ParseFilter(list, 0, filter);
  EXPECT_EQ(filter.GetFlags(), unsigned{kFilterWildcard});
  CFilterParser::ParseFilter(list, next, filter);
  EXPECT_EQ(Narrow(filter.GetName()), "b");
  EXPECT_EQ(filter.GetFlags(), 0u);
}

TEST(FilterParser, TransferItemsPairClientAndServer) {
  struct Case {
    const char16_t* text;
    bool upload;
    const char* client;  // or the failure after the common start
    const char* server;
  };
  // An exclude list may stand only on the sending side: the client for an upload, the server for a
  // download. Otherwise it is refused, at 15 where the server's -x starts, or at 17 where the
  // second filter starts after a client list. An upload copies the excludes to the server filter;
  // a download leaves the client filter without them. A lone filter serves both sides, and so does
  // a leading -r.
  const Case cases[] = {
      {u"<a\\*.txt> <b\\*.log>", true, "<a\\*.txt>", "<b\\*.log>"},
      {u"-r <a\\*.txt> <b\\*.log>", false, "-r <a\\*.txt>", "-r <b\\*.log>"},
      {u"<*.txt -x a.txt> <*.txt>", true, "<.\\*.txt -x a.txt>", "<.\\*.txt -x a.txt>"},
      {u"<*.txt -x a.txt> <*.txt>", false, "<*.txt -x a.txt> <*.txt>' is not valid - unexpected exclude list (stopped at 17)", ""},
      {u"<*.txt> <*.txt -x a.txt>", false, "<.\\*.txt>", "<.\\*.txt -x a.txt>"},
      {u"<*.txt> <*.txt -x a.txt>", true, "<*.txt> <*.txt -x a.txt>' is not valid - unexpected exclude list (stopped at 15)", ""},
      {u"<*.txt> b", true, "<*.txt> b' is not valid - no opening '<' (stopped at 8)", ""},
      {u"<*.txt>, <x>", true, "<.\\*.txt>", "<.\\*.txt>"},
  };
  for (const Case& c : cases) {
    CFileExploreFilter client;
    CFileExploreFilter server;
    const std::string error = ErrorOf([&] { CFilterParser::ParseFilter(c.text, 0, c.upload, client, server); });
    const std::string name = Narrow(c.text) + (c.upload ? " up" : " down");
    if (!error.empty()) {
      EXPECT_EQ(error, kInvalid + std::string(c.client)) << name;
      continue;
    }
    EXPECT_EQ(Narrow(client.GetText()), c.client) << name;
    EXPECT_EQ(Narrow(server.GetText()), c.server) << name;
  }
}

class ClassifiedFilters : public ::testing::Test {
 protected:
  ClassifiedFilters() : base_(u"C:" + Lib(folder_.path())) {
    ::mkdir((folder_ / "sub").c_str(), 0700);
    ::mkdir((folder_ / "sub/inner").c_str(), 0700);
    std::ofstream(folder_ / "a.txt") << "a";
    std::ofstream(folder_ / "sub/b.txt") << "b";
  }
  std::string List(std::u16string_view text) {
    std::string error = ErrorOf([&] { text_ = Narrow(CFileExploreFilterList(text, base_).GetText()); });
    return error.empty() ? text_ : error;
  }

  // Declared before base_, because members are initialised in this order and base_ is built from
  // this folder's path.
  ScratchFolder folder_;
  CAbsoluteFilePath base_;
  std::string text_;
};

TEST_F(ClassifiedFilters, ListsFromTextsKeepWhatLiesInsideTheBase) {
  const std::string outside = "CFileExploreFilter::CFileExploreFilterList:The filter '";
  const struct {
    const char16_t* text;
    const char* list;
  } cases[] = {
      {u"", ""},
      {u"<*.txt>", "<.\\*.txt>"},
      {u"<sub>", "-r <sub\\*.*>"},                  // a folder name becomes the folder
      {u"<sub\\b.txt>", "<sub\\b.txt>"},            // an existing file
      {u"<sub\\missing.txt>", ""},                  // a missing name is left out
      {u"-r <sub\\missing.txt>", "-r <sub\\missing.txt>"},
      {u"<nofolder\\*.txt>", ""},                   // so is a missing folder
      {u"<a.txt\\*.txt>", ""},                      // and a folder that is a file
      {u"<sub\\..\\sub\\*.txt>", "<sub\\*.txt>"},
      {u"<*.txt>,<.\\ -x *.log>", "<.\\*.txt -x *.log>"},  // the whole base adds its excludes
      {u"<.\\ -x *.log>", "-r <.\\*.* -x *.log>"},
      {u"<..\\*.txt>", "..\\*.txt>' is not valid given the base path '"},
      {u"<sub\\..\\..\\x\\*.txt>", "sub\\..\\..\\x\\*.txt>' is not valid given the base path '"},
  };
  for (const auto& c : cases) {
    std::string list = List(c.text);
    // The extra character cut off is the filter's opening bracket, so the rows for failures start
    // just inside it.
    if (list.rfind(outside, 0) == 0) list = list.substr(outside.size() + 1);
    // Compared over the length of the expected text only: a failure goes on with the base path,
    // which depends on the scratch folder.
    EXPECT_EQ(list.substr(0, std::string(c.list).size()), c.list) << Narrow(c.text);
  }
}

TEST_F(ClassifiedFilters, TransferPairs) {
  const CAbsoluteFilePath server(std::u16string_view(u"\\\\srv\\repo\\project"));
  struct Case {
    const char16_t* text;
    bool upload;
    const char* client;
    const char* server;
    const char* uncertain;
    bool result;
  };
  // The uncertain text marks with a 1 each pair the client cannot settle: in the download of
  // new.txt and sub\b.txt only the first is absent locally, so position 0 is marked and nothing
  // follows. Empty lists do not tell the last two rows apart; the result does.
  const Case cases[] = {
      {u"", true, "-r <.\\*.*>", "-r <.\\*.*>", "", true},
      {u"", false, "-r <.\\*.*>", "-r <.\\*.*>", "", true},
      {u"<sub\\*.txt> <x\\*.log>", true, "<sub\\*.txt>", "<x\\*.log>", "", true},
      {u"<sub\\*.txt> <x\\*>", true, "<sub\\*.txt>", "<x\\*.txt>", "", true},  // a star-only side takes the other
      {u"<new.txt>,<sub\\b.txt>", false, "<.\\new.txt>,<sub\\b.txt>", "<.\\new.txt>,<sub\\b.txt>", "1", true},
      {u"<a.txt> <*>", true, "<.\\a.txt>", "<.\\a.txt>", "", true},
      {u"<a.txt> <*.txt>", true, "", "", "", false},  // only the server knows what *.txt names
      {u"<missing.txt>", true, "", "", "", true},  // nothing to send
  };
  for (const Case& c : cases) {
    CFileExploreFilterList clients;
    CFileExploreFilterList servers;
    std::vector<int> uncertain;
    bool result = false;
    const std::string error = ErrorOf([&] {
      result = ParseTransferFilterOnClient(base_, server, c.text, c.upload, clients, servers, uncertain);
    });
    const std::string name = Narrow(c.text) + (c.upload ? " up" : " down");
    EXPECT_EQ(error, "") << name;
    EXPECT_EQ(Narrow(clients.GetText()), c.client) << name;
    EXPECT_EQ(Narrow(servers.GetText()), c.server) << name;
    EXPECT_EQ(Narrow(MakeUncertainText(uncertain)), c.uncertain) << name;
    EXPECT_EQ(result, c.result) << name;
  }
  CFileExploreFilterList clients;
  CFileExploreFilterList servers;
  std::vector<int> uncertain;
  EXPECT_EQ(ErrorOf([&] { ParseTransferFilterOnClient(base_, server, u"<a*b?.txt> <*.doc>", true, clients, servers, uncertain); }),
            "ResolveTransferFilter:The source filter '<.\\a*b?.txt>' and destination filter '<.\\*.doc>' have "
            "incompatible wildcards");
  // The server base is only text in this test, with no folder behind it, so the two steps up have
  // to be refused from the path alone.
  EXPECT_EQ(ErrorOf([&] { ParseTransferFilterOnClient(base_, server, u"<*.txt> <..\\..\\*.txt>", true, clients, servers, uncertain); }),
            "ParseTransferFilterOnClient:The server filter '<..\\..\\*.txt>' is not valid given the base path "
            "'\\\\srv\\repo\\project\\'");
}

TEST(TransferFilter, ResolvePairsOfPatternsAndNames) {
  struct Case {
    const char16_t* source;
    const char16_t* destination;
    bool upload;
    bool clientIsFile;
    bool result;
    bool uncertain;
    const char* destinationAfter;
  };
  // A pattern onto the plain name dir takes dir as a folder and keeps the pattern inside it. A
  // plain name onto a pattern stays open in an upload, whatever clientIsFile says, but is settled
  // in the download row.
  const Case cases[] = {
      {u"*.txt", u"*", true, false, true, false, "<.\\*.txt>"},  // a star-only destination takes the source
      {u"*.txt", u"*.doc", true, false, true, false, "<.\\*.doc>"},
      {u"a*.txt", u"b*.txt", true, false, true, false, "<.\\b*.txt>"},
      {u"a.txt", u"*.txt", true, true, false, true, "<.\\*.txt>"},    // a file onto a pattern
      {u"a.txt", u"*.txt", true, false, false, true, "<.\\*.txt>"},
      {u"x", u"b*.txt", false, false, true, false, "<.\\b*.txt>"},
      {u"*.txt", u"dir", false, false, true, false, "<.\\dir\\*.txt>"},
      {u"a.txt", u"b.txt", true, true, true, false, "<.\\b.txt>"},
  };
  for (const Case& c : cases) {
    // These filters do not pass through the parser, so the wildcard flag is worked out here from a
    // * or ? in the name.
    CFileExploreFilter source(u".\\", c.source, std::u16string_view(c.source).find_first_of(u"*?") != std::u16string_view::npos ? kFilterWildcard : 0u);
    CFileExploreFilter destination(u".\\", c.destination, std::u16string_view(c.destination).find_first_of(u"*?") != std::u16string_view::npos ? kFilterWildcard : 0u);
    bool uncertain = false;
    // The client filter goes first and the server filter second, so a download swaps source and
    // destination. Either way it is the destination that is checked below.
    const bool result = c.upload ? ResolveTransferFilter(source, destination, true, c.clientIsFile, uncertain)
                                 : ResolveTransferFilter(destination, source, false, c.clientIsFile, uncertain);
    const std::string name = Narrow(c.source) + " -> " + Narrow(c.destination);
    EXPECT_EQ(result, c.result) << name;
    EXPECT_EQ(uncertain, c.uncertain) << name;
    EXPECT_EQ(Narrow(destination.GetText()), c.destinationAfter) << name;
  }
  // The numbers are positions of pairs: 0 and 2 give a 1 each with a 0 between them, and the text
  // ends at the last marked position.
  EXPECT_EQ(Narrow(MakeUncertainText({0, 2})), "101");
  EXPECT_EQ(Narrow(MakeUncertainText({1, 3})), "0101");
  EXPECT_EQ(Narrow(MakeUncertainText({})), "");
}

TEST(ZipFileList, PairedPatternsRenameMatchedItems) {
  const CFileExploreFilterList clients({CFileExploreFilter(u"a\\", u"*.txt", kFilterWildcard),
                                        CFileExploreFilter(u".\\", u"f.txt", 0),
                                        CFileExploreFilter(u".\\", u"*.txt", kFilterWildcard),
                                        CFileExploreFilter(u".\\", u"pre*", kFilterWildcard)});
  const CFileExploreFilterList servers({CFileExploreFilter(u"b\\", u"*.log", kFilterWildcard),
                                        CFileExploreFilter(u".\\", u"g.txt", 0),
                                        CFileExploreFilter(u".\\", u"*.txt", kFilterWildcard),
                                        CFileExploreFilter(u".\\", u"new*.x", kFilterWildcard)});
  // The two lists are paired by position, so both need the same order; an item's level picks its
  // pair.
  const CZipFileList names(clients, servers);
  const struct {
    const char16_t* name;
    unsigned flags;
    int level;
    const char* mapped;
  } cases[] = {
      {u"x.txt", kItemMatched, 0, "x.log"},      {u"a\\", kItemFilterFolder | kItemFolder, 0, "b\\"},
      {u"sub", kItemFolder, 0, "sub"},           {u"f.txt", kItemMatched, 1, "g.txt"},
      {u"y.txt", kItemMatched, 2, "y.txt"},      {u"prefix", kItemMatched, 3, "newfix.x"},
      {u"z.txt", kItemMatched, 9, "z.txt"},
  };
  for (const auto& c : cases) {
    CFileInfo item;
    item.name = c.name;
    item.flags = c.flags;
    item.level = c.level;
    EXPECT_EQ(Narrow(names.MapName(item)), c.mapped) << Narrow(c.name);
  }
}

}  // namespace
