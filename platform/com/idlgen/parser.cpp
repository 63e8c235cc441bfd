/*
 * Recursive-descent parser that turns IDL text into a Document. ParseFile starts it on the main
 * file, and ParseOne gives each file its own Parser, with its own tokens and position, while the
 * Document and the set of files already read are shared by all of them. Items reads the
 * declarations of a file or library block and hands each to a method that consumes it to its end
 * and appends to the Document. An import is parsed on the spot, so what it declares lands in the
 * Document before whatever follows the import statement. The first error throws IdlError and ends
 * the whole parse.
 */
#include "platform/com/idlgen/parser.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/com/idlgen/lexer.h"

namespace qv::idl {

// Rebuilds the type as written in IDL, recursing through array elements. A SAFEARRAY whose element
// is BSTR, with one pointer, gives "SAFEARRAY(BSTR)*": the stars belong to the outer type and so
// come after the closing parenthesis.
std::string TypeRef::Spelling() const {
  std::string s = element ? name + "(" + element->Spelling() + ")" : name;
  for (int i = 0; i < pointers; ++i) s += "*";
  return s;
}

namespace {

namespace fs = std::filesystem;

struct Attr {
  std::string name;
  std::vector<Token> args;  // tokens between the parentheses
  // Tells "name()" from a bare "name"; args is empty for both.
  bool has_args = false;
  Location where;
};

// The attributes of one bracketed list, in source order. ParseAttrs refuses repeated names, so
// Find has at most one match.
struct Attrs {
  std::vector<Attr> list;

  // Returns a pointer into list, or null when the attribute is absent. It stays valid as long as
  // the Attrs is neither changed nor destroyed.
  const Attr* Find(std::string_view name) const {
    for (const Attr& a : list) {
      if (a.name == name) return &a;
    }
    return nullptr;
  }
  bool Has(std::string_view name) const { return Find(name) != nullptr; }
};

// Attributes the subset understands, per place. Others are rejected so that
// a misspelt attribute does not silently change a member.
const std::set<std::string>& KnownAttrs(std::string_view place) {
  static const std::set<std::string> kType = {"uuid", "object", "dual", "oleautomation", "nonextensible",
                                              "hidden", "helpstring", "helpcontext", "version",
                                              "pointer_default", "restricted", "local", "appobject",
                                              "noncreatable", "licensed", "control", "public", "v1_enum"};
  static const std::set<std::string> kMember = {"id", "propget", "propput", "propputref", "hidden",
                                                "helpstring", "helpcontext", "restricted", "source",
                                                "bindable", "requestedit", "displaybind", "defaultbind",
                                                "nonbrowsable", "vararg"};
  static const std::set<std::string> kParam = {"in", "out", "retval", "optional", "defaultvalue", "lcid"};
  static const std::set<std::string> kCoclassItem = {"default", "source", "restricted"};
  static const std::set<std::string> kEnumerator = {"helpstring", "helpcontext", "hidden"};
  if (place == "member") return kMember;
  if (place == "param") return kParam;
  if (place == "coclass item") return kCoclassItem;
  if (place == "enumerator") return kEnumerator;
  // Any place not named above falls through to the type list, so a new place needs its own test
  // here or it will accept type attributes.
  return kType;
}

// One instance reads one file. The instance made by ParseFile has no tokens and serves just to
// call ParseOne; the token methods need a non-empty tokens_.
class Parser {
 public:
  Parser(Document& doc, const std::string& root, const FileLoader& load, std::set<std::string>& seen)
      : doc_(doc), root_(root), load_(load), seen_(seen) {}

  // Reads a file into the shared Document unless it has been read before. `from` is the place of
  // the import statement, used for the error message, and is null for the main file.
  void ParseOne(const std::string& path, bool imported, const Location* from) {
    // The canonical path is the key, so that "a/../b.idl" and "b.idl" count as one file and its
    // declarations are not added twice.
    const std::string key = fs::weakly_canonical(fs::path(path)).string();
    // The key goes in before the file is parsed. When two files import each other, the second
    // visit returns here instead of recursing without end.
    if (!seen_.insert(key).second) return;
    const std::optional<std::string> text = load_(path);
    if (!text) {
      if (from) throw IdlError(*from, "cannot read imported file '" + path + "'");
      throw IdlError(Location{path, 0}, "cannot read file");
    }
    doc_.depends.push_back(path);
    // A fresh parser keeps the importing file's position and tokens untouched, so that file
    // resumes right after its import name.
    Parser inner(doc_, root_, load_, seen_);
    inner.file_ = path;
    inner.imported_ = imported;
    inner.tokens_ = Tokenize(*text, path);
    inner.Items(/*in_library=*/false);
  }

 private:
  // --- token access -----------------------------------------------------------
  const Token& Peek(std::size_t ahead = 0) const {
    // Looking beyond the end yields the last token, so lookahead needs no bounds checks by the
    // caller. This relies on the lexer closing the list with a kEnd token.
    const std::size_t i = pos_ + ahead;
    return i < tokens_.size() ? tokens_[i] : tokens_.back();
  }
  Token Next() {
    Token t = Peek();
    // The position stops at the last token. Loops that consume tokens must therefore test for kEnd
    // themselves, or they would spin on it forever.
    if (pos_ < tokens_.size() - 1) ++pos_;
    return t;
  }
  bool IsPunct(const char* p, std::size_t ahead = 0) const {
    return Peek(ahead).kind == TokenKind::kPunct && Peek(ahead).text == p;
  }
  bool IsWord(const char* w, std::size_t ahead = 0) const {
    return Peek(ahead).kind == TokenKind::kIdentifier && Peek(ahead).text == w;
  }
  // Consumes the token only on a match, so callers can try alternatives one after another without
  // having to step back.
  bool AcceptPunct(const char* p) {
    if (!IsPunct(p)) return false;
    Next();
    return true;
  }
  static std::string Describe(const Token& t) {
    switch (t.kind) {
      case TokenKind::kEnd: return "end of file";
      case TokenKind::kString: return "string \"" + t.text + "\"";
      default: return "'" + t.text + "'";
    }
  }
  void ExpectPunct(const char* p, const char* context) {
    if (!AcceptPunct(p)) {
      throw IdlError(Peek().where, std::string("expected '") + p + "' " + context + ", found " + Describe(Peek()));
    }
  }
  Token ExpectIdent(const char* what) {
    if (Peek().kind != TokenKind::kIdentifier) {
      throw IdlError(Peek().where, std::string("expected ") + what + ", found " + Describe(Peek()));
    }
    return Next();
  }

  // --- attributes -------------------------------------------------------------
  Attrs ParseAttrs(std::string_view place) {
    Attrs attrs;
    if (!AcceptPunct("[")) return attrs;
    for (;;) {
      Attr a;
      a.where = Peek().where;
      a.name = ExpectIdent("an attribute name").text;
      if (!KnownAttrs(place).count(a.name)) {
        throw IdlError(a.where, "attribute '" + a.name + "' is not supported on a " + std::string(place));
      }
      if (AcceptPunct("(")) {
        a.has_args = true;
        // Counts nested parentheses so that the argument ends at its own ")". For "x((1))" the
        // depth goes 1, 2, 1, 0: the inner pair is kept in args, and the outer pair is not.
        int depth = 1;
        for (;;) {
          // Next does not move past the end token, so without this test an unclosed argument would
          // append that token endlessly.
          if (Peek().kind == TokenKind::kEnd) throw IdlError(a.where, "attribute '" + a.name + "' is not closed");
          if (IsPunct("(")) ++depth;
          if (IsPunct(")") && --depth == 0) {
            Next();
            break;
          }
          a.args.push_back(Next());
        }
      }
      for (const Attr& other : attrs.list) {
        if (other.name == a.name) throw IdlError(a.where, "attribute '" + a.name + "' is given twice");
      }
      attrs.list.push_back(a);
      if (AcceptPunct("]")) return attrs;
      ExpectPunct(",", "between attributes");
    }
  }

  // An absent attribute gives an empty string, while one that is present but malformed throws.
  // Callers that require a uuid test for empty and report the declaration by name.
  static std::string UuidOf(const Attrs& attrs) {
    const Attr* a = attrs.Find("uuid");
    if (!a) return {};
    if (a->args.size() != 1 || a->args[0].kind != TokenKind::kUuid || a->args[0].text.empty()) {
      throw IdlError(a->where, "uuid(...) must hold one GUID of the form 8-4-4-4-12 hexadecimal digits");
    }
    return a->args[0].text;
  }
  // Empty when the attribute is absent, so the caller cannot tell that from an empty string
  // argument.
  static std::string StringArg(const Attrs& attrs, const char* name) {
    const Attr* a = attrs.Find(name);
    if (!a) return {};
    if (a->args.size() != 1 || a->args[0].kind != TokenKind::kString) {
      throw IdlError(a->where, std::string(name) + "(...) must hold one string");
    }
    return a->args[0].text;
  }
  static std::string VersionArg(const Attrs& attrs) {
    const Attr* a = attrs.Find("version");
    if (!a) return {};
    std::string v;
    // The argument's tokens are joined with nothing between them, and their kinds are not checked.
    for (const Token& t : a->args) v += t.text;
    return v;
  }
  void RejectAttrs(const Attrs& attrs, const char* what) {
    if (!attrs.list.empty()) throw IdlError(attrs.list.front().where, std::string("attributes are not allowed on ") + what);
  }

  // --- items ------------------------------------------------------------------
  void Items(bool in_library) {
    for (;;) {
      if (Peek().kind == TokenKind::kEnd) {
        if (in_library) throw IdlError(Peek().where, "library block is not closed");
        return;
      }
      // Outside a library a stray "}" is not accepted here and ends up at the error for an
      // unexpected declaration.
      if (in_library && AcceptPunct("}")) {
        AcceptPunct(";");
        return;
      }
      if (AcceptPunct(";")) continue;
      if (IsWord("import")) {
        Import();
        continue;
      }
      // The statement is checked for form and then ignored: the named type library is neither
      // opened nor recorded as a dependency.
      if (IsWord("importlib")) {
        Next();
        ExpectPunct("(", "after importlib");
        if (Peek().kind != TokenKind::kString) throw IdlError(Peek().where, "importlib needs a file name string");
        Next();
        ExpectPunct(")", "after the importlib file name");
        ExpectPunct(";", "after importlib(...)");
        continue;
      }
      // Attributes come before the keyword, so they are read before the kind of declaration is
      // known. Import and importlib are matched earlier and thus cannot carry any.
      Attrs attrs = ParseAttrs("type");
      if (IsWord("interface")) {
        InterfaceDecl(attrs, false);
      } else if (IsWord("dispinterface")) {
        InterfaceDecl(attrs, true);
      } else if (IsWord("coclass")) {
        CoclassDecl(attrs);
      } else if (IsWord("library")) {
        if (in_library) throw IdlError(Peek().where, "a library cannot hold another library");
        LibraryDecl(attrs);
      } else if (IsWord("typedef") || IsWord("enum")) {
        EnumDecl(attrs);
      } else {
        throw IdlError(Peek().where, "expected a declaration (interface, dispinterface, enum, coclass, library or import), found " +
                                         Describe(Peek()));
      }
    }
  }

  void Import() {
    const Location where = Next().where;
    for (;;) {
      if (Peek().kind != TokenKind::kString) throw IdlError(Peek().where, "import needs a file name string");
      const Token name = Next();
      const std::string resolved = Resolve(name.text, name.where);
      // Only the main file's own imports are listed in doc_.imports; those reached through another
      // file still add their declarations and their entry in depends.
      if (!imported_) {
        std::string rel = fs::path(resolved).lexically_normal().string();
        const fs::path root_abs = fs::absolute(fs::path(root_)).lexically_normal();
        const fs::path file_abs = fs::absolute(fs::path(resolved)).lexically_normal();
        // The path is stored relative to the source root, with forward slashes. With root /src,
        // the file /src/a/b.idl becomes "a/b.idl", while /other/x.idl becomes "../other/x.idl" and
        // is refused because it starts with "..".
        const fs::path r = file_abs.lexically_relative(root_abs);
        if (r.empty() || *r.begin() == "..") {
          throw IdlError(name.where, "imported file '" + name.text + "' lies outside the source root");
        }
        doc_.imports.push_back(r.generic_string());
      }
      // Comes after the import is recorded, so a file already read through another import is still
      // listed even though ParseOne then returns at once.
      ParseOne(resolved, /*imported=*/true, &name.where);
      if (AcceptPunct(",")) continue;
      break;
    }
    (void)where;
    ExpectPunct(";", "after import");
  }

  // Tries the importing file's directory first, then the source root, so a neighbouring file wins
  // over one of the same name below the root. It probes by calling the loader, which keeps the
  // search in step with what ParseOne can read; a found file is therefore loaded twice.
  std::string Resolve(const std::string& name, const Location& where) {
    const fs::path beside = fs::path(file_).parent_path() / name;
    if (load_(beside.string())) return beside.string();
    const fs::path below_root = fs::path(root_) / name;
    if (load_(below_root.string())) return below_root.string();
    throw IdlError(where, "cannot find imported file '" + name + "' beside this file or below the source root");
  }

  // Searches the whole Document, imported files included, and also finds interfaces that have been
  // declared but not yet defined.
  Interface* FindInterface(const std::string& name) {
    for (Interface& i : doc_.interfaces) {
      if (i.name == name) return &i;
    }
    return nullptr;
  }

  // Handles both a forward declaration and a full definition. A forward declaration adds an
  // undefined entry if the name is new, and a later definition overwrites that entry in place, so
  // the interface keeps the position of its first mention.
  void InterfaceDecl(const Attrs& attrs, bool dispinterface) {
    Next();  // interface / dispinterface
    const Token name = ExpectIdent("an interface name");
    if (AcceptPunct(";")) {  // forward declaration
      RejectAttrs(attrs, "a forward declaration");
      // Repeating a forward declaration, or giving one after the definition, changes nothing. The
      // existing entry must not be replaced here, or its methods would be lost.
      if (!FindInterface(name.text)) {
        Interface fwd;
        fwd.name = name.text;
        fwd.dispinterface = dispinterface;
        fwd.imported = imported_;
        fwd.where = name.where;
        doc_.interfaces.push_back(fwd);
      }
      return;
    }
    Interface itf;
    itf.name = name.text;
    itf.where = name.where;
    itf.dispinterface = dispinterface;
    itf.imported = imported_;
    itf.defined = true;
    itf.uuid = UuidOf(attrs);
    itf.dual = attrs.Has("dual");
    itf.oleautomation = attrs.Has("oleautomation");
    itf.help = StringArg(attrs, "helpstring");
    // A definition must have an identity; forward declarations have returned by now and need none.
    if (itf.uuid.empty()) throw IdlError(name.where, "interface '" + itf.name + "' has no uuid(...)");
    if (dispinterface) {
      if (itf.dual) throw IdlError(name.where, "a dispinterface cannot be dual");
      ExpectPunct("{", "to open the dispinterface");
      if (IsWord("properties")) {
        Next();
        ExpectPunct(":", "after properties");
        // An empty "properties:" section is allowed, as it may stand before "methods:". Anything
        // listed in it is an error rather than being dropped silently.
        if (!IsWord("methods") && !IsPunct("}")) {
          throw IdlError(Peek().where,
                         "properties of a dispinterface are not supported; declare propget/propput methods instead");
        }
      }
      if (IsWord("methods")) {
        Next();
        ExpectPunct(":", "after methods");
      }
    } else {
      if (AcceptPunct(":")) itf.base = ExpectIdent("a base interface name").text;
      // IUnknown is the root of the hierarchy and the one interface that may leave out its base.
      if (itf.base.empty() && itf.name != "IUnknown") {
        throw IdlError(name.where, "interface '" + itf.name + "' must name its base interface");
      }
      ExpectPunct("{", "to open the interface");
    }
    while (!AcceptPunct("}")) {
      // Reports the interface's name and place, which help more than the end of the file where the
      // missing brace is noticed.
      if (Peek().kind == TokenKind::kEnd) throw IdlError(name.where, "interface '" + itf.name + "' is not closed");
      itf.methods.push_back(MethodDecl(dispinterface));
    }
    AcceptPunct(";");
    if (Interface* existing = FindInterface(itf.name)) {
      if (existing->defined) {
        throw IdlError(name.where, "interface '" + itf.name + "' is defined twice (first at " + existing->where.file +
                                       ":" + std::to_string(existing->where.line) + ")");
      }
      // A forward declaration fixes the kind: a name announced as interface cannot be defined as
      // dispinterface, or the other way round.
      if (existing->dispinterface != dispinterface) {
        throw IdlError(name.where, "'" + itf.name + "' was declared as a different kind of interface");
      }
      *existing = itf;
    } else {
      doc_.interfaces.push_back(itf);
    }
  }

  // Reads a type up to its last "*". `what` names the expected thing in the error message. Names
  // are not looked up here, so an unknown type passes the parser.
  TypeRef Type(const char* what) {
    TypeRef t;
    t.where = Peek().where;
    if (IsWord("const")) throw IdlError(Peek().where, "'const' is not supported in this IDL subset");
    if (IsWord("SAFEARRAY")) {
      Next();
      t.name = "SAFEARRAY";
      ExpectPunct("(", "after SAFEARRAY");
      // Recursion lets the element be an array or a pointer type itself.
      t.element = std::make_shared<TypeRef>(Type("an array element type"));
      ExpectPunct(")", "after the SAFEARRAY element type");
    } else if (IsWord("unsigned") || IsWord("signed")) {
      const std::string sign = Next().text;
      const Token base = ExpectIdent("a type after 'unsigned'");
      t.name = sign + " " + base.text;
      // "long long" arrives as two words and is joined here. For "unsigned long long*" the name
      // becomes "unsigned long long" with one pointer; without the join, the second "long" would
      // be taken for the parameter's name.
      if (base.text == "long" && IsWord("long")) t.name += " " + Next().text;
    } else {
      t.name = ExpectIdent(what).text;
      if (t.name == "long" && IsWord("long")) t.name += " " + Next().text;
    }
    while (AcceptPunct("*")) ++t.pointers;
    return t;
  }

  // Converts the tokens of defaultvalue(...) to a typed literal. A minus sign is a token of its
  // own: "-5" is two tokens, so i becomes 1 and the size check below compares 2 with 2.
  Literal LiteralValue(const Attr& a) {
    Literal lit;
    lit.where = a.where;
    std::size_t i = 0;
    bool negative = false;
    if (i < a.args.size() && a.args[i].kind == TokenKind::kPunct && a.args[i].text == "-") {
      negative = true;
      ++i;
    }
    // Exactly one token must remain after the optional sign. This also rejects an empty argument
    // and a lone "-", so the index in the next statement is in range.
    if (i + 1 != a.args.size()) throw IdlError(a.where, "defaultvalue(...) must hold one number, string or constant name");
    const Token& t = a.args[i];
    switch (t.kind) {
      case TokenKind::kInteger:
        lit.kind = Literal::Kind::kInteger;
        lit.integer = negative ? -t.integer : t.integer;
        break;
      case TokenKind::kReal:
        lit.kind = Literal::Kind::kReal;
        lit.real = negative ? -t.real : t.real;
        break;
      case TokenKind::kString:
        if (negative) throw IdlError(a.where, "a string default cannot be negative");
        lit.kind = Literal::Kind::kString;
        lit.text = t.text;
        break;
      case TokenKind::kIdentifier:
        if (negative) throw IdlError(a.where, "write a negative constant as a number");
        lit.kind = Literal::Kind::kIdentifier;
        lit.text = t.text;
        break;
      default:
        throw IdlError(a.where, "defaultvalue(...) must hold one number, string or constant name");
    }
    return lit;
  }

  // Reads one member from its attributes to the semicolon. Rules that need resolved types are not
  // applied here; the parser just records what was written.
  Method MethodDecl(bool dispinterface) {
    const Attrs attrs = ParseAttrs("member");
    Method m;
    m.where = Peek().where;
    m.result = Type("a result type");
    m.name = ExpectIdent("a member name").text;
    m.hidden = attrs.Has("hidden");
    m.help = StringArg(attrs, "helpstring");
    // Counts the property attributes, since two of them together would otherwise leave the last
    // one tested as the kind without a word.
    int kinds = 0;
    if (attrs.Has("propget")) m.kind = MemberKind::kPropGet, ++kinds;
    if (attrs.Has("propput")) m.kind = MemberKind::kPropPut, ++kinds;
    if (attrs.Has("propputref")) m.kind = MemberKind::kPropPutRef, ++kinds;
    if (kinds > 1) throw IdlError(m.where, "member '" + m.name + "' has more than one of propget, propput, propputref");
    if (const Attr* id = attrs.Find("id")) {
      std::size_t i = 0;
      bool negative = false;
      if (i < id->args.size() && id->args[i].kind == TokenKind::kPunct && id->args[i].text == "-") {
        negative = true;
        ++i;
      }
      // The size test comes first and guards the index. For id(-4) the sign moves i to 1, the size
      // is 2, and the stored id is -4.
      if (i + 1 != id->args.size() || id->args[i].kind != TokenKind::kInteger) {
        throw IdlError(id->where, "id(...) of member '" + m.name + "' must hold one integer");
      }
      m.id = negative ? -id->args[i].integer : id->args[i].integer;
    }
    ExpectPunct("(", "to open the parameter list");
    // "(void)" means no parameters. The lookahead for ")" is needed so that a first parameter of
    // type "void*" is not swallowed.
    if (IsWord("void") && IsPunct(")", 1)) Next();
    if (!AcceptPunct(")")) {
      for (;;) {
        const Attrs pattrs = ParseAttrs("param");
        Param p;
        p.where = Peek().where;
        p.type = Type("a parameter type");
        p.name = ExpectIdent("a parameter name").text;
        p.in = pattrs.Has("in");
        p.out = pattrs.Has("out");
        p.retval = pattrs.Has("retval");
        p.optional = pattrs.Has("optional");
        if (pattrs.Has("lcid")) throw IdlError(p.where, "[lcid] parameters are not supported");
        // A default value makes the parameter optional even without [optional].
        if (const Attr* d = pattrs.Find("defaultvalue")) {
          p.default_value = LiteralValue(*d);
          p.optional = true;
        }
        // A parameter with no direction counts as [in]. One marked [retval] without [out] becomes
        // an input as well.
        if (!p.in && !p.out) p.in = true;
        m.params.push_back(p);
        if (AcceptPunct(")")) break;
        ExpectPunct(",", "between parameters");
      }
    }
    ExpectPunct(";", "after the member declaration");
    (void)dispinterface;
    return m;
  }

  // Reads a coclass and the interfaces it lists. These are kept as names and are not looked up, so
  // they need not be declared earlier.
  void CoclassDecl(const Attrs& attrs) {
    Next();
    const Token name = ExpectIdent("a coclass name");
    Coclass c;
    c.name = name.text;
    c.where = name.where;
    c.uuid = UuidOf(attrs);
    c.help = StringArg(attrs, "helpstring");
    c.imported = imported_;
    if (c.uuid.empty()) throw IdlError(name.where, "coclass '" + c.name + "' has no uuid(...)");
    ExpectPunct("{", "to open the coclass");
    while (!AcceptPunct("}")) {
      if (Peek().kind == TokenKind::kEnd) throw IdlError(name.where, "coclass '" + c.name + "' is not closed");
      const Attrs iattrs = ParseAttrs("coclass item");
      CoclassItem item;
      item.where = Peek().where;
      if (!IsWord("interface") && !IsWord("dispinterface")) {
        throw IdlError(Peek().where, "expected 'interface' or 'dispinterface' in coclass, found " + Describe(Peek()));
      }
      Next();
      item.interface_name = ExpectIdent("an interface name").text;
      item.is_default = iattrs.Has("default");
      item.source = iattrs.Has("source");
      ExpectPunct(";", "after the coclass interface");
      c.items.push_back(item);
    }
    AcceptPunct(";");
    doc_.coclasses.push_back(c);
  }

  void LibraryDecl(const Attrs& attrs) {
    Next();
    const Token name = ExpectIdent("a library name");
    // An imported file may hold a library even when the main file has one. Its header is not
    // recorded, but the declarations inside are still read and marked imported.
    if (doc_.library && !imported_) throw IdlError(name.where, "a file can hold one library only");
    if (!imported_) {
      Library lib;
      lib.name = name.text;
      lib.where = name.where;
      lib.uuid = UuidOf(attrs);
      lib.version = VersionArg(attrs);
      lib.help = StringArg(attrs, "helpstring");
      if (lib.uuid.empty()) throw IdlError(name.where, "library '" + lib.name + "' has no uuid(...)");
      doc_.library = lib;
    }
    ExpectPunct("{", "to open the library");
    Items(/*in_library=*/true);
  }

  void EnumDecl(const Attrs& attrs) {
    const bool is_typedef = IsWord("typedef");
    if (is_typedef) Next();
    // A typedef may carry attributes before and after the keyword. Both lists are checked for
    // known names and then dropped.
    const Attrs inner = is_typedef ? ParseAttrs("type") : Attrs{};
    (void)inner;
    if (!IsWord("enum")) throw IdlError(Peek().where, "only enums can be declared with typedef in this IDL subset");
    Next();
    Enum e;
    e.where = Peek().where;
    e.imported = imported_;
    std::string tag;
    if (Peek().kind == TokenKind::kIdentifier) tag = Next().text;
    ExpectPunct("{", "to open the enum");
    // The value the next enumerator gets when it has none of its own. "A = 5, B, C = A" yields 5,
    // 6 and 5.
    std::int64_t next = 0;
    while (!AcceptPunct("}")) {
      const Attrs eattrs = ParseAttrs("enumerator");
      (void)eattrs;
      Enumerator v;
      v.where = Peek().where;
      v.name = ExpectIdent("an enumerator name").text;
      if (AcceptPunct("=")) {
        bool negative = AcceptPunct("-");
        if (Peek().kind == TokenKind::kInteger) {
          next = Next().integer;
          if (negative) next = -next;
        } else if (Peek().kind == TokenKind::kIdentifier && !negative) {
          const Token ref = Next();
          bool found = false;
          // Just the constants already read in this same enum can be named, so a value cannot
          // refer to itself or to a later one.
          for (const Enumerator& prev : e.values) {
            if (prev.name == ref.text) next = prev.value, found = true;
          }
          if (!found) throw IdlError(ref.where, "'" + ref.text + "' is not an earlier constant of this enum");
        } else {
          throw IdlError(Peek().where, "enum value must be an integer or an earlier constant");
        }
      }
      // Values are held in 64 bits so that the range can be tested before narrowing. Both signed
      // and unsigned 32-bit spellings are allowed, and the upper half is folded to the signed
      // value: 0xFFFFFFFF is stored as -1, and the following enumerator gets 0.
      if (next < INT32_MIN || next > UINT32_MAX) throw IdlError(v.where, "enum value of '" + v.name + "' does not fit in 32 bits");
      v.value = next > INT32_MAX ? static_cast<std::int32_t>(static_cast<std::uint32_t>(next)) : next;
      next = v.value + 1;
      e.values.push_back(v);
      // Testing for "}" both here and at the top of the loop permits a comma after the last
      // enumerator.
      if (AcceptPunct("}")) break;
      ExpectPunct(",", "between enumerators");
    }
    // With typedef, the name after the brace is the enum's name and a tag before the brace is
    // discarded. Without typedef, the tag is the name and must be present.
    if (is_typedef) {
      e.name = ExpectIdent("the typedef name of the enum").text;
    } else {
      if (tag.empty()) throw IdlError(e.where, "an enum needs a name");
      e.name = tag;
    }
    ExpectPunct(";", "after the enum");
    (void)attrs;
    doc_.enums.push_back(e);
  }

  Document& doc_;
  std::string root_;
  const FileLoader& load_;
  // Owned by ParseFile and shared by the parsers of all files in the run; it must outlive them, as
  // must the Document and the loader.
  std::set<std::string>& seen_;
  std::string file_;
  bool imported_ = false;
  std::vector<Token> tokens_;
  std::size_t pos_ = 0;
};

}  // namespace

std::optional<std::string> LoadFromDisk(const std::string& path) {
  // Binary mode keeps line endings as they are on disk. The generator compares this text with
  // output that it writes in binary mode, so translation could make equal files look different.
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

Document ParseFile(const std::string& path, const std::string& root, const FileLoader& load) {
  Document doc;
  doc.file = path;
  std::set<std::string> seen;
  Parser(doc, root, load, seen).ParseOne(path, /*imported=*/false, nullptr);
  return doc;
}

}  // namespace qv::idl
