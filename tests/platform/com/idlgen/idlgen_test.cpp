// The IDL generator: what it rejects (with the place and the reason) and
// what it writes for what it accepts.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/com/idlgen/emitter.h"
#include "platform/com/idlgen/parser.h"

namespace qv::idl {
namespace {

using Files = std::map<std::string, std::string>;

// Serves files from a map in place of the disk. The keys are whole paths, so an import of
// "base.idl" in src/test.idl is found under "src/base.idl". The returned function keeps its own
// copy of the map and may outlive the argument.
FileLoader Loader(const Files& files) {
  return [files](const std::string& path) -> std::optional<std::string> {
    auto it = files.find(path);
    // A missing path is not an error here; the parser turns the empty result into "cannot find
    // imported file" with the place of the import.
    if (it == files.end()) return std::nullopt;
    return it->second;
  };
}

// Runs the whole chain of parsing, checking and emitting. The entry path is fixed, so files must
// contain "src/test.idl"; further entries matter when it imports them. An IdlError from any stage
// passes through to the caller.
EmitOutput Generate(const Files& files, int parts = 1) {
  const Document doc = ParseFile("src/test.idl", "src", Loader(files));
  const Model model = Check(doc);
  EmitOptions options;
  options.source_name = "test.idl";
  options.header_include = "test.h";
  // Sets how many source texts the dispatch tables are spread over; the header stays a single
  // text.
  options.parts = parts;
  return Emit(model, options);
}

// Shares the parse and check steps with Generate but ends in EmitClasses, which returns the
// coclass table as one text, so there is no number of parts to set.
std::string Classes(const Files& files) {
  const Document doc = ParseFile("src/test.idl", "src", Loader(files));
  const Model model = Check(doc);
  EmitOptions options;
  options.source_name = "test.idl";
  // Comes back as the #include line that the class table test looks for.
  options.header_include = "test.h";
  return EmitClasses(model, options);
}

// The message of the error a file raises, or "" when it is accepted.
std::string ErrorOf(const std::string& text) {
  // Generating includes emission, so a text counts as accepted when all three stages let it
  // through. The first error ends the run, which is why a test text should contain one mistake, or
  // have the expected one found first.
  try {
    Generate({{"src/test.idl", text}});
  } catch (const IdlError& e) {
    // Other exception types are not caught and fail the calling test.
    return e.what();
  }
  return "";
}

// A dual interface with the given members, on line 2 onwards.
std::string Dual(const std::string& members, const std::string& base = "IDispatch") {
  return "[uuid(11111111-2222-3333-4444-555555555555), dual]\n"
         "interface ITest : " + base + " {\n" + members + "};\n";
}

// Takes ids 1 and 2 and the names First and Size, which derived interfaces in the tests either
// clash with or avoid. Its uuid differs from the one in Dual, so both can stand in one file. It
// also serves as an imported file, where line numbers start again at 1.
const char* kBase =
    "[uuid(11111111-2222-3333-4444-000000000001), dual]\n"
    "interface IBase : IDispatch {\n"
    "  [id(1)] HRESULT First();\n"
    "  [id(2), propget] HRESULT Size([out, retval] long* v);\n"
    "};\n";

// Walks through the rules the generator enforces, one broken text per row. Ids run from 0 to
// 0xFFFF, so 0x10000 is refused as 65536, and a negative id passes only if it is a standard one.
// Names are compared without case: 'first' clashes with 'First' and parameter 'A' with 'a'.
// Conflicts are blamed on the later declaration and name the earlier one as well.
TEST(IdlGeneratorTest, RejectsWithThePlaceAndTheReason) {
  const struct {
    // Used as the trace label alone, so a failure names the row.
    const char* what;
    std::string text;
    // Searched for inside the message, so a row may leave out the place or the tail when just the
    // reason matters. It must not be empty, since an empty text is found in anything.
    std::string expected;  // the message starts with "src/test.idl:<line>: error: "
  } cases[] = {
      {"an id above the range", Dual("  [id(0x10000)] HRESULT Big();\n"),
       "src/test.idl:3: error: member 'Big' of 'ITest': dispatch id 65536 is out of range"},
      {"a hexadecimal id without digits", Dual("  [id(0x)] HRESULT NoDigits();\n"),
       "src/test.idl:3: error: malformed number '0x'"},
      {"a negative id that is not a standard one", Dual("  [id(-2)] HRESULT Neg();\n"),
       "src/test.idl:3: error: member 'Neg' of 'ITest': dispatch id -2 is out of range"},
      {"an id used twice in one interface", Dual("  [id(3)] HRESULT A();\n  [id(3)] HRESULT B();\n"),
       "src/test.idl:4: error: duplicate dispatch id 3: method 'B' of 'ITest'"},
      {"an id of the base interface used again", std::string(kBase) + Dual("  [id(1)] HRESULT Other();\n", "IBase"),
       "src/test.idl:8: error: duplicate dispatch id 1: method 'Other' of 'ITest' at src/test.idl:8 and method "
       "'First' of 'IBase' at src/test.idl:3"},
      {"a name of the base interface used again", std::string(kBase) + Dual("  [id(9)] HRESULT first();\n", "IBase"),
       "src/test.idl:8: error: name 'first' is declared twice: method 'first' of 'ITest' at src/test.idl:8 and "
       "method 'First' of 'IBase' at src/test.idl:3"},
      {"a method name twice", Dual("  [id(3)] HRESULT A();\n  [id(4)] HRESULT a([in] long x);\n"),
       "src/test.idl:4: error: name 'a' is declared twice"},
      {"get and put with different ids",
       Dual("  [id(5), propget] HRESULT P([out, retval] long* v);\n  [id(6), propput] HRESULT P([in] long v);\n"),
       "src/test.idl:4: error: get/put pair mismatch: propput 'P' of 'ITest' at src/test.idl:4 has id 6 but "
       "propget 'P' of 'ITest' at src/test.idl:3 has id 5"},
      {"get and put with different ids, other order",
       Dual("  [id(5), propget] HRESULT P([out, retval] long* v);\n  [id(6), propput] HRESULT Q([in] long v);\n"
            "  [id(6), propput] HRESULT P([in] long v);\n"),
       "src/test.idl:5: error: duplicate dispatch id 6"},
      {"a put whose value is not what the get returns",
       Dual("  [id(5), propget] HRESULT P([out, retval] BSTR* v);\n  [id(5), propput] HRESULT P([in] long v);\n"),
       "src/test.idl:4: error: get/put pair mismatch: propput 'P' of 'ITest' at src/test.idl:4 takes a LONG but "
       "propget 'P' of 'ITest' at src/test.idl:3 returns a BSTR"},
      {"a put with another number of index parameters",
       Dual("  [id(5), propget] HRESULT P([in] long i, [out, retval] long* v);\n"
            "  [id(5), propput] HRESULT P([in] long v);\n"),
       "src/test.idl:4: error: get/put pair mismatch: propput 'P' of 'ITest' at src/test.idl:4 takes 0 index "
       "parameter(s) but propget 'P' of 'ITest' at src/test.idl:3 takes 1"},
      {"a put with another index type",
       Dual("  [id(5), propget] HRESULT P([in] long i, [out, retval] long* v);\n"
            "  [id(5), propput] HRESULT P([in] BSTR i, [in] long v);\n"),
       "src/test.idl:4: error: get/put pair mismatch: index parameter 1"},
      {"a member of a dual interface without an id", Dual("  HRESULT NoId();\n"),
       "src/test.idl:3: error: member 'NoId' of 'ITest' has no [id(...)]"},
      {"a retval that is not last", Dual("  [id(1)] HRESULT M([out, retval] long* r, [in] long a);\n"),
       "src/test.idl:3: error: member 'M' of 'ITest': the [retval] parameter must be the last one"},
      {"a retval that is not out", Dual("  [id(1)] HRESULT M([in, retval] long* r);\n"),
       "[retval] must also be [out]"},
      {"an out parameter by value", Dual("  [id(1)] HRESULT M([out] long r);\n"),
       "an [out] parameter must be a pointer"},
      {"an in pointer to a number", Dual("  [id(1)] HRESULT M([in] long* r);\n"),
       "an [in] pointer must be a VARIANT*"},
      {"a required parameter after an optional one",
       Dual("  [id(1)] HRESULT M([in, optional] VARIANT a, [in] long b);\n"),
       "src/test.idl:3: error: member 'M' of 'ITest': parameter 'b' must be [optional] because an earlier one is"},
      {"an optional number without a default", Dual("  [id(1)] HRESULT M([in, optional] long a);\n"),
       "an [optional] parameter without [defaultvalue] must be a VARIANT"},
      {"a default that does not suit the type", Dual("  [id(1)] HRESULT M([in, defaultvalue(\"x\")] long a);\n"),
       "default value does not suit type 'long'"},
      {"a default too large for a long", Dual("  [id(1)] HRESULT M([in, defaultvalue(5000000000)] long a);\n"),
       "src/test.idl:3: error: member 'M' of 'ITest', parameter 'a': default value 5000000000 does not fit type 'long'"},
      {"a default too large for a byte", Dual("  [id(1)] HRESULT M([in, defaultvalue(256)] BYTE a);\n"),
       "default value 256 does not fit type 'BYTE'"},
      {"a default naming no constant", Dual("  [id(1)] HRESULT M([in, defaultvalue(Nowhere)] long a);\n"),
       "default value 'Nowhere' is not a known constant"},
      {"a propget without a retval", Dual("  [id(1), propget] HRESULT P([in] long a);\n"),
       "a propget must end with an [out, retval] parameter"},
      {"a propput with an out parameter", Dual("  [id(1), propput] HRESULT P([out] long* a);\n"),
       "a propput takes only [in] parameters"},
      {"a propputref of a number", Dual("  [id(1), propputref] HRESULT P([in] long a);\n"),
       "the value of a propputref must be an interface pointer or a VARIANT"},
      {"two parameters of one name", Dual("  [id(1)] HRESULT M([in] long a, [in] long A);\n"),
       "parameter name 'A' is used twice"},
      {"a member that does not return HRESULT", Dual("  [id(1)] long M();\n"), "an interface member must return HRESULT"},
      {"an unknown type", Dual("  [id(1)] HRESULT M([in] Widget w);\n"), "src/test.idl:3: error: member 'M' of 'ITest', "
       "parameter 'w': unknown type 'Widget'"},
      {"a type late binding cannot carry", Dual("  [id(1)] HRESULT M([in] GUID g);\n"),
       "type 'GUID' cannot be used in a dispatch interface"},
      {"a type an oleautomation interface cannot carry",
       "[uuid(11111111-2222-3333-4444-000000000001), oleautomation]\n"
       "interface IA : IUnknown {\n  HRESULT M([in] REFIID which);\n};\n",
       "src/test.idl:3: error: member 'M' of 'IA', parameter 'which': type 'REFIID' cannot be used in a dispatch "
       "interface or an oleautomation interface"},
      {"an oleautomation interface over a custom one that is not",
       "[uuid(11111111-2222-3333-4444-000000000001)] interface IA : IUnknown { HRESULT M([in] REFIID r); };\n"
       "[uuid(11111111-2222-3333-4444-000000000002), oleautomation] interface IB : IA { };\n",
       "src/test.idl:2: error: oleautomation interface 'IB' derives from 'IA', which is not oleautomation"},
      {"an unknown base", Dual("  [id(1)] HRESULT M();\n", "INowhere"), "unknown interface 'INowhere'"},
      {"a base that is only declared", "interface IFwd;\n" + Dual("  [id(1)] HRESULT M();\n", "IFwd"),
       "interface 'IFwd' is declared (at src/test.idl:1) but never defined"},
      {"interfaces deriving from each other",
       "[uuid(11111111-2222-3333-4444-000000000001)] interface IA : IB { };\n"
       "[uuid(11111111-2222-3333-4444-000000000002)] interface IB : IA { };\n",
       "derives from itself"},
      {"a dual interface outside IDispatch", "[uuid(11111111-2222-3333-4444-000000000001), dual] interface IA : IUnknown { };\n",
       "dual interface 'IA' must derive from IDispatch"},
      {"a malformed uuid", "[uuid(1111-2222), dual] interface IA : IDispatch { };\n",
       "src/test.idl:1: error: malformed uuid '1111-2222'"},
      {"a uuid used twice",
       "[uuid(11111111-2222-3333-4444-000000000001)] interface IA : IUnknown { };\n"
       "[uuid(11111111-2222-3333-4444-000000000001)] interface IB : IUnknown { };\n",
       "uuid 11111111-2222-3333-4444-000000000001 is used twice"},
      {"a missing uuid", "interface IA : IUnknown { };\n", "interface 'IA' has no uuid(...)"},
      {"an unknown attribute", Dual("  [id(1), frobnicate] HRESULT M();\n"),
       "src/test.idl:3: error: attribute 'frobnicate' is not supported on a member"},
      {"a missing semicolon", Dual("  [id(1)] HRESULT M()\n"), "src/test.idl:4: error: expected ';' after the member"},
      {"an unclosed comment", "/* open\n\n", "src/test.idl:1: error: comment is not closed"},
      {"a preprocessor line", "#include \"x.h\"\n", "preprocessor lines are not supported"},
      {"an import that cannot be found", "import \"missing.idl\";\n", "cannot find imported file 'missing.idl'"},
      {"a coclass of an unknown interface",
       "[uuid(11111111-2222-3333-4444-000000000009)] coclass C { [default] interface INone; };\n",
       "coclass 'C' names unknown interface 'INone'"},
      {"an enum constant twice", "enum A { X = 1 };\nenum B { X = 2 };\n",
       "src/test.idl:2: error: enum constant 'X' is declared twice (first at src/test.idl:1)"},
      {"a type declared twice", "enum A { X };\nenum A { Y };\n", "'A' is declared twice"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string message = ErrorOf(c.text);
    // An accepted text yields an empty message, in which no expected part is found, so a rule that
    // stops being enforced fails here as well.
    EXPECT_NE(message.find(c.expected), std::string::npos) << "message: " << message;
  }
}

TEST(IdlGeneratorTest, TextsBecomePlainAsciiLiterals) {
  const struct {
    const char* what;
    std::string utf8;
    // Holds C++ source text, prefix and quotes included, hence the doubled backslashes.
    std::string expected;
  } cases[] = {
      {"plain text with a quote and a backslash", "a\"b\\c", "u\"a\\\"b\\\\c\""},
      {"a control character", "a\tb", "u\"a\\011b\""},
      {"two and four byte sequences", "caf\xC3\xA9 \xF0\x9F\x98\x80", "u\"caf\\u00E9 \\U0001F600\""},
      {"a lead byte followed by plain text keeps the text", "caf\xE9 ok", "u\"caf\\uFFFD ok\""},
      {"a lead byte at the end", "x\xC3", "u\"x\\uFFFD\""},
      {"a code point beyond the last one", "\xF7\xBF\xBF\xBF", "u\"\\uFFFD\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(U16Literal(c.utf8), c.expected);
  }
}

// The accepting side of the limits. -4 is DISPID_NEWENUM, and 0xFFFF is the last ordinary id. The
// get, put and putref of Item share id 0 without being duplicates, because they are accessors of
// one property with the same index parameter. The defaults sit at the lowest long and the highest
// unsigned long, and 5000000000, refused for a long, fits the 64-bit hyper.
TEST(IdlGeneratorTest, AcceptsStandardNegativeIdsAndPropertySets) {
  // Comparing the message with "" and not just testing for success makes a failure print the
  // reason.
  EXPECT_EQ(ErrorOf(Dual("  [id(-4), propget, hidden] HRESULT _NewEnum([out, retval] IUnknown** e);\n"
                         "  [id(0), propget] HRESULT Item([in] VARIANT i, [out, retval] VARIANT* v);\n"
                         "  [id(0), propput] HRESULT Item([in] VARIANT i, [in] VARIANT v);\n"
                         "  [id(0), propputref] HRESULT Item([in] VARIANT i, [in] VARIANT v);\n"
                         "  [id(0xFFFF)] HRESULT Last();\n"
                         "  [id(1)] HRESULT Limits([in, defaultvalue(-2147483648)] long low,\n"
                         "                         [in, defaultvalue(4294967295)] unsigned long high,\n"
                         "                         [in, defaultvalue(VARIANT_TRUE)] VARIANT_BOOL flag,\n"
                         "                         [in, defaultvalue(5000000000)] hyper wide);\n")),
            "");
}

// Follows one library into its C++ header and dispatch tables. A parameter called new becomes new_
// in the C++ signature, where the word is reserved, but keeps its own name in the table, where
// late-bound callers look it up. An enum parameter travels as VT_I4, and its default High is
// resolved to 16.
TEST(IdlGeneratorTest, WritesInterfacesAndTheirTables) {
  // Mid has no value of its own and counts on from Low, -1 + 1 = 0; Top copies High, 0x10 = 16.
  // The dispinterface method returns long in the IDL, so the header gives it an HRESULT and a
  // trailing LONG* pRetVal. The result parameter is VT_DISPATCH because IBase derives from
  // IDispatch.
  const Files files = {
      {"src/base.idl", kBase},
      {"src/test.idl",
       "import \"base.idl\";\n"
       "[uuid(A0000000-0000-0000-0000-000000000001), version(1.0), helpstring(\"Lib\")]\n"
       "library TestLib {\n"
       "  importlib(\"stdole2.tlb\");\n"
       "  typedef [v1_enum] enum { Low = -1, Mid, High = 0x10, Top = High } Level;\n"
       "  [uuid(A0000000-0000-0000-0000-000000000002), dual, helpstring(\"Caf\xC3\xA9\")]\n"
       "  interface ITest : IBase {\n"
       "    [id(3)] HRESULT Set([in] long new, [in, defaultvalue(High)] Level level,\n"
       "                        [in, optional] VARIANT extra, [out, retval] IBase** result);\n"
       "  };\n"
       "  [uuid(A0000000-0000-0000-0000-000000000003)] dispinterface _DEvents {\n"
       "    properties:\n"
       "    methods:\n"
       "      [id(1)] long Asked([in] BSTR q);\n"
       "  };\n"
       "  [uuid(A0000000-0000-0000-0000-000000000004)] coclass Test {\n"
       "    [default] interface ITest; [default, source] dispinterface _DEvents;\n"
       "  };\n"
       "};\n"},
  };
  // Three parts for two tables, those of ITest and _DEvents: IBase comes from an import and gets
  // none here.
  const EmitOutput out = Generate(files, 3);
  const std::string& h = out.header;
  for (const char* expected : {
           "#include \"base.h\"",
           "enum Level : LONG {\n  Low = -1,\n  Mid = 0,\n  High = 16,\n  Top = 16,\n};",
           "inline constexpr GUID LIBID_TestLib = qv::GuidFrom(\"A0000000-0000-0000-0000-000000000001\");",
           "struct ITest : IBase {",
           "  static const qv::com::InterfaceDesc kDispatch;",
           "virtual HRESULT Set(LONG new_, Level level, VARIANT extra, IBase** result) = 0;",
           "struct _DEvents : IDispatch {",
           "virtual HRESULT Asked(BSTR q, LONG* pRetVal) = 0;",
           "inline constexpr const IID& DIID__DEvents = _DEvents::kIid;",
           "inline constexpr CLSID CLSID_Test = qv::GuidFrom(\"A0000000-0000-0000-0000-000000000004\");",
       }) {
    EXPECT_NE(h.find(expected), std::string::npos) << expected << "\n---\n" << h;
  }
  // The colon limits the search to a definition; a forward declaration of IBase would not match.
  EXPECT_EQ(h.find("struct IBase :"), std::string::npos);  // imported: declared by its own header

  // The number of sources follows the requested parts even when there are fewer tables.
  ASSERT_EQ(out.sources.size(), 3u);
  std::string all;
  // The parts are joined because this test does not fix which of them a table lands in.
  for (const std::string& s : out.sources) all += s;
  for (const char* expected : {
           "{u\"new\", VT_I4, PARAMFLAG_FIN, nullptr, {}},",
           "{u\"level\", VT_I4, PARAMFLAG_FIN | PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT, nullptr, "
           "DefaultValue::Integer(16)},",
           "{u\"result\", VT_BYREF | VT_DISPATCH, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL, &IBase::kIid, {}},",
           "{3, INVOKE_FUNC, 0, u\"Set\", kITest_Set, 4, &Thunk<&ITest::Set>, nullptr},",
           "&IBase::kDispatch, &qv::com::UpcastTo<ITest, IBase>,",
           "u\"Caf\\u00E9\"};",
           "{u\"pRetVal\", VT_BYREF | VT_I4, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL, nullptr, {}},",
       }) {
    // Prints the whole generated text on failure, since a missing line usually has a near match
    // worth seeing.
    EXPECT_NE(all.find(expected), std::string::npos) << expected << "\n---\n" << all;
  }
  // Two tables over three parts: one part is left without any.
  int empty = 0;
  // The comparison with npos yields 1 for a part that carries the notice and 0 otherwise, so the
  // sum counts the parts without tables.
  for (const std::string& s : out.sources) empty += s.find("holds no dispatch tables") != std::string::npos;
  EXPECT_EQ(empty, 1);
}

// Custom interfaces have no dispatch ids, so a proxy identifies a member by its position, counted
// from the first member of the oldest custom base: One is 0, Two is 1 and Three, the first of the
// derived interface, is 2. Inserting a member into a base would therefore shift the numbers of
// those after it. Arguments are passed on by address, in declaration order.
TEST(IdlGeneratorTest, CustomProxiesCallMembersByTheirPlaceInTheChain) {
  // ICustom** maps to VT_UNKNOWN because this chain starts at IUnknown, unlike IBase** in the
  // dispatch test. SAFEARRAY(VARIANT)* becomes SAFEARRAY** in C++ and keeps its element type in
  // the VT flags. IPlain may take a REFIID because it is not marked oleautomation.
  const Files files = {
      {"src/base.idl",
       "[uuid(B0000000-0000-0000-0000-000000000001), oleautomation]\n"
       "interface ICustomBase : IUnknown {\n"
       "  HRESULT One([in] BSTR text, [out] long* length);\n"
       "  HRESULT Two();\n"
       "};\n"},
      {"src/test.idl",
       "import \"base.idl\";\n"
       "[uuid(B0000000-0000-0000-0000-000000000002), oleautomation]\n"
       "interface ICustom : ICustomBase {\n"
       "  HRESULT Three([in, out] SAFEARRAY(VARIANT)* values, [out] ICustom** self);\n"
       "};\n"
       "[uuid(B0000000-0000-0000-0000-000000000003)]\n"
       "interface IPlain : IUnknown { HRESULT Free([in] REFIID which); };\n"},
  };
  const Document doc = ParseFile("src/test.idl", "src", Loader(files));
  const Model model = Check(doc);
  EmitOptions options;
  options.source_name = "test.idl";
  options.header_include = "test.h";
  // Proxies are a separate output, so this test runs the steps itself to get at the model, which
  // Generate does not return.
  const std::string proxies = EmitProxies(model, options);
  for (const char* expected : {
           "// Proxies of ICustom.",
           "extern const qv::com::InterfaceDesc ICustomBase_Remote;",  // the imported base's, named
           "{u\"values\", VT_BYREF | VT_ARRAY | VT_VARIANT, PARAMFLAG_FIN | PARAMFLAG_FOUT, nullptr, {}},",
           "{u\"self\", VT_BYREF | VT_UNKNOWN, PARAMFLAG_FOUT, &ICustom::kIid, {}},",
           "{0, INVOKE_FUNC, 0, u\"Three\", kICustom_Three, 2, &Thunk<&ICustom::Three>, nullptr},",
           "&qv::remoting::generated::ICustomBase_Remote, &qv::com::UpcastTo<ICustom, ICustomBase>,",
           // The base's members first, then this interface's, numbered along the chain.
           "HRESULT One(BSTR text, LONG* length) override { return Call(0, {&text, &length}); }",
           "HRESULT Two() override { return Call(1, {}); }",
           "HRESULT Three(SAFEARRAY** values, ICustom** self) override { return Call(2, {&values, &self}); }",
           "{&ICustom::kIid, &qv::remoting::CustomProxy<ICustom>::Make<ICustom_Proxy>, "
           "&qv::remoting::generated::ICustom_Remote};",
       }) {
    EXPECT_NE(proxies.find(expected), std::string::npos) << expected << "\n---\n" << proxies;
  }
  // A custom interface that is not oleautomation gets no proxy; the base
  // gets its own in its own file.
  EXPECT_EQ(proxies.find("IPlain_Proxy"), std::string::npos);
  // Looks for the class and not the bare name, since ICustomBase has to appear as the base of the
  // table.
  EXPECT_EQ(proxies.find("class ICustomBase_Proxy"), std::string::npos);
}

// Covers the three choices behind a class row: the order of interfaces, the default one and the
// member names. Interfaces keep their order from the IDL, so IBase stays ahead of IChild although
// IChild is the default. Member names start with the default interface's own and go on to its
// base: Name, then First and Size.
TEST(IdlGeneratorTest, ClassTableListsInterfacesDefaultAndItsMembersOnce) {
  // Unmarked lists a source interface first, which cannot be its default since the class calls it
  // and does not answer it; ICustom is chosen instead. ICustom derives from IUnknown, so the row
  // ends with an empty member list. In Marked, both _DOut and IChild carry [default], and the one
  // that is not a source counts.
  const Files files = {
      {"src/test.idl",
       std::string(kBase) +
           "[uuid(C0000000-0000-0000-0000-000000000001), dual]\n"
           "interface IChild : IBase {\n"
           "  [id(3), propget] HRESULT Name([out, retval] BSTR* v);\n"
           "  [id(3), propput] HRESULT Name([in] BSTR v);\n"
           "};\n"
           "[uuid(C0000000-0000-0000-0000-000000000002)]\n"
           "interface ICustom : IUnknown { HRESULT Run(); };\n"
           "[uuid(C0000000-0000-0000-0000-000000000003)] dispinterface _DOut { properties: methods: };\n"
           "[uuid(C0000000-0000-0000-0000-000000000004)] coclass Marked {\n"
           "  interface IBase; [default] interface IChild; [default, source] dispinterface _DOut;\n"
           "};\n"
           "[uuid(C0000000-0000-0000-0000-000000000005)] coclass Unmarked {\n"
           "  [source] dispinterface _DOut; interface ICustom;\n"
           "};\n"},
  };
  const std::string h = Classes(files);
  // The rows refer to CLSIDs and kIid members, which the included interface header declares.
  EXPECT_NE(h.find("#include \"test.h\""), std::string::npos) << h;
  // The marked default wins over an earlier listed interface; members come
  // with the bases', a property's get and put once; the source interface is
  // flagged. Without a mark, the first interface the class answers.
  for (const char* expected : {
           "kMarkedInterfaces[] = {\n    {u\"IBase\", &IBase::kIid, false},\n    {u\"IChild\", &IChild::kIid, "
           "false},\n    {u\"_DOut\", &_DOut::kIid, true},\n};",
           "kMarkedMembers[] = {\n    u\"Name\",\n    u\"First\",\n    u\"Size\",\n};",
           "{u\"Marked\", &CLSID_Marked, kMarkedInterfaces, u\"IChild\", kMarkedMembers},",
           "{u\"Unmarked\", &CLSID_Unmarked, kUnmarkedInterfaces, u\"ICustom\", {}},",
           "inline constexpr std::span<const qv::com::CoclassInfo> kCoclassesOf_test = "
           "qv_coclass_rows_test::kCoclasses;",
       }) {
    EXPECT_NE(h.find(expected), std::string::npos) << expected << "\n---\n" << h;
  }
  EXPECT_EQ(h.find("kUnmarkedMembers"), std::string::npos) << h;  // a custom interface has no names to find

  // A file without classes still names its table, empty.
  const std::string none = Classes({{"src/test.idl", std::string(kBase)}});
  // The semicolon right after the name is part of the search: without rows the span has no
  // initialiser and is empty, so code that names kCoclassesOf_test compiles whether or not the IDL
  // file has classes.
  EXPECT_NE(none.find("inline constexpr std::span<const qv::com::CoclassInfo> kCoclassesOf_test;"),
            std::string::npos)
      << none;
}

}  // namespace
}  // namespace qv::idl
