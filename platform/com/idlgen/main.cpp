// idlgen: reads one IDL file and writes the C++ header and dispatch-table
// sources for it. Run by the build through qv_idl() (cmake/Idl.cmake).
//
//   idlgen --root <source root> --header <out.h> --include <path used to include out.h>
//          --source <out_0.cpp> [--source <out_1.cpp> ...] [--proxies <out_proxies.cpp>]
//          [--depfile <out.d>] <file.idl>
//   idlgen --root <source root> --include <path of the header> --proxies <out_proxies.cpp>
//          [--depfile <out.d>] <file.idl>      (the proxies alone)
//   idlgen --root <source root> --include <path of the header> --classes <out_classes.h>
//          [--depfile <out.d>] <file.idl>      (the table of the file's classes alone)
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "platform/com/idlgen/emitter.h"
#include "platform/com/idlgen/parser.h"

namespace {

// Leaves an unchanged file alone so that what includes it is not rebuilt.
bool WriteIfChanged(const std::string& path, const std::string& text) {
  if (const auto old = qv::idl::LoadFromDisk(path); old && *old == text) return true;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

std::string EscapeForDepfile(const std::string& path) {
  std::string s;
  for (char c : path) {
    if (c == ' ' || c == '#') s += '\\';
    if (c == '$') s += '$';
    s += c;
  }
  return s;
}

int Usage() {
  std::cerr << "usage: idlgen --root DIR --header OUT.h --include PATH --source OUT.cpp [--source ...] "
               "[--proxies OUT.cpp] [--classes OUT.h] [--depfile OUT.d] FILE.idl\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string root, header, include, depfile, input, proxies, classes;
  std::vector<std::string> sources;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    if (arg == "--root") {
      if (!value(root)) return Usage();
    } else if (arg == "--header") {
      if (!value(header)) return Usage();
    } else if (arg == "--include") {
      if (!value(include)) return Usage();
    } else if (arg == "--proxies") {
      if (!value(proxies)) return Usage();
    } else if (arg == "--classes") {
      if (!value(classes)) return Usage();
    } else if (arg == "--depfile") {
      if (!value(depfile)) return Usage();
    } else if (arg == "--source") {
      std::string s;
      if (!value(s)) return Usage();
      sources.push_back(s);
    } else if (!arg.empty() && arg[0] == '-') {
      return Usage();
    } else if (input.empty()) {
      input = arg;
    } else {
      return Usage();
    }
  }
  // The proxies or the class table of a file whose header another target
  // generates need no header or sources of their own.
  const bool extras_only = header.empty() && sources.empty() && (!proxies.empty() || !classes.empty());
  if (root.empty() || include.empty() || input.empty()) return Usage();
  if (!extras_only && (header.empty() || sources.empty())) return Usage();

  try {
    const qv::idl::Document doc = qv::idl::ParseFile(input, root, qv::idl::LoadFromDisk);
    const qv::idl::Model model = qv::idl::Check(doc);
    qv::idl::EmitOptions options;
    const std::filesystem::path rel =
        std::filesystem::absolute(input).lexically_normal().lexically_relative(std::filesystem::absolute(root));
    options.source_name = rel.empty() ? input : rel.generic_string();
    options.header_include = include;
    options.parts = static_cast<int>(sources.size());
    options.parts = std::max(1, options.parts);
    bool ok = true;
    if (!extras_only) {
      const qv::idl::EmitOutput out = qv::idl::Emit(model, options);
      ok = WriteIfChanged(header, out.header);
      for (std::size_t i = 0; i < sources.size(); ++i) ok = ok && WriteIfChanged(sources[i], out.sources[i]);
    }
    if (!proxies.empty()) ok = ok && WriteIfChanged(proxies, qv::idl::EmitProxies(model, options));
    if (!classes.empty()) ok = ok && WriteIfChanged(classes, qv::idl::EmitClasses(model, options));
    if (!depfile.empty()) {
      std::string deps = EscapeForDepfile(!extras_only ? header : !proxies.empty() ? proxies : classes) + ":";
      for (const std::string& d : doc.depends) deps += " " + EscapeForDepfile(std::filesystem::absolute(d).string());
      ok = ok && WriteIfChanged(depfile, deps + "\n");
    }
    if (!ok) {
      std::cerr << "idlgen: cannot write the output files\n";
      return 1;
    }
  } catch (const qv::idl::IdlError& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  return 0;
}
