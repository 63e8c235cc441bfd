#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/test_paths.h"

// The folder graph of docs/architecture.md is the one picture of how the
// object model's folders build on each other; it is only worth reading while
// it is what the build does. These tests hold it against the libraries CMake
// configured (written by this folder's CMakeLists.txt) and against the
// includes of the sources, so that a folder links on its own and not because
// the module happens to take every library.

namespace {

namespace fs = std::filesystem;

struct Library {
  std::string folder;
  std::string type;  // STATIC_LIBRARY ... EXECUTABLE
  std::vector<std::string> links;
};

// What CMake configured: each library's folder and the libraries it names,
// and which libraries build each source.
struct Build {
  std::map<std::string, Library> libraries;
  std::map<std::string, std::set<std::string>> sourceLibraries;
  std::map<std::string, std::set<std::string>> folderLibraries;  // by the folder of their sources
};

Build ReadBuild() {
  Build build;
  std::ifstream in(QV_FOLDER_LIBRARIES);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string kind;
    std::string target;
    words >> kind >> target;
    if (kind == "target") {
      words >> build.libraries[target].folder >> build.libraries[target].type;
    } else if (kind == "link") {
      for (std::string link; words >> link;) build.libraries[target].links.push_back(link);
    } else if (kind == "source") {
      std::string source;
      words >> source;
      build.sourceLibraries[source].insert(target);
      build.folderLibraries[fs::path(source).parent_path().string()].insert(target);
    }
  }
  return build;
}

// A folder of the graph: one below client/core, client/framework or
// client/entities; its short name drops "client/" and "core/".
bool IsGraphFolder(const std::string& folder) {
  for (const char* root : {"client/core/", "client/framework/", "client/entities/"}) {
    if (folder.rfind(root, 0) == 0 && folder.size() > std::string(root).size()) return true;
  }
  return false;
}

std::string ShortName(const std::string& folder) {
  std::string name = folder.substr(std::string("client/").size());
  if (name.rfind("core/", 0) == 0) name = name.substr(std::string("core/").size());
  return name;
}

struct GraphFolder {
  std::string target;
  std::string path;
  std::vector<std::string> dependencies;  // short names, in the order CMake names them
};

struct Model {
  Build build;
  std::map<std::string, GraphFolder> folders;    // by short name
  std::map<std::string, std::string> byPath;     // folder path -> short name
  std::map<std::string, std::string> byTarget;   // target -> short name
  std::vector<std::string> problems;             // folders the graph cannot name
};

Model ReadModel() {
  Model model;
  model.build = ReadBuild();
  for (const auto& [target, library] : model.build.libraries) {
    if (!IsGraphFolder(library.folder) || library.type == "EXECUTABLE") continue;
    const std::string name = ShortName(library.folder);
    if (model.folders.count(name) != 0) {
      model.problems.push_back(library.folder + " builds both " + model.folders[name].target + " and " + target +
                               "; the graph names one library per folder");
      continue;
    }
    model.folders[name] = GraphFolder{target, library.folder, {}};
    model.byPath[library.folder] = name;
    model.byTarget[target] = name;
  }
  for (auto& [name, folder] : model.folders) {
    for (const auto& link : model.build.libraries[folder.target].links) {
      const auto found = model.byTarget.find(link);
      if (found == model.byTarget.end()) continue;
      auto& dependencies = folder.dependencies;
      if (std::find(dependencies.begin(), dependencies.end(), found->second) == dependencies.end()) {
        dependencies.push_back(found->second);
      }
    }
  }
  return model;
}

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The graph: the first code block under "## Folders", one line per folder,
// "folder -> dependency, dependency" (a folder that builds on no other one of
// the graph stands alone).
struct GraphLine {
  int number = 0;
  std::set<std::string> dependencies;
};

std::map<std::string, GraphLine> DocumentedGraph(std::vector<std::string>& problems) {
  std::ifstream in(std::string(QV_SOURCE_DIR) + "/docs/architecture.md");
  std::string line;
  int number = 0;
  while (std::getline(in, line) && line != "## Folders") ++number;
  while (std::getline(in, line) && line.rfind("```", 0) != 0) {
    ++number;
    if (line.rfind("## ", 0) == 0) return {};
  }
  ++number;
  std::map<std::string, GraphLine> graph;
  while (std::getline(in, line) && line.rfind("```", 0) != 0) {
    ++number;
    if (Trim(line).empty()) continue;
    const auto arrow = line.find("->");
    const std::string folder = Trim(line.substr(0, arrow));
    GraphLine entry{number + 1, {}};
    if (arrow != std::string::npos) {
      std::istringstream list(line.substr(arrow + 2));
      for (std::string item; std::getline(list, item, ',');) {
        if (!Trim(item).empty()) entry.dependencies.insert(Trim(item));
      }
    }
    if (!graph.emplace(folder, entry).second) {
      problems.push_back("docs/architecture.md:" + std::to_string(entry.number) + ": a second line for \"" + folder + "\"");
    }
  }
  return graph;
}

std::string LineFor(const std::string& name, const std::vector<std::string>& dependencies) {
  std::string text = name;
  for (std::size_t i = 0; i < dependencies.size(); ++i) text += (i == 0 ? " -> " : ", ") + dependencies[i];
  return text;
}

std::string Joined(const std::set<std::string>& names) {
  std::string text;
  for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

TEST(FolderGraph, EveryFolderLibraryHasOneLineNamingExactlyWhatItLinks) {
  Model model = ReadModel();
  ASSERT_FALSE(model.folders.empty()) << "no folder library read from " << QV_FOLDER_LIBRARIES;
  for (const auto& problem : model.problems) ADD_FAILURE() << problem;
  std::vector<std::string> problems;
  const auto graph = DocumentedGraph(problems);
  ASSERT_FALSE(graph.empty()) << "no graph in a code block under \"## Folders\" of docs/architecture.md";
  for (const auto& problem : problems) ADD_FAILURE() << problem;

  for (const auto& [name, folder] : model.folders) {
    const auto line = graph.find(name);
    if (line == graph.end()) {
      ADD_FAILURE() << folder.path << " (" << folder.target << ") has no line in the folder graph of "
                    << "docs/architecture.md; add:\n  " << LineFor(name, folder.dependencies);
      continue;
    }
    const std::set<std::string> linked(folder.dependencies.begin(), folder.dependencies.end());
    std::set<std::string> unlisted;
    std::set<std::string> notLinked;
    std::set_difference(linked.begin(), linked.end(), line->second.dependencies.begin(),
                        line->second.dependencies.end(), std::inserter(unlisted, unlisted.end()));
    std::set_difference(line->second.dependencies.begin(), line->second.dependencies.end(), linked.begin(),
                        linked.end(), std::inserter(notLinked, notLinked.end()));
    EXPECT_TRUE(unlisted.empty() && notLinked.empty())
        << "docs/architecture.md:" << line->second.number << ": the line of " << name << " is not what "
        << folder.target << " links" << (unlisted.empty() ? "" : "; it lacks: " + Joined(unlisted))
        << (notLinked.empty() ? "" : "; the library does not link: " + Joined(notLinked))
        << "; the line should read:\n  " << LineFor(name, folder.dependencies);
  }
  for (const auto& [name, line] : graph) {
    EXPECT_TRUE(model.folders.count(name) != 0)
        << "docs/architecture.md:" << line.number << ": the graph names \"" << name
        << "\", which is no folder library of client/core, client/framework or client/entities";
  }
}

bool IsSourceFile(const fs::path& path) {
  static const std::set<std::string> extensions{".h", ".hpp", ".cpp", ".cc", ".inl", ".ipp", ".def"};
  return extensions.count(path.extension().string()) != 0;
}

// The libraries an included file belongs to: a folder library's folder takes
// every file below it; elsewhere the library that builds the file (or the
// source of the same name), else the libraries that build sources in its
// folder or the nearest one above. None where the build says nothing (a
// folder of headers only).
std::set<std::string> LibrariesOf(const Model& model, const std::string& include) {
  fs::path folder = fs::path(include).parent_path();
  if (IsGraphFolder(include)) {
    for (fs::path at = folder; !at.empty(); at = at.parent_path()) {
      const auto found = model.byPath.find(at.string());
      if (found != model.byPath.end()) return {model.folders.at(found->second).target};
    }
    return {};
  }
  const auto& sources = model.build.sourceLibraries;
  if (const auto found = sources.find(include); found != sources.end()) return found->second;
  const fs::path stem = fs::path(include).replace_extension();
  for (const char* extension : {".cpp", ".cc", ".c"}) {
    if (const auto found = sources.find(stem.string() + extension); found != sources.end()) return found->second;
  }
  for (fs::path at = folder; !at.empty(); at = at.parent_path()) {
    const auto found = model.build.folderLibraries.find(at.string());
    if (found != model.build.folderLibraries.end()) return found->second;
  }
  return {};
}

// Every file of a folder (below it too, up to the next folder library).
std::vector<fs::path> FilesOf(const Model& model, const std::string& folder) {
  std::vector<fs::path> files;
  const fs::path root(QV_SOURCE_DIR);
  for (auto it = fs::recursive_directory_iterator(root / folder); it != fs::recursive_directory_iterator(); ++it) {
    const std::string relative = fs::relative(it->path(), root).string();
    if (it->is_directory()) {
      if (model.byPath.count(relative) != 0) it.disable_recursion_pending();
    } else if (IsSourceFile(it->path())) {
      files.push_back(relative);
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Includes that name no library, each with its reason.
const std::set<std::pair<std::string, std::string>> kUnnamedIncludes{
    // Inline character helpers of qv_shared, which links qv_log_safety
    // itself: naming it back would close a cycle, and there is nothing to
    // link.
    {"qv_log_safety", "shared/text/utf8_chars.h"},
};

// The includes of each library's files of a library it does not name (by
// the libraries that build the included file), with the first of each.
class UnnamedIncludes {
 public:
  explicit UnnamedIncludes(const Model& model) : model_(model) {}

  // A file of several libraries (a header of a folder they share) needs one
  // of them to name what it includes.
  void Read(const std::set<std::string>& targets, const std::string& file) {
    std::set<std::string> named(targets);
    for (const auto& target : targets) {
      const auto& links = model_.build.libraries.at(target).links;
      named.insert(links.begin(), links.end());
    }
    const std::string target = Joined(targets);
    static const std::regex includeLine(R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::ifstream in(fs::path(QV_SOURCE_DIR) / file);
    for (std::string line; std::getline(in, line);) {
      std::smatch match;
      if (!std::regex_search(line, match, includeLine)) continue;
      const std::string include = match[1];
      const auto owners = LibrariesOf(model_, include);
      if (owners.empty() || std::any_of(targets.begin(), targets.end(), [&](const auto& owner) {
            return kUnnamedIncludes.count({owner, include}) != 0;
          })) {
        continue;
      }
      if (std::any_of(owners.begin(), owners.end(), [&](const auto& owner) { return named.count(owner) != 0; })) {
        continue;
      }
      auto& entry = missing_[target][owners];
      if (entry.count++ == 0) {
        entry.file = file;
        entry.include = include;
      }
    }
  }

  void Report() const {
    for (const auto& [target, libraries] : missing_) {
      const auto folder = model_.byTarget.find(target);
      for (const auto& [owners, entry] : libraries) {
        const auto graphName = model_.byTarget.find(*owners.begin());
        ADD_FAILURE() << entry.file << " includes \"" << entry.include << "\" (" << entry.count
                      << " includes of that library in all), but " << target
                      << (target.find(',') == std::string::npos ? "" : " (the libraries of its folder)")
                      << " does not name "
                      << Joined(owners) << (owners.size() > 1 ? " (any one)" : "") << " in its CMake dependencies"
                      << (folder == model_.byTarget.end() || graphName == model_.byTarget.end()
                              ? std::string()
                              : ", nor the folder graph's line of " + folder->second + " the folder " +
                                    graphName->second);
      }
    }
  }

 private:
  struct Missing {
    std::string file;
    std::string include;
    int count = 0;
  };
  const Model& model_;
  std::map<std::string, std::map<std::set<std::string>, Missing>> missing_;
};

// A folder names every library whose headers it includes itself, not one it
// happens to reach through another: the include of a folder of the graph
// needs that folder in its line, an include of the layers below (client/idl,
// platform, transport, shared) the library in its CMake dependencies.
TEST(FolderGraph, EveryIncludeIsOfALibraryTheFolderNames) {
  const Model model = ReadModel();
  ASSERT_FALSE(model.folders.empty()) << "no folder library read from " << QV_FOLDER_LIBRARIES;
  UnnamedIncludes unnamed(model);
  for (const auto& [name, folder] : model.folders) {
    for (const auto& file : FilesOf(model, folder.path)) unnamed.Read({folder.target}, file.string());
  }
  unnamed.Report();
}

// The same of the transport's, the shared code's and the platform's
// libraries and programs, whose folders hold several libraries: a file
// belongs to the library that builds it (or its source of the same name),
// else to the libraries that build sources in its folder, one of which must
// name what it includes.
TEST(FolderGraph, EveryIncludeOfTheLayersBelowIsOfALibraryItsLibraryNames) {
  const Model model = ReadModel();
  UnnamedIncludes unnamed(model);
  std::size_t files = 0;
  const fs::path root(QV_SOURCE_DIR);
  for (const char* layer : {"transport", "shared", "platform"}) {
    for (const auto& entry : fs::recursive_directory_iterator(root / layer)) {
      if (!entry.is_regular_file() || !IsSourceFile(entry.path())) continue;
      const std::string file = fs::relative(entry.path(), root).string();
      const auto owners = LibrariesOf(model, file);
      if (owners.empty()) continue;
      unnamed.Read(owners, file);
      ++files;
    }
  }
  EXPECT_GT(files, 100u) << "the transport's, the shared code's and the platform's files were not found under "
                         << QV_SOURCE_DIR;
  unnamed.Report();
}

}  // namespace
