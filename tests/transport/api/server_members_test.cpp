// Every member of the server interface against the loopback gateway: what
// goes on the wire (function, servlet, session, input and output items) and
// what comes back into the out parameters.
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/automation/safearray.h"
#include "platform/text/utf.h"
#include "tests/gateway/lib/test_pki.h"
#include "tests/transport/api/api_fixture.h"
#include "transport/http/cert_context.h"

namespace qv::transport::testing {
namespace {

using gateway::Answer;
using gateway::GatewayRequest;

// The tests here call members of the server interface and compare the request that the loopback
// gateway recorded with the expected one. Two tables feed the loops: one generated from the member
// list, for calls that take one text, and one written by hand for the other signatures. A loop
// clears the gateway log, serves an answer, makes the call and then reads the log, so whatever was
// recorded belongs to that member. Raw turns wire values into plain strings, which lets whole item
// lists be compared at once. The remaining tests cover project state, file transfer, local
// settings and certificate handles.
std::vector<std::u16string> Raw(const std::vector<gateway::WireValue>& values) {
  std::vector<std::u16string> raw;
  for (const auto& v : values) raw.push_back(v.raw);
  return raw;
}

// The vtable slot a member pointer names (Itanium C++ ABI: a virtual
// member's pointer holds 1 + its byte offset in the vtable).
template <class M>
std::size_t SlotOf(M member) {
  struct Repr {
    std::ptrdiff_t ptr;
    std::ptrdiff_t adj;
  } repr;
  // Stops the build where member pointers are not two words wide, as the layout read here would
  // then not apply.
  static_assert(sizeof(M) == sizeof(Repr));
  // Copying the bytes avoids reading the member pointer through an unrelated type, which would be
  // undefined behaviour.
  std::memcpy(&repr, &member, sizeof repr);
  // With 8-byte pointers, the fourth virtual function lies at offset 24 and is stored as 25, so
  // (25 - 1) / 8 gives slot 3.
  return static_cast<std::size_t>(repr.ptr - 1) / sizeof(void*);
}

// --- The record and request-only members, from the member list itself --------------

struct ListedMember {
  // Position in the interface counted after the three IUnknown methods, so index 0 belongs at slot
  // 3.
  int index;
  std::u16string name;
  std::size_t slot;
  std::function<HRESULT(IQvServerApi4*, BSTR, BSTR*)> call;
  // True for record members, which return a text. For the others, call ignores its BSTR* argument.
  bool answers;
};

// Each entry of the included list expands to one initialiser through the two macros, so the name,
// the slot and the call all come from the same token and cannot drift apart. The macros are
// undefined afterwards so that the list can be included again with other definitions.
std::vector<ListedMember> ListedMembers() {
  return {
#define QV_RECORD_MEMBER(index, name, in, out)                                      \
  {index, u"" #name, SlotOf(&IQvServerApi::name),                                   \
   [](IQvServerApi4* api, BSTR request, BSTR* answer) { return api->name(request, answer); }, true},
#define QV_REQUEST_ONLY_MEMBER(index, name, in, secret)                                  \
  {index, u"" #name, SlotOf(&IQvServerApi::name),                                    \
   [](IQvServerApi4* api, BSTR request, BSTR*) { return api->name(request); }, false},
#include "transport/api/server_members.def"
#undef QV_RECORD_MEMBER
#undef QV_REQUEST_ONLY_MEMBER
  };
}

class ServerMembers : public ServerApiTest {};

TEST_F(ServerMembers, ListedMembersSitAtTheirSlotsAndSendOneTextWithTheSession) {
  OpenAndLogin();
  const auto members = ListedMembers();
  // Pins the size of the list, so an entry added or lost shows up here even if the remaining ones
  // still pass.
  ASSERT_EQ(members.size(), 166u);
  for (const ListedMember& member : members) {
    SCOPED_TRACE(text::Utf16ToUtf8(member.name));
    // QueryInterface, AddRef and Release take slots 0 to 2. A member out of place would make
    // clients built against the interface call the wrong function.
    EXPECT_EQ(member.slot, 3u + member.index);
    gateway_.Log().Clear();
    if (member.answers)
      gateway_.Serve(member.name, Answer().Text(u"answer of " + member.name));
    else
      gateway_.Serve(member.name, Answer());
    // The member's own name goes into the request and the answer, so a call routed to a neighbour
    // cannot match by chance.
    Bstr request(u"{Q: \"" + member.name + u"\"}"), answer;
    ASSERT_EQ(member.call(api_, request.get(), answer.out()), S_OK);
    EXPECT_EQ(answer.text(), member.answers ? u"answer of " + member.name : u"");
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 1u);
    const GatewayRequest& sent = requests[0];
    EXPECT_EQ(sent.Servlet(), "qvservlet");
    EXPECT_TRUE(sent.path.ends_with("/servlet/qvservlet/QvAPI_GeneralWebTreatment")) << sent.path;
    ASSERT_TRUE(sent.call.has_value());
    EXPECT_EQ(sent.call->function, member.name);
    // The session opened by OpenAndLogin has to travel with each call, both as id and as token.
    EXPECT_EQ(sent.call->sessionId, 12);
    EXPECT_EQ(sent.call->sessionToken, u"TOKEN-1");
    ASSERT_EQ(sent.call->inputs.size(), 1u);
    EXPECT_TRUE(sent.call->inputs[0].TypeIs(u"conststr"));
    EXPECT_EQ(sent.call->inputs[0].text, u"{Q: \"" + member.name + u"\"}");
    // A record member announces one text output to the server, while a request-only member must
    // announce none.
    if (member.answers) {
      ASSERT_EQ(sent.call->outputs.size(), 1u);
      EXPECT_EQ(sent.call->outputs[0].raw, u"65536:str:0");
    } else {
      EXPECT_TRUE(sent.call->outputs.empty());
    }
  }
}

TEST_F(ServerMembers, ListedMembersWithoutSessionFailAndSendNothing) {
  Open();
  gateway_.Log().Clear();
  for (const ListedMember& member : ListedMembers()) {
    SCOPED_TRACE(text::Utf16ToUtf8(member.name));
    // The answer starts with a text so that the null check below would notice if that text
    // survived the failed call.
    Bstr request(u"{}"), answer(u"stale");
    EXPECT_TRUE(FAILED(member.call(api_, request.get(), answer.out())));
    EXPECT_TRUE(answer.null());
  }
  // The log was cleared once before the loop, so this one check covers the whole list.
  EXPECT_TRUE(Requests().empty());
}

// --- The members of other forms ---------------------------------------------------

struct OtherMember {
  const char* label;
  std::function<HRESULT(IQvServerApi4*, std::vector<std::u16string>&)> call;  // fills what came back
  std::u16string function;
  // The servlet is qvservlet for each entry except DisconnectProject, which goes to anonymous.
  std::string servlet;
  // Read only by the test without a login: true means the call must fail with nothing sent, false
  // that it must go out and succeed.
  bool needsSession;
  std::vector<std::u16string> inputs;   // raw items
  // What the request announces for its out parameters, in the order in which the answer supplies
  // the values.
  std::vector<std::u16string> outputs;  // raw placeholders
  Answer answer;
  // The out parameters as text, in the order the lambda stores them; empty for members that give
  // nothing back.
  std::vector<std::u16string> results;
};

std::u16string Num(long long v) { return text::Utf8ToUtf16(std::to_string(v)); }

std::u16string Bytes(const VARIANT& v) {
  // The marker matches none of the expected results, so an out parameter of the wrong type fails
  // the comparison instead of being read as an array.
  if (v.vt != (VT_ARRAY | VT_UI1)) return u"<not bytes>";
  std::u16string out;
  // The upper bound is inclusive: three bytes give 2. An empty array gives -1, and the loop does
  // not run.
  LONG high = -1;
  SafeArrayGetUBound(v.parray, 1, &high);
  for (LONG i = 0; i <= high; ++i) {
    unsigned char c = 0;
    SafeArrayGetElement(v.parray, &i, &c);
    // Each byte becomes one UTF-16 unit without any decoding, so the content can sit beside the
    // other results as text.
    out.push_back(c);
  }
  return out;
}

// The caller owns the array and frees it with VariantClear.
VARIANT ByteArray(std::string_view bytes) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_ARRAY | VT_UI1;
  v.parray = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
  for (LONG i = 0; i < static_cast<LONG>(bytes.size()); ++i) {
    unsigned char c = bytes[i];
    SafeArrayPutElement(v.parray, &i, &c);
  }
  return v;
}

// Builds a new table on each call, so the two tests that walk it share no entries. In an entry,
// the answer's values must follow the order of the output placeholders.
std::vector<OtherMember> OtherMembers() {
  const std::u16string S = u"65536:str:0";
  return {
      {"GetProjectList",
       [](IQvServerApi4* a, std::vector<std::u16string>& r) {
         Bstr d(u"DEFAULT"), out;
         HRESULT hr = a->GetProjectList(d.get(), 0, out.out());
         r = {out.text()};
         return hr;
       },
       u"GetProjectList", "qvservlet", false, {u"0:conststr:DEFAULT", u"0:int:0"}, {S},
       Answer().Text(u"projects"), {u"projects"}},
      {"RunQuery",
       [](IQvServerApi4* a, std::vector<std::u16string>& r) {
         Bstr sql(u"SELECT 1"), params(u"{}"), structure, data;
         // Starting values that differ from the served 3 and 4 reveal an out parameter that was
         // never written.
         LONG count = -5, affected = -5;
         // The third argument goes in as 7 but is expected on the wire as 1, so any non-zero value
         // is not simply passed on. The 10 before it travels unchanged.
         HRESULT hr = a->RunQuery(sql.get(), 10, 7, params.get(), &count, &affected, structure.out(), data.out());
         r = {Num(count), Num(affected), structure.text(), data.text()};
         return hr;
       },
       u"RunQuery", "qvservlet", true, {u"0:conststr:SELECT 1", u"0:int:10", u"0:int:1", u"0:conststr:{}"},
       {u"0:pint:0", u"0:pint:0", S, S}, Answer().Int(3).Int(4).Text(u"struct").Text(u"rows"),
       {u"3", u"4", u"struct", u"rows"}},
      {"GetSimilarBugsById",
       [](IQvServerApi4* a, std::vector<std::u16string>& r) {
         Bstr out;
         HRESULT hr = a->GetSimilarBugsById(42, 80, out.out());
         r = {out.text()};
         return hr;
       },
       u"GetSimilarBugsById", "qvservlet", true, {u"0:int:42", u"0:int:80"}, {S}, Answer().Text(u"bugs"), {u"bugs"}},
      {"GetProjectProperties",
       [](IQvServerApi4* a, std::vector<std::u16string>& r) {
         Bstr out;
         HRESULT hr = a->GetProjectProperties(out.out());
         r = {out.text()};
         return hr;
       },
       u"GetProjectProperties", "qvservlet", true, {}, {S}, Answer().Text(u"props"), {u"props"}},
      {"SetAttachmentStream",
       [](IQvServerApi4* a, std::vector<std::u16string>&) {
         Bstr req(u"att");
         // The bytes travel as base64, so hi appears on the wire as aGk=.
         VARIANT data = ByteArray("hi");
         HRESULT hr = a->SetAttachmentStream(req.get(), data);
         VariantClear(&data);
         return hr;
       },
       u"SetAttachmentStream", "qvservlet", true, {u"0:conststr:att", u"5:conststream:aGk="}, {}, Answer(), {}},
      {"GetFile",
       [](IQvServerApi4* a, std::vector<std::u16string>& r) {
         Bstr req(u"f"), out;
         VARIANT stream;
         // The stream variant goes in uninitialised and is read and cleared even after a failure,
         // as happens in the test without a session. The member therefore has to leave a valid
         // VARIANT there on failure too.
         HRESULT hr = a->GetFile(req.get(), out.out(), &stream);
         r = {out.text(), Bytes(stream)};
         VariantClear(&stream);
         return hr;
       },
       u"GetFile", "qvservlet", true, {u"0:conststr:f"}, {S, u"-1:stream:"}, Answer().Text(u"meta").Stream("xyz"),
       {u"meta", u"xyz"}},
      {"SendMail",
       [](IQvServerApi4* a, std::vector<std::u16string>& r) {
         Bstr req(u"mail");
         LONG result = -1;
         HRESULT hr = a->SendMail(req.get(), &result);
         r = {Num(result)};
         return hr;
       },
       u"SendMail", "qvservlet", true, {u"0:conststr:mail"}, {u"0:pint:0"}, Answer().Int(9), {u"9"}},
      {"GetDomainList",
       [](IQvServerApi4* a, std::vector<std::u16string>& r) {
         Bstr out;
         HRESULT hr = a->GetDomainList(out.out());
         r = {out.text()};
         return hr;
       },
       u"GetDomainList", "qvservlet", false, {}, {S}, Answer().Text(u"domains"), {u"domains"}},
      {"CreateDatabase",
       [](IQvServerApi4* a, std::vector<std::u16string>&) {
         Bstr d(u"D"), n(u"N"), p(u"P"), u(u"U"), w(u"W");
         // There is no out parameter, so the result list stays empty and only the HRESULT and the
         // six inputs are checked.
         return a->CreateDatabase(d.get(), 2, n.get(), p.get(), u.get(), w.get());
       },
       u"CreateDatabase", "qvservlet", true,
       {u"0:conststr:D", u"0:int:2", u"0:conststr:N", u"0:conststr:P", u"0:conststr:U", u"0:conststr:W"}, {},
       Answer(), {}},
      {"DiconnectAdmin", [](IQvServerApi4* a, std::vector<std::u16string>&) { return a->DiconnectAdmin(); },
       u"DiconnectAdmin", "qvservlet", true, {}, {}, Answer(), {}},
      {"GetFolderInfoExt",
       [](IQvServerApi4* a, std::vector<std::u16string>& r) {
         Bstr f(u"F"), c(u"C"), s(u"S"), u(u"U"), oc, os, oi;
         LONG ok = -1, size = -1;
         // The -1 is expected on the wire as 1, and the served 5 comes back in ok as 1. The size
         // is a plain number and keeps its 77.
         HRESULT hr = a->GetFolderInfoExt(f.get(), c.get(), s.get(), -1, u.get(), oc.out(), os.out(), oi.out(), &ok,
                                          &size);
         r = {oc.text(), os.text(), oi.text(), Num(ok), Num(size)};
         return hr;
       },
       u"GetFolderInfoExt", "qvservlet", true,
       {u"0:conststr:F", u"0:conststr:C", u"0:conststr:S", u"0:int:1", u"0:conststr:U"},
       {S, S, S, u"0:pint:0", u"0:pint:0"}, Answer().Text(u"c").Text(u"s").Text(u"i").Int(5).Int(77),
       {u"c", u"s", u"i", u"1", u"77"}},
      {"Download",
       [](IQvServerApi4* a, std::vector<std::u16string>& r) {
         Bstr f(u"F"), q(u"Q"), reply;
         VARIANT stream;
         LONG failed = -1, code = -1;
         // Here both numbers come back as served, 1 and 2, with the text and the stream read
         // before them.
         HRESULT hr = a->Download(0, f.get(), q.get(), 512, reply.out(), &stream, &failed, &code);
         r = {reply.text(), Bytes(stream), Num(failed), Num(code)};
         VariantClear(&stream);
         return hr;
       },
       u"Download", "qvservlet", true, {u"0:int:0", u"0:conststr:F", u"0:conststr:Q", u"0:int:512"},
       {S, u"-1:stream:", u"0:pint:0", u"0:pint:0"}, Answer().Text(u"r").Stream("ab").Int(1).Int(2),
       {u"r", u"ab", u"1", u"2"}},
      {"GetVisibleProjects",
       [](IQvServerApi4* a, std::vector<std::u16string>& r) {
         Bstr d(u"DOM"), out;
         HRESULT hr = a->GetVisibleProjects(d.get(), out.out());
         r = {out.text()};
         return hr;
       },
       u"GetVisibleProjects", "qvservlet", false, {u"0:conststr:DOM"}, {S}, Answer().Text(u"p"), {u"p"}},
      {"SSPRSendMail",
       [](IQvServerApi4* a, std::vector<std::u16string>&) {
         Bstr req(u"who");
         // The request still announces a text output, but the method has no parameter for it, so
         // the served text goes nowhere.
         return a->SSPRSendMail(req.get());
       },
       u"SSPRSendMail", "qvservlet", false, {u"0:conststr:who"}, {S}, Answer().Text(u"dropped"), {}},
      {"GenericFRecCall GetLastChangeTimeRequest",
       [](IQvServerApi4* a, std::vector<std::u16string>& r) {
         // The first argument becomes the function name on the wire, and only the second is sent
         // as an input. This name is accepted without a session.
         Bstr f(u"GetLastChangeTimeRequest"), req(u"x"), out;
         HRESULT hr = a->GenericFRecCall(f.get(), req.get(), out.out());
         r = {out.text()};
         return hr;
       },
       u"GetLastChangeTimeRequest", "qvservlet", false, {u"0:conststr:x"}, {S}, Answer().Text(u"t"), {u"t"}},
      {"GenericFRecCall other",
       [](IQvServerApi4* a, std::vector<std::u16string>& r) {
         // The same method with another name needs a session, so the requirement depends on the
         // name passed and not on the method.
         Bstr f(u"Anything"), req(u"x"), out;
         HRESULT hr = a->GenericFRecCall(f.get(), req.get(), out.out());
         r = {out.text()};
         return hr;
       },
       u"Anything", "qvservlet", true, {u"0:conststr:x"}, {S}, Answer().Text(u"t"), {u"t"}},
      {"UpdateClientPerformanceData",
       [](IQvServerApi4* a, std::vector<std::u16string>& r) {
         Bstr in(u"perf"), out;
         HRESULT hr = a->UpdateClientPerformanceData(in.get(), out.out());
         r = {out.text()};
         return hr;
       },
       u"UpdateClientPerformanceData", "qvservlet", false, {u"0:conststr:perf"}, {S}, Answer().Text(u"ok"),
       {u"ok"}},
      {"DisconnectProject", [](IQvServerApi4* a, std::vector<std::u16string>&) { return a->DisconnectProject(); },
       u"DisconnectProject", "anonymous", true, {}, {}, Answer(), {}},
  };
}

TEST_F(ServerMembers, OtherFormsSendTheirItemsAndFillTheirOutParameters) {
  OpenAndLogin();
  for (OtherMember& member : OtherMembers()) {
    SCOPED_TRACE(member.label);
    gateway_.Log().Clear();
    // The answer is set up before the call because the call returns only once it has its reply.
    gateway_.Serve(member.function, member.answer);
    std::vector<std::u16string> results;
    ASSERT_EQ(member.call(api_, results), S_OK);
    EXPECT_EQ(results, member.results);
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_TRUE(requests[0].call.has_value());
    EXPECT_EQ(requests[0].Servlet(), member.servlet);
    EXPECT_EQ(requests[0].call->function, member.function);
    // Comparing the raw lists checks the number, order, type and value of the items in one step.
    EXPECT_EQ(Raw(requests[0].call->inputs), member.inputs);
    EXPECT_EQ(Raw(requests[0].call->outputs), member.outputs);
  }
}

TEST_F(ServerMembers, OnlyTheMembersThatNeedNoSessionAreSentWithoutOne) {
  // The link is opened but nobody logs in, so a call that goes out has no session to carry.
  Open();
  for (OtherMember& member : OtherMembers()) {
    SCOPED_TRACE(member.label);
    gateway_.Log().Clear();
    gateway_.Serve(member.function, member.answer);
    std::vector<std::u16string> results;
    const HRESULT hr = member.call(api_, results);
    if (member.needsSession) {
      EXPECT_TRUE(FAILED(hr));
      // An empty log shows that the refusal came from this side, before the gateway was asked.
      EXPECT_TRUE(Requests().empty());
    } else {
      EXPECT_EQ(hr, S_OK);
      ASSERT_EQ(Requests().size(), 1u);
      // A request sent without a session carries -1 as its session id.
      EXPECT_EQ(Requests()[0].call->sessionId, -1);
    }
  }
}

TEST_F(ServerMembers, ProjectConnectionFollowsConnectAndDisconnect) {
  OpenAndLogin();
  // The number after the text is the project connection id, which later requests must repeat.
  gateway_.Serve(u"ConnectProject", Answer().Text(u"connected").Int(77));
  Bstr request(u"{Project: \"P\"}"), out;
  ASSERT_EQ(api_->ConnectProject(request.get(), out.out()), S_OK);
  EXPECT_EQ(out.text(), u"connected");
  gateway_.Serve(u"GetBugValue", Answer().Text(u"bug"));
  ASSERT_EQ(api_->GetBugValue(request.get(), out.out()), S_OK);
  EXPECT_EQ(Requests().back().call->projectConnectionId, 77);

  // The server refuses to let go; this side leaves the project anyway.
  gateway_.Serve(u"DisconnectProject", Answer::Error(500, u"no"));
  // The server's refusal still reaches the caller as a failure, although the project is dropped
  // locally.
  EXPECT_TRUE(FAILED(api_->DisconnectProject()));
  ASSERT_EQ(api_->GetBugValue(request.get(), out.out()), S_OK);
  // -1 stands for no project, so the 77 from the connect must be gone.
  EXPECT_EQ(Requests().back().call->projectConnectionId, -1);
}

TEST_F(ServerMembers, RepositoryFilesTravelThroughTheGateway) {
  OpenAndLogin();
  // Down: the answer's file part lands in the named file.
  gateway::Exchange down = Answer().Text(u"listed").ToExchange();
  // The file part travels beside the text, so the one call yields both the listed text and the
  // file.
  down.file = gateway::FilePart::Bytes("file body");
  gateway_.Serve(u"DownloadRepositoryFiles", gateway::Reply(down));
  const std::string target = files_ / "down.bin";
  Bstr request(u"{Files: 1}"), name(text::Utf8ToUtf16(target)), out;
  ASSERT_EQ(api_->DownloadRepositoryFiles(request.get(), name.get(), out.out()), S_OK);
  EXPECT_EQ(out.text(), u"listed");
  std::stringstream read;
  // Binary mode keeps the bytes as they are, and the temporary stream lives until the whole buffer
  // has been copied.
  read << std::ifstream(target, std::ios::binary).rdbuf();
  EXPECT_EQ(read.str(), "file body");
  ASSERT_TRUE(Requests().back().call.has_value());
  EXPECT_EQ(Requests().back().call->function, u"DownloadRepositoryFiles");

  // Up: the named file goes as the request body after the record.
  const std::string source = files_ / "up.bin";
  // The length is given because the data holds a zero byte: 2 + 1 + 4 makes 7, while a plain C
  // string would end after up. The temporary stream closes at the end of the statement, so the
  // file is complete before the upload reads it.
  std::ofstream(source, std::ios::binary) << std::string("up\0load", 7);
  gateway_.Serve(u"UploadRepositoryFiles", Answer().Text(u"stored"));
  Bstr upName(text::Utf8ToUtf16(source));
  ASSERT_EQ(api_->UploadRepositoryFiles(request.get(), upName.get(), out.out()), S_OK);
  EXPECT_EQ(out.text(), u"stored");
  EXPECT_EQ(Requests().back().fileData, std::string("up\0load", 7));
  EXPECT_EQ(Requests().back().call->function, u"UploadRepositoryFiles");
}

TEST_F(ServerMembers, PlaceholderAndSettingsMembersAnswerWithoutRequests) {
  Open();
  gateway_.Log().Clear();
  EXPECT_EQ(api_->Reserved8(), E_NOTIMPL);
  EXPECT_EQ(api_->Reserved9(), E_NOTIMPL);
  EXPECT_EQ(api_->Reserved109(), E_NOTIMPL);
  EXPECT_EQ(SlotOf(&IQvServerApi::Reserved109), 3u + 109);
  // This is slot 221, directly before the 222 at which the first member checked from IQvServerApi2
  // sits.
  EXPECT_EQ(SlotOf(&IQvServerApi::GenericStreamDownloadCallWithAlternativeTimeout), 3u + 218);
  // Each later interface extends the one before it, so its slots count on from the start of the
  // same vtable and no 3 is added.
  EXPECT_EQ(SlotOf(&IQvServerApi2::SetServerCredentials), 222u);
  EXPECT_EQ(SlotOf(&IQvServerApi3::ApplyClientCert), 224u);
  EXPECT_EQ(SlotOf(&IQvServerApi4::UseInstanceCache), 227u);
  EXPECT_EQ(SlotOf(&IQvServerApi4::GetBasicAuthHeaderModeKey), 234u);

  EXPECT_EQ(api_->SetBasicAuthHeaderModeKey(2), S_OK);
  // Starts at a value other than the 2 just set, so the read below proves that the member wrote
  // it.
  LONG mode = -1;
  EXPECT_EQ(api_->GetBasicAuthHeaderModeKey(&mode), S_OK);
  EXPECT_EQ(mode, 2);
  Bstr empty;
  Bstr response(u"stale");
  // Nothing is sent here: a non-empty text switches KeepConnection on, and the empty one further
  // down switches it off.
  EXPECT_EQ(api_->PingToServer(Bstr(u"keep").get(), response.out()), S_OK);
  EXPECT_TRUE(response.null());
  EXPECT_TRUE(object_->Link().KeepConnection());
  EXPECT_EQ(api_->PingToServer(empty.get(), response.out()), S_OK);
  EXPECT_FALSE(object_->Link().KeepConnection());
  // Covers the whole test, since the log was cleared right after opening.
  EXPECT_TRUE(Requests().empty());
}

TEST_F(ServerMembers, ClientCertificateIsAHandleNeverAnAddress) {
  VARIANT bogus;
  VariantInit(&bogus);
  bogus.vt = VT_I4;
  bogus.lVal = 0x12345678;  // no handle of the table
  // A value that is not in the handle table must be refused with an error and not followed as a
  // pointer.
  EXPECT_EQ(api_->ApplyClientCert(bogus), E_INVALIDARG);
  VARIANT none;
  VariantInit(&none);
  none.vt = VT_I4;
  // Zero means no certificate and is accepted, unlike an unknown handle.
  none.lVal = 0;
  EXPECT_EQ(api_->ApplyClientCert(none), S_OK);
  VARIANT current;
  EXPECT_EQ(api_->GetClientCert(&current), S_OK);
  // With no certificate set, the answer is a VT_I4 holding 0 rather than an empty variant.
  EXPECT_EQ(current.vt, VT_I4);
  EXPECT_EQ(current.lVal, 0);
}

// Each handle holds the certificate's private key: asking again opens no
// new one, and the object's handles close with it.
TEST_F(ServerMembers, ClientCertificateHandlesAreKeptOnePerCertificate) {
  const gateway::TestPki pki;
  IQvServerApi4* other = nullptr;
  // A separate object is made because the test has to drop its last reference to see the handles
  // close, which it could not do with the fixture's own.
  ASSERT_EQ(qv::com::CreateObject<CJWebRemApiLink>(nullptr, IQvServerApi4::kIid, reinterpret_cast<void**>(&other)),
            S_OK);
  ASSERT_EQ(other->UseInstanceCache(), S_OK);
  const CertHandle given = OpenCertHandle(std::make_shared<CertContext>(pki.ClientCert(), pki.ClientKey()));
  VARIANT applied;
  VariantInit(&applied);
  // This handle is passed as a 64-bit variant, whereas the test above passes 32-bit ones.
  applied.vt = VT_UI8;
  applied.ullVal = given;
  ASSERT_EQ(other->ApplyClientCert(applied), S_OK);

  // The handle may come back as VT_I4 or in 64 bits, so the field is picked by the variant's type.
  auto handleOf = [](const VARIANT& v) { return v.vt == VT_I4 ? CertHandle(v.lVal) : CertHandle(v.ullVal); };
  VARIANT first, again;
  ASSERT_EQ(other->GetClientCert(&first), S_OK);
  const CertHandle handed = handleOf(first);
  ASSERT_NE(handed, 0u);
  // The handle must resolve while the object lives, or the null lookup after the release would
  // prove nothing.
  EXPECT_NE(LookupCertHandle(handed), nullptr);
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(other->GetClientCert(&again), S_OK);
    // Opening a handle per call would give a different value here and leave a hundred of them
    // holding the key.
    ASSERT_EQ(handleOf(again), handed);
  }
  other->Release();
  // The object's own handle must leave the table with the final Release, without the client
  // closing it.
  EXPECT_EQ(LookupCertHandle(handed), nullptr);
  EXPECT_TRUE(CloseCertHandle(given));  // the caller's own handle is the caller's
}

}  // namespace
}  // namespace qv::transport::testing
