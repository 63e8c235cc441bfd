#include "platform/com/idlgen/emitter.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>

namespace qv::idl {
namespace {

// Parameter names that would not compile as C++ get a trailing underscore;
// the descriptor keeps the IDL name, which is what late binding matches.
std::string CppName(const std::string& name) {
  static const std::set<std::string> kReserved = {
      "alignas", "alignof", "and", "asm", "auto", "bool", "break", "case", "catch", "char", "class", "const",
      "constexpr", "continue", "default", "delete", "do", "double", "else", "enum", "explicit", "export",
      "extern", "false", "float", "for", "friend", "goto", "if", "inline", "int", "long", "mutable",
      "namespace", "new", "noexcept", "not", "nullptr", "operator", "or", "private", "protected", "public",
      "register", "return", "short", "signed", "sizeof", "static", "struct", "switch", "template", "this",
      "throw", "true", "try", "typedef", "typeid", "typename", "union", "unsigned", "using", "virtual",
      "void", "volatile", "while", "xor", "TRUE", "FALSE"};
  return kReserved.count(name) ? name + "_" : name;
}

std::string KindConstant(MemberKind k) {
  switch (k) {
    case MemberKind::kPropGet: return "INVOKE_PROPERTYGET";
    case MemberKind::kPropPut: return "INVOKE_PROPERTYPUT";
    case MemberKind::kPropPutRef: return "INVOKE_PROPERTYPUTREF";
    default: return "INVOKE_FUNC";
  }
}

std::string AttrComment(const Method& m) {
  std::string s = "// [";
  if (m.id) s += "id(" + std::to_string(*m.id) + ")";
  switch (m.kind) {
    case MemberKind::kPropGet: s += ", propget"; break;
    case MemberKind::kPropPut: s += ", propput"; break;
    case MemberKind::kPropPutRef: s += ", propputref"; break;
    default: break;
  }
  if (m.hidden) s += ", hidden";
  s += "]";
  if (s == "// []") s.clear();
  if (!m.help.empty()) s += (s.empty() ? "// " : " ") + m.help;
  return s;
}

std::string FlagsOf(const ParamModel& p) {
  std::vector<std::string> f;
  if (p.in) f.push_back("PARAMFLAG_FIN");
  if (p.out) f.push_back("PARAMFLAG_FOUT");
  if (p.retval) f.push_back("PARAMFLAG_FRETVAL");
  if (p.optional) f.push_back("PARAMFLAG_FOPT");
  if (p.source->default_value) f.push_back("PARAMFLAG_FHASDEFAULT");
  std::string s;
  for (const std::string& x : f) s += (s.empty() ? "" : " | ") + x;
  return s.empty() ? "PARAMFLAG_NONE" : s;
}

std::string DocOf(const std::string& help) { return help.empty() ? "nullptr" : U16Literal(help); }

// A member's parameters as its declaration lists them; the interface and
// its proxies declare the member alike.
std::string ParamList(const MethodModel& mm) {
  std::string s;
  for (std::size_t k = 0; k < mm.params.size(); ++k) {
    if (k) s += ", ";
    s += mm.params[k].cpp_type + " " + CppName(mm.params[k].source->name);
  }
  return s;
}

// The parameter descriptors of each of m's members that takes any, named
// k<Interface>_<member>; dispatch tables and custom descriptors share them.
// One row of a member table, apart from its parameters and its thunk.
struct MemberRow {
  std::string id, kind, flags, doc;
};

// The parameter tables of m's members and the member table over them, as
// late binding and the calls of custom interfaces both read them.
template <typename RowOf>
void MemberTables(std::ostringstream& s, const InterfaceModel& m, RowOf row_of) {
  const std::string& name = m.source->name;
  for (const MethodModel& mm : m.methods) {
    if (mm.params.empty()) continue;
    s << "constexpr ParamDesc k" << name << "_" << mm.cpp_name << "[] = {\n";
    for (const ParamModel& p : mm.params) {
      s << "    {u\"" << p.source->name << "\", " << p.vt << ", " << FlagsOf(p) << ", " << p.iid << ", "
        << p.default_expr << "},\n";
    }
    s << "};\n";
  }
  if (m.methods.empty()) return;
  s << "constexpr MemberDesc k" << name << "[] = {\n";
  for (std::size_t i = 0; i < m.methods.size(); ++i) {
    const MethodModel& mm = m.methods[i];
    const MemberRow row = row_of(i, mm);
    s << "    {" << row.id << ", " << row.kind << ", " << row.flags << ", u\"" << mm.source->name << "\", ";
    if (mm.params.empty()) {
      s << "nullptr, 0, ";
    } else {
      s << "k" << name << "_" << mm.cpp_name << ", " << mm.params.size() << ", ";
    }
    s << "&Thunk<&" << name << "::" << mm.cpp_name << ">, " << row.doc << "},\n";
  }
  s << "};\n";
}

// The interface descriptor `object` of m over its member table; `base_object`
// names the base's descriptor, `tail` the descriptor's last fields.
void InterfaceDescriptor(std::ostringstream& s, const InterfaceModel& m, const std::string& object,
                         const std::string& base_object, const std::string& tail) {
  const std::string& name = m.source->name;
  s << "\nconstinit const qv::com::InterfaceDesc " << object << " = {\n    &" << name << "::kIid, u\"" << name
    << "\", ";
  if (m.base) {
    s << "&" << base_object << ", &qv::com::UpcastTo<" << name << ", " << m.base->source->name << ">,\n    ";
  } else {
    s << "nullptr, nullptr,\n    ";
  }
  if (m.methods.empty()) {
    s << "nullptr, 0, ";
  } else {
    s << "k" << name << ", " << m.methods.size() << ", ";
  }
  s << tail << "};\n";
}

std::string Banner(const EmitOptions& o) {
  return "// Generated by idlgen from " + o.source_name + "; do not edit.\n";
}

class Writer {
 public:
  Writer(const Model& model, const EmitOptions& options) : model_(model), options_(options) {}

  EmitOutput Run() {
    EmitOutput out;
    out.header = Header();
    std::vector<std::vector<const InterfaceModel*>> parts(static_cast<std::size_t>(std::max(1, options_.parts)));
    std::vector<std::size_t> load(parts.size(), 0);
    for (const InterfaceModel* m : model_.interfaces) {
      if (!m->dispatchable) continue;
      const std::size_t target =
          static_cast<std::size_t>(std::min_element(load.begin(), load.end()) - load.begin());
      parts[target].push_back(m);
      load[target] += m->methods.size() + 1;
    }
    for (const auto& part : parts) out.sources.push_back(Source(part));
    return out;
  }

 private:
  std::string Header() {
    std::ostringstream h;
    h << Banner(options_) << "#pragma once\n\n";
    std::set<std::string> includes = {"platform/automation/dispatch.h"};
    if (model_.uses_safearray) includes.insert("platform/automation/safearray.h");
    bool any_dispatch = false;
    for (const InterfaceModel* m : model_.interfaces) any_dispatch |= m->dispatchable;
    if (any_dispatch) includes.insert("platform/com/dispatch_table_fwd.h");
    for (const std::string& s : model_.system_headers) includes.insert(s);
    for (const std::string& s : includes) h << "#include \"" << s << "\"\n";
    for (const std::string& imp : model_.doc->imports) {
      std::string header = imp.substr(0, imp.size() - (imp.size() > 4 && imp.ends_with(".idl") ? 4 : 0)) + ".h";
      h << "#include \"" << header << "\"\n";
    }
    h << "\n";
    for (const Enum* e : model_.enums) {
      h << "enum " << e->name << " : LONG {\n";
      for (const Enumerator& v : e->values) h << "  " << v.name << " = " << v.value << ",\n";
      h << "};\n\n";
    }
    if (!model_.interfaces.empty()) {
      for (const InterfaceModel* m : model_.interfaces) h << "struct " << m->source->name << ";\n";
      h << "\n";
    }
    if (model_.doc->library) {
      const Library& lib = *model_.doc->library;
      if (!lib.help.empty()) h << "// " << lib.help << "\n";
      h << "inline constexpr GUID LIBID_" << lib.name << " = qv::GuidFrom(\"" << lib.uuid << "\");\n\n";
    }
    std::set<const InterfaceModel*> written;
    for (const InterfaceModel* m : model_.interfaces) WriteInterface(h, m, written);
    for (const Coclass* c : model_.coclasses) {
      if (!c->help.empty()) h << "// " << c->help << "\n";
      h << "inline constexpr CLSID CLSID_" << c->name << " = qv::GuidFrom(\"" << c->uuid << "\");\n";
    }
    return h.str();
  }

  // The classes of the file as data (platform/com/coclass_table.h), named
  // after the file so that one translation unit can include every file's
  // table of a type library and list them all. A header of its own: only
  // the code that checks the classes includes it, so a class added to a
  // file rebuilds that code alone.
 public:
  std::string Classes() {
    std::ostringstream h;
    h << Banner(options_) << "#pragma once\n// The classes of the file as data.\n#include <span>\n\n"
      << "#include \"platform/com/coclass_table.h\"\n#include \"" << options_.header_include << "\"\n";
    CoclassTable(h);
    return h.str();
  }

 private:
  // A file without classes still gets its (empty) table, so that the list
  // of every file's tables needs no knowledge of which files declare any.
  void CoclassTable(std::ostringstream& h) {
    const std::string table = "kCoclassesOf_" + FileIdentifier();
    const std::string ns = "qv_coclass_rows_" + FileIdentifier();
    h << "\nnamespace " << ns << " {\n";
    for (const Coclass* c : model_.coclasses) {
      if (c->items.empty()) continue;
      h << "inline constexpr qv::com::CoclassInterface k" << c->name << "Interfaces[] = {\n";
      for (const CoclassItem& item : c->items) {
        h << "    {" << U16Literal(item.interface_name) << ", &" << item.interface_name << "::kIid, "
          << (item.source ? "true" : "false") << "},\n";
      }
      h << "};\n";
      const std::vector<std::string> members = DefaultMembers(*c);
      if (!members.empty()) {
        h << "inline constexpr const char16_t* k" << c->name << "Members[] = {";
        for (const std::string& m : members) h << "\n    " << U16Literal(m) << ",";
        h << "\n};\n";
      }
    }
    if (model_.coclasses.empty()) {
      h << "}  // namespace " << ns << "\n\ninline constexpr std::span<const qv::com::CoclassInfo> " << table
        << ";\n";
      return;
    }
    h << "inline constexpr qv::com::CoclassInfo kCoclasses[] = {\n";
    for (const Coclass* c : model_.coclasses) {
      const CoclassItem* def = DefaultItem(*c);
      h << "    {" << U16Literal(c->name) << ", &CLSID_" << c->name << ", "
        << (c->items.empty() ? "{}" : "k" + c->name + "Interfaces") << ", "
        << (def ? U16Literal(def->interface_name) : "nullptr") << ", ";
      if (DefaultMembers(*c).empty()) {
        h << "{}},\n";
      } else {
        h << "k" << c->name << "Members},\n";
      }
    }
    h << "};\n}  // namespace " << ns << "\n\ninline constexpr std::span<const qv::com::CoclassInfo> " << table << " = "
      << ns << "::kCoclasses;\n";
  }

  std::string FileIdentifier() const {
    std::string stem = options_.header_include;
    if (const auto slash = stem.find_last_of('/'); slash != std::string::npos) stem.erase(0, slash + 1);
    if (const auto dot = stem.find('.'); dot != std::string::npos) stem.erase(dot);
    for (char& ch : stem) {
      if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    }
    return stem;
  }

  // The item marked default, else the first the class answers (the rule a
  // type library reader applies to a class that marks none).
  static const CoclassItem* DefaultItem(const Coclass& c) {
    for (const CoclassItem& item : c.items) {
      if (item.is_default && !item.source) return &item;
    }
    for (const CoclassItem& item : c.items) {
      if (!item.source) return &item;
    }
    return nullptr;
  }

  // Names late binding finds on the default interface: its members and its
  // bases', once each. A custom interface has none to find.
  std::vector<std::string> DefaultMembers(const Coclass& c) const {
    std::vector<std::string> names;
    const CoclassItem* def = DefaultItem(c);
    if (!def) return names;
    const auto found = model_.all.find(def->interface_name);
    if (found == model_.all.end() || !found->second.dispatchable) return names;
    std::set<std::string> seen;
    for (const InterfaceModel* m = &found->second; m; m = m->base) {
      for (const MethodModel& mm : m->methods) {
        if (seen.insert(mm.source->name).second) names.push_back(mm.source->name);
      }
    }
    return names;
  }

  void WriteInterface(std::ostringstream& h, const InterfaceModel* m, std::set<const InterfaceModel*>& written) {
    if (written.count(m) || m->source->imported) return;
    written.insert(m);
    if (m->base) WriteInterface(h, m->base, written);  // a base declared later in the file comes first
    const Interface& itf = *m->source;
    if (!itf.help.empty()) h << "// " << itf.help << "\n";
    h << "struct " << itf.name << " : " << m->base_cpp << " {\n";
    h << "  static constexpr IID kIid = qv::GuidFrom(\"" << itf.uuid << "\");\n";
    if (m->dispatchable) h << "  static const qv::com::InterfaceDesc kDispatch;\n";
    for (const MethodModel& mm : m->methods) {
      h << "\n";
      const std::string comment = AttrComment(*mm.source);
      if (!comment.empty()) h << "  " << comment << "\n";
      h << "  virtual HRESULT " << mm.cpp_name << "(" << ParamList(mm) << ") = 0;\n";
    }
    h << "\n protected:\n  ~" << itf.name << "() = default;\n};\n";
    h << "inline constexpr const IID& " << (itf.dispinterface ? "DIID_" : "IID_") << itf.name << " = "
      << itf.name << "::kIid;\n\n";
  }

  std::string Source(const std::vector<const InterfaceModel*>& part) {
    std::ostringstream s;
    s << Banner(options_);
    if (part.empty()) {
      s << "// This part holds no dispatch tables.\n";
      return s.str();
    }
    s << "// Dispatch tables of";
    for (const InterfaceModel* m : part) s << " " << m->source->name;
    s << ".\n#include \"" << options_.header_include << "\"\n\n#include \"platform/com/dispatch_table.h\"\n\n";
    s << "namespace {\n\nusing qv::com::DefaultValue;\nusing qv::com::MemberDesc;\nusing qv::com::ParamDesc;\n"
         "using qv::com::Thunk;\n\n";
    for (const InterfaceModel* m : part) {
      const std::string& name = m->source->name;
      s << "// " << name << "\n";
      MemberTables(s, *m, [](std::size_t, const MethodModel& mm) {
        const Method& src = *mm.source;
        return MemberRow{std::to_string(*src.id), KindConstant(src.kind), src.hidden ? "FUNCFLAG_FHIDDEN" : "0",
                         DocOf(src.help)};
      });
      s << "constinit qv::com::DispatchCache k" << name << "_cache;\n\n";
    }
    s << "}  // namespace\n";
    for (const InterfaceModel* m : part) {
      const std::string& name = m->source->name;
      InterfaceDescriptor(s, *m, name + "::kDispatch", m->base ? m->base->source->name + "::kDispatch" : "",
                          "&k" + name + "_cache, " + DocOf(m->source->help));
    }
    return s.str();
  }

  const Model& model_;
  const EmitOptions& options_;
};

}  // namespace

EmitOutput Emit(const Model& model, const EmitOptions& options) { return Writer(model, options).Run(); }

namespace {

std::string ArgAddresses(const MethodModel& mm) {
  std::string s;
  for (std::size_t k = 0; k < mm.params.size(); ++k) s += (k ? ", &" : "&") + CppName(mm.params[k].source->name);
  return s;
}

// Every member a proxy of m must implement: its bases' first.
void ProxyMembers(std::ostringstream& s, const InterfaceModel* m) {
  if (m->base) ProxyMembers(s, m->base);
  const std::string& name = m->source->name;
  for (std::size_t i = 0; i < m->methods.size(); ++i) {
    const MethodModel& mm = m->methods[i];
    s << "  HRESULT " << mm.cpp_name << "(" << ParamList(mm) << ") override { return Call(" << name
      << "::kDispatch.members[" << i << "], {" << ArgAddresses(mm) << "}); }\n";
  }
}

// The same for a custom interface, whose members go by their place in the
// chain; returns the number of members written.
std::size_t CustomProxyMembers(std::ostringstream& s, const InterfaceModel* m) {
  std::size_t index = m->base ? CustomProxyMembers(s, m->base) : 0;
  for (const MethodModel& mm : m->methods) {
    s << "  HRESULT " << mm.cpp_name << "(" << ParamList(mm) << ") override { return Call(" << index++ << ", {"
      << ArgAddresses(mm) << "}); }\n";
  }
  return index;
}

// The name of the descriptor of a custom interface's members, shared with
// the proxies of files that derive from it.
std::string RemoteDesc(const InterfaceModel* m) { return "qv::remoting::generated::" + m->source->name + "_Remote"; }

void CustomDescriptors(std::ostringstream& s, const InterfaceModel* m) {
  const std::string& name = m->source->name;
  s << "\n// " << name << "\n";
  MemberTables(s, *m, [](std::size_t i, const MethodModel&) {
    return MemberRow{std::to_string(i), "INVOKE_FUNC", "0", "nullptr"};
  });
}

}  // namespace

std::string EmitClasses(const Model& model, const EmitOptions& options) { return Writer(model, options).Classes(); }

std::string EmitProxies(const Model& model, const EmitOptions& options) {
  std::ostringstream s;
  s << Banner(options);
  std::vector<const InterfaceModel*> proxied, custom;
  for (const InterfaceModel* m : model.interfaces) {
    if (m->source->imported) continue;
    if (m->dispatchable) proxied.push_back(m);
    if (m->remotable) custom.push_back(m);
  }
  if (proxied.empty() && custom.empty()) {
    s << "// This file holds no proxies.\n";
    return s.str();
  }
  s << "// Proxies of";
  for (const InterfaceModel* m : proxied) s << " " << m->source->name;
  for (const InterfaceModel* m : custom) s << " " << m->source->name;
  s << ".\n#include \"" << options.header_include << "\"\n\n";
  if (!custom.empty()) s << "#include \"platform/remoting/custom_proxy.h\"\n";
  if (!proxied.empty()) s << "#include \"platform/remoting/typed_proxy.h\"\n";
  if (!custom.empty()) {
    // Declared first, so that a descriptor can name its base's, here or in
    // the proxies of an imported file.
    s << "\nnamespace qv::remoting::generated {\n";
    std::set<const InterfaceModel*> declared;
    for (const InterfaceModel* m : custom) {
      for (const InterfaceModel* d = m; d && declared.insert(d).second; d = d->base)
        s << "extern const qv::com::InterfaceDesc " << d->source->name << "_Remote;\n";
    }
    s << "}  // namespace qv::remoting::generated\n\nnamespace {\n\nusing qv::com::DefaultValue;\n"
         "using qv::com::MemberDesc;\nusing qv::com::ParamDesc;\nusing qv::com::Thunk;\n";
    for (const InterfaceModel* m : custom) CustomDescriptors(s, m);
    s << "\n}  // namespace\n\nnamespace qv::remoting::generated {\n";
    for (const InterfaceModel* m : custom) {
      InterfaceDescriptor(s, *m, m->source->name + "_Remote", m->base ? RemoteDesc(m->base) : "", "nullptr, nullptr");
    }
    s << "\n}  // namespace qv::remoting::generated\n";
  }
  s << "\nnamespace {\n";
  for (const InterfaceModel* m : proxied) {
    const std::string& name = m->source->name;
    s << "\nclass " << name << "_Proxy final : public qv::remoting::TypedProxy<" << name << "> {\n public:\n"
      << "  using qv::remoting::TypedProxy<" << name << ">::TypedProxy;\n\n";
    ProxyMembers(s, m);
    s << "};\n";
    s << "constinit const qv::remoting::ProxyClass k" << name << "_ProxyClass{&" << name
      << "::kIid, &qv::remoting::TypedProxy<" << name << ">::Make<" << name << "_Proxy>};\n";
    s << "const qv::remoting::ProxyRegistration k" << name << "_Registration{k" << name << "_ProxyClass};\n";
  }
  for (const InterfaceModel* m : custom) {
    const std::string& name = m->source->name;
    s << "\nclass " << name << "_Proxy final : public qv::remoting::CustomProxy<" << name << "> {\n public:\n"
      << "  explicit " << name << "_Proxy(qv::remoting::Proxy* owner)\n      : qv::remoting::CustomProxy<" << name
      << ">(owner, " << RemoteDesc(m) << ") {}\n\n";
    CustomProxyMembers(s, m);
    s << "};\n";
    s << "constinit const qv::remoting::ProxyClass k" << name << "_ProxyClass{&" << name
      << "::kIid, &qv::remoting::CustomProxy<" << name << ">::Make<" << name << "_Proxy>, &" << RemoteDesc(m)
      << "};\n";
    s << "const qv::remoting::ProxyRegistration k" << name << "_Registration{k" << name << "_ProxyClass};\n";
  }
  s << "\n}  // namespace\n";
  return s.str();
}

}  // namespace qv::idl
