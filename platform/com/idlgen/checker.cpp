// Resolution and checks of a parsed document. The checks are those that
// late binding depends on: a dispatch id that collides within an interface
// chain, or a property whose get and put disagree, would make names resolve
// to the wrong member at run time, so they stop the build here instead.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "platform/automation/guid.h"
#include "platform/com/idlgen/model.h"

namespace qv::idl {
namespace {

// Gives the comparison key for uuids, member names and parameter names, which must clash even when
// only their case differs. The cast to unsigned char matters: tolower is undefined for negative
// char values, which bytes above ASCII can be.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Where(const Location& l) { return l.file + ":" + std::to_string(l.line); }

// Coarse family of a type. It decides which kinds of default literal a parameter accepts and which
// pointer rules BuildParam applies.
enum class ValueClass { kInteger, kReal, kText, kVariant, kInterface, kArray, kOther };

// A type name resolved without the '*' written after it. ResolveBase fills it, and BuildParam
// combines it with the pointer count to form the C++ type and the variant type.
struct BaseType {
  std::string cpp;
  std::string vt;        // empty: not usable in late binding
  ValueClass value = ValueClass::kOther;
  int natural_pointers = 0;  // 1 for interfaces: IFoo* is the value
  // C++ source text, not a value. It stays "nullptr" for non-interfaces and also for IUnknown and
  // IDispatch.
  std::string iid = "nullptr";
  const Enum* enumeration = nullptr;
};

struct Scalar {
  const char* cpp;
  const char* vt;
  ValueClass value;
};

// Several IDL spellings share one row content, so "hyper" and "__int64" both become LONGLONG with
// VT_I8. Lookup is case-sensitive, and the keys double as reserved names: CheckNames refuses a
// declaration that uses one.
const std::map<std::string, Scalar>& Scalars() {
  static const std::map<std::string, Scalar> kTable = {
      {"long", {"LONG", "VT_I4", ValueClass::kInteger}},
      {"LONG", {"LONG", "VT_I4", ValueClass::kInteger}},
      {"int", {"INT", "VT_INT", ValueClass::kInteger}},
      {"INT", {"INT", "VT_INT", ValueClass::kInteger}},
      {"short", {"SHORT", "VT_I2", ValueClass::kInteger}},
      {"SHORT", {"SHORT", "VT_I2", ValueClass::kInteger}},
      {"unsigned short", {"USHORT", "VT_UI2", ValueClass::kInteger}},
      {"USHORT", {"USHORT", "VT_UI2", ValueClass::kInteger}},
      {"WORD", {"USHORT", "VT_UI2", ValueClass::kInteger}},
      {"unsigned long", {"ULONG", "VT_UI4", ValueClass::kInteger}},
      {"ULONG", {"ULONG", "VT_UI4", ValueClass::kInteger}},
      {"DWORD", {"DWORD", "VT_UI4", ValueClass::kInteger}},
      {"unsigned int", {"UINT", "VT_UINT", ValueClass::kInteger}},
      {"UINT", {"UINT", "VT_UINT", ValueClass::kInteger}},
      {"unsigned char", {"BYTE", "VT_UI1", ValueClass::kInteger}},
      {"BYTE", {"BYTE", "VT_UI1", ValueClass::kInteger}},
      {"byte", {"BYTE", "VT_UI1", ValueClass::kInteger}},
      {"char", {"CHAR", "VT_I1", ValueClass::kInteger}},
      {"signed char", {"CHAR", "VT_I1", ValueClass::kInteger}},
      {"CHAR", {"CHAR", "VT_I1", ValueClass::kInteger}},
      {"hyper", {"LONGLONG", "VT_I8", ValueClass::kInteger}},
      {"__int64", {"LONGLONG", "VT_I8", ValueClass::kInteger}},
      {"long long", {"LONGLONG", "VT_I8", ValueClass::kInteger}},
      {"LONGLONG", {"LONGLONG", "VT_I8", ValueClass::kInteger}},
      {"unsigned hyper", {"ULONGLONG", "VT_UI8", ValueClass::kInteger}},
      {"unsigned long long", {"ULONGLONG", "VT_UI8", ValueClass::kInteger}},
      {"ULONGLONG", {"ULONGLONG", "VT_UI8", ValueClass::kInteger}},
      {"float", {"float", "VT_R4", ValueClass::kReal}},
      {"double", {"double", "VT_R8", ValueClass::kReal}},
      {"DATE", {"DATE", "VT_DATE", ValueClass::kReal}},
      {"CY", {"CY", "VT_CY", ValueClass::kReal}},
      {"CURRENCY", {"CY", "VT_CY", ValueClass::kReal}},
      {"BSTR", {"BSTR", "VT_BSTR", ValueClass::kText}},
      {"VARIANT_BOOL", {"VARIANT_BOOL", "VT_BOOL", ValueClass::kInteger}},
      {"VARIANT", {"VARIANT", "VT_VARIANT", ValueClass::kVariant}},
      {"SCODE", {"SCODE", "VT_ERROR", ValueClass::kInteger}},
      {"BOOL", {"BOOL", "VT_I4", ValueClass::kInteger}},
      // Only for custom (vtable-only) interfaces.
      {"HRESULT", {"HRESULT", "", ValueClass::kOther}},
      {"GUID", {"GUID", "", ValueClass::kOther}},
      {"REFIID", {"REFIID", "", ValueClass::kOther}},
      {"REFGUID", {"REFGUID", "", ValueClass::kOther}},
      {"REFCLSID", {"REFCLSID", "", ValueClass::kOther}},
      {"LPOLESTR", {"LPOLESTR", "", ValueClass::kOther}},
      {"LPCOLESTR", {"LPCOLESTR", "", ValueClass::kOther}},
      {"LPWSTR", {"LPWSTR", "", ValueClass::kOther}},
      {"LPCWSTR", {"LPCWSTR", "", ValueClass::kOther}},
      {"void", {"void", "", ValueClass::kOther}},
  };
  return kTable;
}

// The header ends up in the model's system_headers once the interface is used; dispatch selects
// VT_DISPATCH over VT_UNKNOWN when the interface is a parameter type.
struct SystemInterface {
  const char* header;
  bool dispatch;
};

// Interfaces the platform declares; an IDL file uses them without declaring.
const std::map<std::string, SystemInterface>& SystemInterfaces() {
  static const std::map<std::string, SystemInterface> kTable = {
      {"IUnknown", {"platform/automation/unknown.h", false}},
      {"IDispatch", {"platform/automation/dispatch.h", true}},
      {"IErrorInfo", {"platform/errors/errorinfo.h", false}},
      {"IStream", {"platform/com/stream.h", false}},
      {"IEnumVARIANT", {"platform/com/enum_variant.h", false}},
  };
  return kTable;
}

// Dispatch ids accepted from an IDL file: 0 to 65535 plus two negative ids. So 65535 passes, while
// 65536 and -1 are refused.
bool InRange(std::int64_t id) { return (id >= 0 && id <= 0xFFFF) || id == -4 || id == -5; }

std::string KindWord(MemberKind k) {
  switch (k) {
    case MemberKind::kPropGet: return "propget";
    case MemberKind::kPropPut: return "propput";
    case MemberKind::kPropPutRef: return "propputref";
    default: return "method";
  }
}

// Turns one Document into one Model, throwing IdlError at the first problem. An instance serves a
// single Run, which moves the model out. The model keeps pointers into the Document, so the
// Document must outlive it.
class Checker {
 public:
  explicit Checker(const Document& doc) { model_.doc = &doc; }

  // The order of the steps matters. Names are checked first so that the lookup maps hold no silent
  // duplicates; enum constants and interface names are then registered before any Resolve, so that
  // members and defaults may refer to declarations further down the file.
  Model Run() {
    const Document& doc = *model_.doc;
    CheckNames();
    // Imported enums are included, so a default value may name a constant from an imported file
    // even though that enum is not emitted.
    for (const Enum& e : doc.enums) {
      for (const Enumerator& v : e.values) enum_constants_[v.name] = v.value;
    }
    for (const Interface& i : doc.interfaces) interfaces_[i.name] = &i;
    // Imported interfaces are resolved and checked as well, because local ones may derive from
    // them. One already built as the base of another returns at once.
    for (const Interface& i : doc.interfaces) Resolve(i.name, i.where, 0);
    for (const Enum& e : doc.enums) {
      if (!e.imported) model_.enums.push_back(&e);
    }
    // Pointers to elements of model_.all are stored here, so that container must not be changed in
    // a way that moves its elements, and they must stay valid when the model is moved out below.
    for (const Interface& i : doc.interfaces) {
      if (!i.imported && i.defined) model_.interfaces.push_back(&model_.all.at(i.name));
    }
    for (const Coclass& c : doc.coclasses) {
      if (c.imported) continue;
      CheckUuid(c.uuid, c.where);
      // An item may name an interface of the document, imported or not, or one the platform
      // declares. Only its existence is checked.
      for (const CoclassItem& item : c.items) {
        if (!interfaces_.count(item.interface_name) && !SystemInterfaces().count(item.interface_name)) {
          throw IdlError(item.where, "coclass '" + c.name + "' names unknown interface '" + item.interface_name + "'");
        }
      }
      model_.coclasses.push_back(&c);
    }
    if (doc.library) CheckUuid(doc.library->uuid, doc.library->where);
    // used_system_ is keyed by interface name, so two interfaces could bring the same header.
    // Sorting comes first because unique drops only neighbouring duplicates; it also makes the
    // order independent of the interface names.
    for (const auto& [name, header] : used_system_) model_.system_headers.push_back(header);
    std::sort(model_.system_headers.begin(), model_.system_headers.end());
    model_.system_headers.erase(std::unique(model_.system_headers.begin(), model_.system_headers.end()),
                                model_.system_headers.end());
    // The explicit move is required: a member is not moved implicitly on return, and the owning
    // pointers in synthesized cannot be copied.
    return std::move(model_);
  }

 private:
  // Interfaces, enums and coclasses share one case-sensitive set of names. All types are collected
  // before the enum constants are looked at, so a constant that clashes with a type is found
  // wherever the two are declared.
  void CheckNames() {
    const Document& doc = *model_.doc;
    std::map<std::string, Location> types;
    auto add = [&](const std::string& name, const Location& where, const char* what) {
      if (Scalars().count(name) || SystemInterfaces().count(name)) {
        throw IdlError(where, std::string(what) + " '" + name + "' uses the name of a built-in type");
      }
      auto [it, fresh] = types.emplace(name, where);
      if (!fresh) throw IdlError(where, "'" + name + "' is declared twice (first at " + Where(it->second) + ")");
    };
    for (const Interface& i : doc.interfaces) add(i.name, i.where, "interface");
    for (const Enum& e : doc.enums) add(e.name, e.where, "enum");
    for (const Coclass& c : doc.coclasses) add(c.name, c.where, "coclass");
    // Constants of all enums share one set too, because enum_constants_ is a flat map: a second
    // constant of the same name in another enum would overwrite the first value and change
    // defaults that use it.
    std::map<std::string, Location> constants;
    for (const Enum& e : doc.enums) {
      for (const Enumerator& v : e.values) {
        auto [it, fresh] = constants.emplace(v.name, v.where);
        if (!fresh) throw IdlError(v.where, "enum constant '" + v.name + "' is declared twice (first at " + Where(it->second) + ")");
        if (types.count(v.name)) throw IdlError(v.where, "enum constant '" + v.name + "' has the name of a type");
      }
    }
  }

  // Registers a uuid among those of interfaces, local coclasses and the library, and throws if it
  // is malformed or taken. The key is lower-cased, so two uuids that differ only in letter case
  // count as one. A repeat from the same file and line is accepted as the same declaration.
  void CheckUuid(const std::string& text, const Location& where) {
    if (!qv::TryParseGuid(std::string_view(text))) {
      throw IdlError(where, "malformed uuid '" + text + "' (expected 8-4-4-4-12 hexadecimal digits)");
    }
    const std::string key = Lower(text);
    auto [it, fresh] = uuids_.emplace(key, where);
    if (!fresh && !(it->second.file == where.file && it->second.line == where.line)) {
      throw IdlError(where, "uuid " + text + " is used twice (first at " + Where(it->second) + ")");
    }
  }

  // Resolves an interface and its bases; depth guards against cycles.
  const InterfaceModel* Resolve(const std::string& name, const Location& from, int depth) {
    // An entry in model_.all is either finished or still being built, and resolving_ tells which.
    // With A deriving from B and B from A, the second visit to A finds it in both, which reports
    // the cycle instead of recursing forever.
    if (auto it = model_.all.find(name); it != model_.all.end()) {
      if (resolving_.count(name)) throw IdlError(from, "interface '" + name + "' derives from itself");
      return &it->second;
    }
    auto found = interfaces_.find(name);
    if (found == interfaces_.end()) throw IdlError(from, "unknown interface '" + name + "'");
    const Interface& itf = *found->second;
    if (!itf.defined) {
      throw IdlError(from, "interface '" + name + "' is declared (at " + Where(itf.where) + ") but never defined");
    }
    // Runs once per interface, since later calls return from the lookup above.
    CheckUuid(itf.uuid, itf.where);
    // Both entries must exist before the base is resolved, or the cycle test above would find
    // nothing. The reference m stays in use while the recursive call inserts further entries, so
    // model_.all must keep references valid on insertion.
    resolving_.insert(name);
    InterfaceModel& m = model_.all[name];
    m.source = &itf;
    // Tested before the base is looked up, because a dispinterface has an empty base name and
    // would otherwise fail as deriving from an unknown interface.
    if (itf.dispinterface) {
      m.base_cpp = "IDispatch";
      m.dispatchable = true;
    } else if (SystemInterfaces().count(itf.base)) {
      // With a platform base, m.base is left unset, so the walks along base in the checks below
      // end at the last interface declared in IDL.
      if (itf.base != "IUnknown" && itf.base != "IDispatch") {
        throw IdlError(itf.where, "interface '" + name + "' cannot derive from '" + itf.base + "'");
      }
      m.base_cpp = itf.base;
      m.dispatchable = itf.base == "IDispatch";
      used_system_[itf.base] = SystemInterfaces().at(itf.base).header;
    } else {
      // The base comes back complete with its methods, which CheckCppNames and CheckChain need.
      // Passing itf.where makes an unknown base be reported at the interface that names it.
      const InterfaceModel* base = Resolve(itf.base, itf.where, depth + 1);
      if (base->source->dispinterface) {
        throw IdlError(itf.where, "interface '" + name + "' cannot derive from dispinterface '" + itf.base + "'");
      }
      m.base = base;
      m.base_cpp = itf.base;
      m.dispatchable = base->dispatchable;
    }
    if (itf.dual && !m.dispatchable) {
      throw IdlError(itf.where, "dual interface '" + name + "' must derive from IDispatch");
    }
    // Set before the methods are built, since BuildMethod reads both flags to choose the parameter
    // rules. An oleautomation interface that reaches IDispatch is not marked remotable; one
    // deriving directly from IUnknown is, and has no declared base to test.
    m.remotable = !m.dispatchable && itf.oleautomation;
    if (m.remotable && m.base && !m.base->remotable) {
      // Its proxy must carry the base's members too.
      throw IdlError(itf.where, "oleautomation interface '" + name + "' derives from '" + itf.base +
                                    "', which is not oleautomation");
    }
    // For a dispatchable interface, BuildMethod also makes sure each member has an id, which
    // CheckChain later dereferences without a test.
    for (const Method& method : itf.methods) m.methods.push_back(BuildMethod(m, method));
    CheckCppNames(m);
    if (m.dispatchable) CheckChain(m);
    // Removed only after the members are built. That does not stop members from mentioning this
    // interface or each other, because ResolveBase looks names up without calling Resolve.
    resolving_.erase(name);
    return &m;
  }

  // Looks a name up as SAFEARRAY, scalar, platform interface, declared interface and then enum.
  // The pointer count of t is left to the caller. With dispatchable set, a type that has no
  // variant type is refused; context only prefixes the error messages.
  BaseType ResolveBase(const TypeRef& t, bool dispatchable, const std::string& context) {
    BaseType b;
    if (t.name == "SAFEARRAY") {
      // The element must be an automation type even in a vtable-only interface, hence the fixed
      // true. SAFEARRAY(IFoo*) gives extra 1 - 1 = 0 and passes; SAFEARRAY(long*) gives 1 and
      // SAFEARRAY(IFoo) gives -1, so both are refused. A nested array does have a variant type, so
      // it needs the separate kArray test.
      const BaseType element = ResolveBase(*t.element, true, context);
      const int extra = t.element->pointers - element.natural_pointers;
      if (element.vt.empty() || extra != 0 || element.value == ValueClass::kArray) {
        throw IdlError(t.where, context + ": SAFEARRAY element type '" + t.element->Spelling() + "' is not supported");
      }
      b.cpp = "SAFEARRAY*";
      // SAFEARRAY(BSTR) becomes "VT_ARRAY | VT_BSTR". The '*' in cpp belongs to the array itself
      // and is not counted in the pointers of the TypeRef.
      b.vt = "VT_ARRAY | " + element.vt;
      b.value = ValueClass::kArray;
      model_.uses_safearray = true;
      return b;
    }
    if (auto s = Scalars().find(t.name); s != Scalars().end()) {
      b.cpp = s->second.cpp;
      b.vt = s->second.vt;
      b.value = s->second.value;
    } else if (auto sys = SystemInterfaces().find(t.name); sys != SystemInterfaces().end()) {
      b.cpp = t.name;
      b.vt = sys->second.dispatch ? "VT_DISPATCH" : "VT_UNKNOWN";
      b.value = ValueClass::kInterface;
      b.natural_pointers = 1;
      if (t.name != "IUnknown" && t.name != "IDispatch") b.iid = "&" + t.name + "::kIid";
      used_system_[t.name] = sys->second.header;
    } else if (interfaces_.count(t.name)) {
      const Interface& target = *interfaces_.at(t.name);
      // Whether it reaches IDispatch decides the variant type; walk the chain
      // by name so that interfaces may refer to each other.
      bool dispatch = false;
      // Guards against a circular chain that Resolve has not reached yet: the second insert of a
      // name fails and ends the loop. IFoo deriving from IBar deriving from IDispatch gives
      // VT_DISPATCH; a chain that ends at IUnknown finds no next entry and gives VT_UNKNOWN.
      std::set<std::string> seen;
      for (const Interface* cur = &target; cur && seen.insert(cur->name).second;) {
        if (cur->dispinterface || cur->base == "IDispatch") {
          dispatch = true;
          break;
        }
        auto next = interfaces_.find(cur->base);
        cur = next == interfaces_.end() ? nullptr : next->second;
      }
      b.cpp = t.name;
      b.vt = dispatch ? "VT_DISPATCH" : "VT_UNKNOWN";
      b.value = ValueClass::kInterface;
      b.natural_pointers = 1;
      b.iid = "&" + t.name + "::kIid";
    } else {
      // Imported enums match as well. An enum travels as VT_I4, so a default value for it must fit
      // 32 signed bits.
      const Enum* e = nullptr;
      for (const Enum& candidate : model_.doc->enums) {
        if (candidate.name == t.name) e = &candidate;
      }
      if (!e) throw IdlError(t.where, context + ": unknown type '" + t.name + "'");
      b.cpp = t.name;
      b.vt = "VT_I4";
      b.value = ValueClass::kInteger;
      b.enumeration = e;
    }
    // void passes here so that the callers can judge it: BuildParam refuses a bare void parameter
    // with its own message, and the SAFEARRAY branch refuses it for its empty variant type.
    if (dispatchable && b.vt.empty() && !(t.name == "void")) {
      throw IdlError(t.where, context + ": type '" + t.Spelling() + "' cannot be used in a dispatch interface" +
                                  " or an oleautomation interface");
    }
    return b;
  }

  // Returns C++ source text for the default value. p.default_value must be set. A break in the
  // switch means that the literal does not suit the type and leads to the throw at the end.
  std::string DefaultExpr(const Param& p, const BaseType& b, const std::string& context) {
    const Literal& lit = *p.default_value;
    std::int64_t integer = 0;
    switch (lit.kind) {
      case Literal::Kind::kString: {
        if (b.value != ValueClass::kText && b.value != ValueClass::kVariant) break;
        return "DefaultValue::Text(" + CppU16Literal(lit.text) + ")";
      }
      case Literal::Kind::kReal:
        if (b.value != ValueClass::kReal && b.value != ValueClass::kVariant) break;
        return "DefaultValue::Real(" + RealText(lit.real) + ")";
      case Literal::Kind::kIdentifier: {
        static const std::map<std::string, std::int64_t> kWords = {
            {"TRUE", 1}, {"FALSE", 0}, {"VARIANT_TRUE", -1}, {"VARIANT_FALSE", 0}};
        // The fixed words win over enum constants, so an enum constant called TRUE cannot change
        // what TRUE means in a default value.
        if (auto w = kWords.find(lit.text); w != kWords.end()) {
          integer = w->second;
        } else if (auto c = enum_constants_.find(lit.text); c != enum_constants_.end()) {
          integer = c->second;
        } else {
          throw IdlError(lit.where, context + ": default value '" + lit.text + "' is not a known constant");
        }
        [[fallthrough]];
      }
      case Literal::Kind::kInteger:
        // An identifier arrives here by fallthrough with integer already set; the test keeps the
        // unused lit.integer from overwriting it.
        if (lit.kind == Literal::Kind::kInteger) integer = lit.integer;
        // Whole numbers also suit real types, so a double may default to 5, whereas 1.5 for a long
        // is refused in the kReal case.
        if (b.value != ValueClass::kInteger && b.value != ValueClass::kReal && b.value != ValueClass::kVariant) break;
        // Out of range, the default could only fail each call that leaves
        // the argument out.
        if (!FitsIntegerType(integer, b.vt)) {
          throw IdlError(lit.where, context + ": default value " + std::to_string(integer) + " does not fit type '" +
                                        p.type.Spelling() + "'");
        }
        return "DefaultValue::Integer(" + std::to_string(integer) + ")";
    }
    throw IdlError(lit.where, context + ": default value does not suit type '" + p.type.Spelling() + "'");
  }

  // Expects the plain variant type, without VT_BYREF. 40000 is refused for VT_I2, whose maximum is
  // 32767, but fits VT_UI2. A type with no row, such as VT_I8, VT_R8 or VT_VARIANT, is not limited
  // here.
  static bool FitsIntegerType(std::int64_t v, const std::string& vt) {
    static const std::map<std::string, std::pair<std::int64_t, std::int64_t>> kRanges = {
        {"VT_I1", {INT8_MIN, INT8_MAX}},     {"VT_UI1", {0, UINT8_MAX}},
        {"VT_I2", {INT16_MIN, INT16_MAX}},   {"VT_BOOL", {INT16_MIN, INT16_MAX}},
        {"VT_UI2", {0, UINT16_MAX}},         {"VT_I4", {INT32_MIN, INT32_MAX}},
        {"VT_INT", {INT32_MIN, INT32_MAX}},  {"VT_UI4", {0, UINT32_MAX}},
        {"VT_UINT", {0, UINT32_MAX}},
    };
    const auto range = kRanges.find(vt);
    return range == kRanges.end() || (v >= range->second.first && v <= range->second.second);
  }

  // Seventeen significant digits are enough to read back the same double. A whole value prints
  // without a point, so 2 becomes "2.0" to remain a floating-point literal in C++; "1e+20" already
  // is one and stays as it is.
  static std::string RealText(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    std::string s = buf;
    if (s.find_first_of(".eE") == std::string::npos) s += ".0";
    return s;
  }

  // Builds one parameter and applies the pointer rules. dispatchable is also true for remotable
  // interfaces, which obey the same type limits. The type is resolved first because each later
  // test depends on its value class and natural pointers.
  ParamModel BuildParam(const Param& p, bool dispatchable, const std::string& context) {
    const std::string where = context + ", parameter '" + p.name + "'";
    ParamModel pm;
    pm.source = &p;
    pm.in = p.in;
    pm.out = p.out;
    pm.retval = p.retval;
    pm.optional = p.optional;
    const BaseType b = ResolveBase(p.type, dispatchable, where);
    if (p.type.name == "void" && p.type.pointers == 0) throw IdlError(p.where, where + ": a parameter cannot be void");
    // Pointer levels beyond those that make up the value itself: long* gives 1, IFoo* gives 0,
    // IFoo** gives 1 and IFoo gives -1, which is refused because an interface cannot be passed by
    // value.
    const int extra = p.type.pointers - b.natural_pointers;
    if (extra < 0) throw IdlError(p.where, where + ": interface '" + b.cpp + "' must be passed through a pointer");
    pm.cpp_type = b.cpp;
    for (int i = 0; i < p.type.pointers; ++i) {
      if (b.value == ValueClass::kArray && i == 0) continue;  // SAFEARRAY* is already one level
      pm.cpp_type += "*";
    }
    // b.cpp already carries the array's own '*', so each written one is added on top:
    // SAFEARRAY(long) stays SAFEARRAY* and SAFEARRAY(long)* becomes SAFEARRAY**.
    if (b.value == ValueClass::kArray) {
      pm.cpp_type = "SAFEARRAY*";
      for (int i = 0; i < p.type.pointers; ++i) pm.cpp_type += "*";
    }
    pm.iid = b.iid;
    if (p.retval && !p.out) throw IdlError(p.where, where + ": [retval] must also be [out]");
    // [out] IFoo* is refused, since its only '*' belongs to the value; it has to be IFoo**. Types
    // of class kOther, such as LPWSTR, are exempt from this test.
    if (p.out && extra < 1 && b.value != ValueClass::kOther) {
      throw IdlError(p.where, where + ": an [out] parameter must be a pointer");
    }
    if (dispatchable) {
      // Late binding can express at most one level of reference, as VT_BYREF. After these two
      // tests extra is 0 or 1, and 1 only for an [out] parameter or a VARIANT*.
      if (extra > 1) throw IdlError(p.where, where + ": type '" + p.type.Spelling() + "' has too many pointers");
      if (extra == 1 && !p.out && b.value != ValueClass::kVariant) {
        throw IdlError(p.where, where + ": an [in] pointer must be a VARIANT*; mark it [in, out] or pass it by value");
      }
      pm.vt = extra == 1 ? "VT_BYREF | " + b.vt : b.vt;
      // A VARIANT can itself say that the argument is missing; any other type needs a default to
      // fill the gap.
      if (p.optional && !p.default_value && b.value != ValueClass::kVariant) {
        throw IdlError(p.where, where + ": an [optional] parameter without [defaultvalue] must be a VARIANT");
      }
      if (p.default_value && extra != 0 && b.value != ValueClass::kVariant) {
        throw IdlError(p.where, where + ": a [defaultvalue] needs a parameter passed by value");
      }
    } else {
      // Vtable-only interfaces skip the limits above. Types without a variant type are recorded as
      // VT_EMPTY, and any number of extra pointers gives a single VT_BYREF.
      pm.vt = b.vt.empty() ? "VT_EMPTY" : (extra >= 1 ? "VT_BYREF | " + b.vt : b.vt);
    }
    pm.default_expr = p.default_value ? DefaultExpr(p, b, where) : "{}";
    return pm;
  }

  // Runs while itf is still being filled, so it may rely on its source and its dispatchable and
  // remotable flags but not on its method list.
  MethodModel BuildMethod(const InterfaceModel& itf, const Method& method) {
    const Interface& src = *itf.source;
    const std::string context = "member '" + method.name + "' of '" + src.name + "'";
    MethodModel mm;
    mm.source = &method;
    switch (method.kind) {
      // The prefixes let the accessors of one property share an IDL name: Count yields get_Count
      // and put_Count, which do not collide in CheckCppNames.
      case MemberKind::kPropGet: mm.cpp_name = "get_" + method.name; break;
      case MemberKind::kPropPut: mm.cpp_name = "put_" + method.name; break;
      case MemberKind::kPropPutRef: mm.cpp_name = "putref_" + method.name; break;
      default: mm.cpp_name = method.name;
    }
    if (src.dispinterface) {
      // The result of a dispinterface member is its return value; the C++
      // face returns it through a retval pointer like a dual member does.
      if (method.result.name != "void" || method.result.pointers != 0) {
        // The model refers to parameters by address, and this one does not exist in the Document,
        // so the model has to own it. Holding it through a pointer keeps its address fixed while
        // the vector grows.
        model_.synthesized.push_back(std::make_unique<Param>());
        Param& r = *model_.synthesized.back();
        r.name = "pRetVal";
        r.type = method.result;
        // The return value becomes what a pointer points to: a result of long turns into long*,
        // and IFoo* into IFoo**.
        r.type.pointers += 1;
        r.in = false;
        r.out = r.retval = true;
        r.where = method.where;
        for (const Param& p : method.params) mm.params.push_back(BuildParam(p, true, context));
        // Added after the declared parameters, because a [retval] must come last. Its name takes
        // part in the duplicate test below, so a declared parameter called pretval in any letter
        // case is refused.
        mm.params.push_back(BuildParam(r, true, context));
      } else {
        for (const Param& p : method.params) mm.params.push_back(BuildParam(p, true, context));
      }
    } else {
      if (method.result.name != "HRESULT" || method.result.pointers != 0) {
        throw IdlError(method.where, context + ": an interface member must return HRESULT");
      }
      // An oleautomation interface carries what late binding carries.
      for (const Param& p : method.params)
        mm.params.push_back(BuildParam(p, itf.dispatchable || itf.remotable, context));
    }
    std::set<std::string> names;
    bool seen_optional = false;
    for (std::size_t i = 0; i < mm.params.size(); ++i) {
      const ParamModel& p = mm.params[i];
      // Compared without case, since late binding matches argument names that way: Value and value
      // in one member would be ambiguous.
      if (!names.insert(Lower(p.source->name)).second) {
        throw IdlError(p.source->where, context + ": parameter name '" + p.source->name + "' is used twice");
      }
      if (p.retval && i + 1 != mm.params.size()) {
        throw IdlError(p.source->where, context + ": the [retval] parameter must be the last one");
      }
      // Optional arguments can be left out only from the end of the list. The [retval] is exempt
      // because the caller does not pass it as an argument, so it may follow an optional
      // parameter.
      if (itf.dispatchable && !p.retval) {
        if (p.optional) {
          seen_optional = true;
        } else if (seen_optional) {
          throw IdlError(p.source->where, context + ": parameter '" + p.source->name +
                                               "' must be [optional] because an earlier one is");
        }
      }
    }
    if (itf.dispatchable) CheckDispatchMember(mm, context);
    return mm;
  }

  // Checks a single member on its own. CheckChain and CheckPair build on what it guarantees: an id
  // is present, a propget ends with its [retval], and a put has at least its value parameter.
  static void CheckDispatchMember(const MethodModel& mm, const std::string& context) {
    const Method& m = *mm.source;
    if (!m.id) throw IdlError(m.where, context + " has no [id(...)]");
    if (!InRange(*m.id)) {
      throw IdlError(m.where, context + ": dispatch id " + std::to_string(*m.id) +
                                  " is out of range (0 to 0xFFFF, or -4 for _NewEnum, -5 for Evaluate)");
    }
    const bool has_retval = !mm.params.empty() && mm.params.back().retval;
    if (m.kind == MemberKind::kPropGet) {
      if (!has_retval) throw IdlError(m.where, context + ": a propget must end with an [out, retval] parameter");
      for (std::size_t i = 0; i + 1 < mm.params.size(); ++i) {
        // An [in, out] parameter is refused as well, since only the out flag is looked at.
        if (mm.params[i].out) {
          throw IdlError(mm.params[i].source->where, context + ": a propget takes only [in] parameters before its [retval]");
        }
      }
    } else if (m.kind == MemberKind::kPropPut || m.kind == MemberKind::kPropPutRef) {
      if (mm.params.empty()) throw IdlError(m.where, context + ": a " + KindWord(m.kind) + " needs a value parameter");
      for (const ParamModel& p : mm.params) {
        if (p.out) throw IdlError(p.source->where, context + ": a " + KindWord(m.kind) + " takes only [in] parameters");
      }
      if (m.kind == MemberKind::kPropPutRef) {
        const std::string& vt = mm.params.back().vt;
        // The whole text is compared, so "VT_BYREF | VT_VARIANT" does not pass: the value has to
        // be the interface pointer or VARIANT itself, not a pointer to one.
        if (vt != "VT_DISPATCH" && vt != "VT_UNKNOWN" && vt != "VT_VARIANT") {
          throw IdlError(m.where, context + ": the value of a propputref must be an interface pointer or a VARIANT");
        }
      }
    }
  }

  // Walks from m towards its bases, comparing generated names with case, as C++ does. A base has
  // passed this check before, so a clash found while visiting one involves a member of m, and the
  // error is placed at that member.
  static void CheckCppNames(const InterfaceModel& m) {
    std::map<std::string, const Method*> seen;
    for (const InterfaceModel* cur = &m; cur; cur = cur->base) {
      for (const MethodModel& mm : cur->methods) {
        auto [it, fresh] = seen.emplace(mm.cpp_name, mm.source);
        if (!fresh && cur == &m) {
          throw IdlError(mm.source->where, "member '" + mm.cpp_name + "' of '" + m.source->name +
                                               "' is declared twice (first at " + Where(it->second->where) + ")");
        }
        if (!fresh) {
          throw IdlError(it->second->where, "member '" + mm.cpp_name + "' of '" + m.source->name +
                                                "' is already declared by base interface '" + cur->source->name +
                                                "' at " + Where(mm.source->where));
        }
      }
    }
  }

  // Ids and names across the whole chain: one id per name, one name per id,
  // and each property kind once per name.
  static void CheckChain(const InterfaceModel& m) {
    struct Seen {
      const MethodModel* method;
      const InterfaceModel* owner;
    };
    std::vector<Seen> all;
    std::vector<const InterfaceModel*> chain;
    for (const InterfaceModel* cur = &m; cur; cur = cur->base) chain.push_back(cur);
    // Base members come first, so the later entry of a clash, where the error is placed, is the
    // one in the derived interface.
    std::reverse(chain.begin(), chain.end());
    for (const InterfaceModel* cur : chain) {
      for (const MethodModel& mm : cur->methods) all.push_back({&mm, cur});
    }
    std::map<std::string, std::vector<Seen>> by_name;
    std::map<std::int64_t, std::vector<Seen>> by_id;
    // Names are grouped without case because automation clients look them up that way. The id can
    // be dereferenced: the bases of a dispatchable interface are dispatchable too, and each of
    // their members was checked for one.
    for (const Seen& s : all) {
      by_name[Lower(s.method->source->name)].push_back(s);
      by_id[*s.method->source->id].push_back(s);
    }
    auto describe = [](const Seen& s) {
      return KindWord(s.method->source->kind) + " '" + s.method->source->name + "' of '" + s.owner->source->name +
             "' at " + Where(s.method->source->where);
    };
    for (const auto& [id, list] : by_id) {
      for (std::size_t i = 1; i < list.size(); ++i) {
        // Comparing with the first entry is enough, since all names under one id must be equal.
        // The get and put of Count may share id 1; Count and Item may not.
        if (Lower(list[i].method->source->name) != Lower(list[0].method->source->name)) {
          throw IdlError(list[i].method->source->where,
                         "duplicate dispatch id " + std::to_string(id) + ": " + describe(list[i]) + " and " + describe(list[0]));
        }
      }
    }
    for (const auto& [name, list] : by_name) {
      const Seen* get = nullptr;
      for (std::size_t i = 0; i < list.size(); ++i) {
        const Method& mi = *list[i].method->source;
        for (std::size_t j = 0; j < i; ++j) {
          const Method& mj = *list[j].method->source;
          // Only different property kinds may share a name, so a get, a put and a putref can live
          // together. A plain method allows no second member of its name, not even one with other
          // parameters.
          if (mi.kind == MemberKind::kMethod || mj.kind == MemberKind::kMethod || mi.kind == mj.kind) {
            throw IdlError(mi.where, "name '" + mi.name + "' is declared twice: " + describe(list[i]) + " and " + describe(list[j]));
          }
          if (*mi.id != *mj.id) {
            throw IdlError(mi.where, "get/put pair mismatch: " + describe(list[i]) + " has id " + std::to_string(*mi.id) +
                                         " but " + describe(list[j]) + " has id " + std::to_string(*mj.id));
          }
        }
        // At most one get exists per name, as a second one has thrown above. It is searched for in
        // full before the pairs are checked, because a put may be declared ahead of its get.
        if (mi.kind == MemberKind::kPropGet) get = &list[i];
      }
      for (const Seen& s : list) {
        // A property without a get is not compared further, and a put and a putref are each
        // compared with the get, not with each other.
        if (get && s.method->source->kind != MemberKind::kPropGet) CheckPair(*get, s, describe);
      }
    }
  }

  // Compares a get with a put or putref of the same name. The last parameter is the [retval] on
  // one side and the new value on the other; those before it are index parameters. So
  // get_Item(long, BSTR*) matches put_Item(long, BSTR): equal counts, equal indexes, and BSTR*
  // less one pointer. Both lists are non-empty by now, so size() - 1 cannot wrap.
  template <class Describe>
  static void CheckPair(const auto& get, const auto& put, const Describe& describe) {
    const auto& gp = get.method->params;
    const auto& pp = put.method->params;
    const Method& pm = *put.method->source;
    if (gp.size() != pp.size()) {
      throw IdlError(pm.where, "get/put pair mismatch: " + describe(put) + " takes " + std::to_string(pp.size() - 1) +
                                   " index parameter(s) but " + describe(get) + " takes " + std::to_string(gp.size() - 1));
    }
    for (std::size_t i = 0; i + 1 < gp.size(); ++i) {
      if (gp[i].cpp_type != pp[i].cpp_type) {
        throw IdlError(pp[i].source->where, "get/put pair mismatch: index parameter " + std::to_string(i + 1) + " of " +
                                                describe(put) + " is " + pp[i].cpp_type + " but " + describe(get) +
                                                " has " + gp[i].cpp_type);
      }
    }
    std::string value = gp.back().cpp_type;
    value.pop_back();  // the retval's own pointer
    // Only a plain put must take exactly the type that the get returns; a putref is not held to
    // this.
    if (pm.kind == MemberKind::kPropPut && value != pp.back().cpp_type) {
      throw IdlError(pp.back().source->where, "get/put pair mismatch: " + describe(put) + " takes a " +
                                                  pp.back().cpp_type + " but " + describe(get) + " returns a " + value);
    }
  }

  Model model_;
  // Each interface of the document by name, imported ones included, pointing into the Document.
  // ResolveBase uses it for interfaces that are not yet built.
  std::map<std::string, const Interface*> interfaces_;
  std::map<std::string, std::int64_t> enum_constants_;
  // Where each lower-cased uuid was first seen, for the duplicate message.
  std::map<std::string, Location> uuids_;
  // Interfaces whose Resolve call has not finished.
  std::set<std::string> resolving_;
  std::map<std::string, std::string> used_system_;

 public:
  // Public and static so that U16Literal can use it without a Document.
  static std::string CppU16Literal(const std::string& utf8);
};

// u"..." in plain ASCII whatever the IDL held: control characters as
// three-digit octal escapes (a hexadecimal escape would swallow the digits
// that follow), everything above ASCII as universal character names.
std::string Checker::CppU16Literal(const std::string& utf8) {
  std::string out = "u\"";
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned char lead = static_cast<unsigned char>(utf8[i]);
    // The lead byte gives the length: 0xC3 starts two bytes and 0xE2 three. A continuation byte
    // found in lead position counts as one. The next line cuts a sequence that would run past the
    // end, which also keeps the reads below in bounds.
    std::size_t len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (i + len > utf8.size()) len = 1;
    // A sequence cut short by a byte that cannot continue it leaves that
    // byte, and the text after it, to be read on their own.
    for (std::size_t k = 1; k < len; ++k) {
      if ((static_cast<unsigned char>(utf8[i + k]) & 0xC0) != 0x80) len = 1;
    }
    std::uint32_t cp = len == 1 ? lead : lead & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += len;
    if (len == 1 && lead >= 0x80) cp = 0xFFFD;  // a stray byte of a broken sequence
    // Surrogate halves and values above the Unicode range can be spelled in UTF-8 form, but C++
    // rejects them as universal character names. ED A0 80 decodes to 0xD800 and is replaced.
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;  // no character a literal may hold
    char buf[16];
    if (cp == '"' || cp == '\\') {
      out += '\\';
      out += static_cast<char>(cp);
    } else if (cp >= 0x20 && cp < 0x7F) {
      out += static_cast<char>(cp);
    } else if (cp < 0xA0) {
      // Also covers 0x7F to 0x9F, since universal character names below U+00A0 are restricted in
      // C++. A newline becomes \012 and U+0085 becomes \205; an octal escape ends after three
      // digits, so a digit that follows stays separate.
      std::snprintf(buf, sizeof buf, "\\%03o", static_cast<unsigned>(cp));
      out += buf;
    } else if (cp > 0xFFFF) {
      std::snprintf(buf, sizeof buf, "\\U%08X", static_cast<unsigned>(cp));
      out += buf;
    } else {
      std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(cp));
      out += buf;
    }
  }
  return out + "\"";
}

}  // namespace

// The returned Model points into doc, so doc must stay alive and unchanged for as long as the
// Model is used. An invalid document yields an IdlError and no partial model.
Model Check(const Document& doc) { return Checker(doc).Run(); }

std::string U16Literal(const std::string& utf8) { return Checker::CppU16Literal(utf8); }

}  // namespace qv::idl
