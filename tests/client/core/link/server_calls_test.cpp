// The server operations a link forwards without the session guard: their
// arguments reach the server in order, the answer comes back, and a
// failure of the server arrives as an exception with the server's error.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "client/core/link/server_link.h"
#include "platform/automation/bstr.h"
#include "platform/errors/com_error.h"
#include "platform/errors/errorinfo.h"
#include "tests/client/support/fake_server_api.h"

namespace {

using qv::testing::FakeServerApi;

// Copies the characters into a string of its own, so what a handler recorded outlives the BSTR it
// was called with.
std::u16string Text(BSTR text) { return std::u16string(qv::BstrView(text)); }

// Every handler writes what reached it into `seen` and answers "answer".
struct Recorder {
  // Shared by all handlers and overwritten by each call, so it must be read before the next one.
  std::u16string seen;
  // Allocates a new BSTR for each call, because ownership of the answer passes to the caller
  // through `out`.
  HRESULT Answer(std::u16string call, BSTR* out) {
    seen = std::move(call);
    *out = qv::AllocBstr(u"answer");
    return S_OK;
  }
};

// The handlers hold `r` by reference, so the recorder must live as long as calls can reach the
// fake. Each one writes the operation's name and then its arguments, joined with "|" in the order
// of the server's signature. Two swapped arguments therefore give a different text.
void InstallAll(FakeServerApi& fake, Recorder& r) {
  // The link's GetProjectList takes no rebuild argument, so the number seen here is the link's own
  // choice. It has to be 0; another value is recorded as "?" and fails the comparison with
  // "GetProjectList DOM|0".
  QV_FAKE_SERVER_ON(fake, GetProjectList, [&r](BSTR domain, LONG rebuild, BSTR* out) {
    return r.Answer(u"GetProjectList " + Text(domain) + u"|" + (rebuild == 0 ? u"0" : u"?"), out);
  });
  QV_FAKE_SERVER_ON(fake, GetDomainList, [&r](BSTR* out) { return r.Answer(u"GetDomainList", out); });
  // Operations without an answer have no `out` to fill, so they write `seen` themselves instead of
  // going through Answer.
  QV_FAKE_SERVER_ON(fake, ConnectAsAdmin, [&r](BSTR password) {
    r.seen = u"ConnectAsAdmin " + Text(password);
    return S_OK;
  });
  QV_FAKE_SERVER_ON(fake, ChangeAdminPassword, [&r](BSTR password) {
    r.seen = u"ChangeAdminPassword " + Text(password);
    return S_OK;
  });
  QV_FAKE_SERVER_ON(fake, RemoveDatabase, [&r](BSTR d, BSTR db, BSTR u, BSTR p) {
    r.seen = u"RemoveDatabase " + Text(d) + u"|" + Text(db) + u"|" + Text(u) + u"|" + Text(p);
    return S_OK;
  });
  // The type is recorded as "3", the number the table passes, or as "?" for any other, which
  // spares a conversion of numbers to UTF-16 text.
  QV_FAKE_SERVER_ON(fake, CreateDatabase, [&r](BSTR d, LONG type, BSTR db, BSTR params, BSTR u, BSTR p) {
    r.seen = u"CreateDatabase " + Text(d) + u"|" + (type == 3 ? u"3" : u"?") + u"|" + Text(db) + u"|" +
             Text(params) + u"|" + Text(u) + u"|" + Text(p);
    return S_OK;
  });
  QV_FAKE_SERVER_ON(fake, GetQvParam,
                    [&r](BSTR request, BSTR* out) { return r.Answer(u"GetQvParam " + Text(request), out); });
  // The link's method takes a further number after the answer, 0 in the table, that has no
  // counterpart among these arguments.
  QV_FAKE_SERVER_ON(fake, DownloadRepositoryFiles, [&r](BSTR request, BSTR file, BSTR* out) {
    return r.Answer(u"DownloadRepositoryFiles " + Text(request) + u"|" + Text(file), out);
  });
  QV_FAKE_SERVER_ON(fake, UploadRepositoryFiles, [&r](BSTR request, BSTR file, BSTR* out) {
    return r.Answer(u"UploadRepositoryFiles " + Text(request) + u"|" + Text(file), out);
  });
  QV_FAKE_SERVER_ON(fake, GetQueryResultByStream, [&r](BSTR request, BSTR file, BSTR* out) {
    return r.Answer(u"GetQueryResultByStream " + Text(request) + u"|" + Text(file), out);
  });
  QV_FAKE_SERVER_ON(fake, GenericStreamDownloadCall, [&r](BSTR function, BSTR request, BSTR file, BSTR* out) {
    return r.Answer(u"GenericStreamDownloadCall " + Text(function) + u"|" + Text(request) + u"|" + Text(file), out);
  });
  // The table's call passes three texts only. The fourth, the timeout, is added by the link and is
  // expected as the text EXCEL_REPORT_CONNECTION_TIMEOUT, a name and not a number of seconds.
  QV_FAKE_SERVER_ON(fake, GenericStreamDownloadCallWithAlternativeTimeout,
                    [&r](BSTR function, BSTR request, BSTR file, BSTR timeout, BSTR* out) {
                      return r.Answer(u"GenericStreamDownloadCallWithAlternativeTimeout " + Text(function) + u"|" +
                                          Text(request) + u"|" + Text(file) + u"|" + Text(timeout),
                                      out);
                    });
  QV_FAKE_SERVER_ON(fake, Logout, [&r]() {
    r.seen = u"Logout";
    return S_OK;
  });
  QV_FAKE_SERVER_ON(fake, GetVisibleDomains, [&r](BSTR* out) { return r.Answer(u"GetVisibleDomains", out); });
  QV_FAKE_SERVER_ON(fake, GetVisibleProjects, [&r](BSTR domain, BSTR* out) {
    return r.Answer(u"GetVisibleProjects " + Text(domain), out);
  });
  QV_FAKE_SERVER_ON(fake, UpdateClientPerformanceData, [&r](BSTR data, BSTR* out) {
    return r.Answer(u"UpdateClientPerformanceData " + Text(data), out);
  });
  QV_FAKE_SERVER_ON(fake, GetEntitiesFieldIntersection, [&r](BSTR request, BSTR* out) {
    return r.Answer(u"GetEntitiesFieldIntersection " + Text(request), out);
  });
  // Carries operations that have no server member of their own: the function name travels as the
  // first argument. The table reaches it through GetPuidsOfLinkedProjects, which must arrive as
  // "GetPuidsOfLinkedProjects|req".
  QV_FAKE_SERVER_ON(fake, GenericFRecCall, [&r](BSTR function, BSTR request, BSTR* out) {
    return r.Answer(u"GenericFRecCall " + Text(function) + u"|" + Text(request), out);
  });
}

using Call = std::function<void(const CRemApiLinkXPtr&, CBstr&)>;

// One row per operation, used both with a server and without one, so a new row is checked for
// forwarding and for the refusal at once.
struct Forwarded {
  const char* name;
  Call call;
  // The whole text the handler must record, compared exactly, separators included.
  const char16_t* seen;
  const char16_t* answer;  // null: the operation answers nothing
};

// Within a row the arguments differ from each other, so that an exchange shows: CreateDatabase has
// to arrive as D|3|db|opts|adm|pw, and passing the password before the user would end in pw|adm.
// Rows for operations without an answer ignore the second parameter of the lambda.
const Forwarded kForwarded[] = {
    {"GetProjectList", [](const CRemApiLinkXPtr& l, CBstr& a) { l.GetProjectList(CBstr(u"DOM"), a); },
     u"GetProjectList DOM|0", u"answer"},
    {"GetDomainList", [](const CRemApiLinkXPtr& l, CBstr& a) { l.GetDomainList(a); }, u"GetDomainList", u"answer"},
    {"ConnectAsAdmin", [](const CRemApiLinkXPtr& l, CBstr&) { l.ConnectAsAdmin(CBstr(u"pw")); },
     u"ConnectAsAdmin pw", nullptr},
    {"ChangeAdminPassword", [](const CRemApiLinkXPtr& l, CBstr&) { l.ChangeAdminPassword(CBstr(u"new")); },
     u"ChangeAdminPassword new", nullptr},
    {"RemoveDatabase",
     [](const CRemApiLinkXPtr& l, CBstr&) { l.RemoveDatabase(CBstr(u"D"), CBstr(u"db"), CBstr(u"adm"), CBstr(u"pw")); },
     u"RemoveDatabase D|db|adm|pw", nullptr},
    {"CreateDatabase",
     [](const CRemApiLinkXPtr& l, CBstr&) {
       l.CreateDatabase(CBstr(u"D"), 3, CBstr(u"db"), CBstr(u"opts"), CBstr(u"adm"), CBstr(u"pw"));
     },
     u"CreateDatabase D|3|db|opts|adm|pw", nullptr},
    {"GetQvParam", [](const CRemApiLinkXPtr& l, CBstr& a) { l.GetQvParam(CBstr(u"req"), a); }, u"GetQvParam req",
     u"answer"},
    {"DownloadRepositoryFiles",
     [](const CRemApiLinkXPtr& l, CBstr& a) { l.DownloadRepositoryFiles(CBstr(u"req"), CBstr(u"f.zip"), a, 0); },
     u"DownloadRepositoryFiles req|f.zip", u"answer"},
    {"UploadRepositoryFiles",
     [](const CRemApiLinkXPtr& l, CBstr& a) { l.UploadRepositoryFiles(CBstr(u"req"), CBstr(u"f.zip"), a); },
     u"UploadRepositoryFiles req|f.zip", u"answer"},
    {"GetQueryResultByStream",
     [](const CRemApiLinkXPtr& l, CBstr& a) { l.GetQueryResultByStream(CBstr(u"req"), CBstr(u"r.txt"), a); },
     u"GetQueryResultByStream req|r.txt", u"answer"},
    {"GenericStreamDownloadCall",
     [](const CRemApiLinkXPtr& l, CBstr& a) {
       l.GenericStreamDownloadCall(CBstr(u"Fn"), CBstr(u"req"), CBstr(u"r.txt"), a);
     },
     u"GenericStreamDownloadCall Fn|req|r.txt", u"answer"},
    {"GenericStreamDownloadCallWithAlternativeTimeout",
     [](const CRemApiLinkXPtr& l, CBstr& a) {
       l.GenericStreamDownloadCallWithAlternativeTimeout(CBstr(u"Fn"), CBstr(u"req"), CBstr(u"r.txt"), a);
     },
     u"GenericStreamDownloadCallWithAlternativeTimeout Fn|req|r.txt|EXCEL_REPORT_CONNECTION_TIMEOUT", u"answer"},
    {"Logout", [](const CRemApiLinkXPtr& l, CBstr&) { l.Logout(); }, u"Logout", nullptr},
    {"GetVisibleDomains", [](const CRemApiLinkXPtr& l, CBstr& a) { l.GetVisibleDomains(a); }, u"GetVisibleDomains",
     u"answer"},
    {"GetVisibleProjects", [](const CRemApiLinkXPtr& l, CBstr& a) { l.GetVisibleProjects(CBstr(u"D"), a); },
     u"GetVisibleProjects D", u"answer"},
    {"UpdateClientPerformanceData",
     [](const CRemApiLinkXPtr& l, CBstr& a) { l.UpdateClientPerformanceData(CBstr(u"perf"), a); },
     u"UpdateClientPerformanceData perf", u"answer"},
    {"GetEntitiesFieldIntersection",
     [](const CRemApiLinkXPtr& l, CBstr& a) { l.GetEntitiesFieldIntersection(CBstr(u"req"), a); },
     u"GetEntitiesFieldIntersection req", u"answer"},
    {"GetPuidsOfLinkedProjects",
     [](const CRemApiLinkXPtr& l, CBstr& a) { l.GetPuidsOfLinkedProjects(CBstr(u"req"), a); },
     u"GenericFRecCall GetPuidsOfLinkedProjects|req", u"answer"},
};

// No session at all: these operations are used before a project is open.
TEST(ServerLinkCalls, ReachTheServerWithTheirArgumentsInOrderWithoutASession) {
  FakeServerApi fake;
  Recorder recorder;
  InstallAll(fake, recorder);
  CRemApiLinkXPtr link;
  // NewContext is not called, so the link has a server but neither a login nor a user session. A
  // guard added to one of these operations would make its row throw.
  link.SetServer(&fake);
  for (const Forwarded& f : kForwarded) {
    SCOPED_TRACE(f.name);
    // Without this, a call that never reaches the server could be judged by the text of the row
    // before it.
    recorder.seen.clear();
    // A text no handler answers with. It must be replaced by "answer" where the operation has one,
    // and must survive where the row's answer is null.
    CBstr answer(u"untouched");
    ASSERT_NO_THROW(f.call(link, answer));
    EXPECT_EQ(recorder.seen, f.seen);
    EXPECT_EQ(answer.Str(), f.answer ? f.answer : u"untouched");
  }
  // Assigning an empty link drops the server interface while the fake is still alive to be asked.
  // The count must then be 0; one left over would point to a fake that ends with this function.
  link = CRemApiLinkXPtr();
  EXPECT_EQ(fake.References(), 0u) << "every reference the link took is given back";
}

// An empty link has neither server nor context. The error must come as an exception, since these
// methods give the caller no code to look at.
TEST(ServerLinkCalls, WithoutAServerInterfaceEveryCallIsRefusedWithEPointer) {
  CRemApiLinkXPtr link;
  for (const Forwarded& f : kForwarded) {
    SCOPED_TRACE(f.name);
    CBstr answer;
    try {
      f.call(link, answer);
      // Reached only if the call returns. It records the failure and lets the remaining rows run.
      ADD_FAILURE() << "no exception";
    } catch (const qv::ComError& e) {
      EXPECT_EQ(e.Error(), E_POINTER);
    }
  }
}

// The server fails after filling its answer and leaving its error
// information: the caller gets the code and the description, its text stays
// as it was, and the half answer is freed (the sanitizer sees a leak).
TEST(ServerLinkCalls, AServerFailureArrivesWithTheServersError) {
  FakeServerApi fake;
  constexpr HRESULT kRefused = static_cast<HRESULT>(0x8004D001);
  // Does what a failing COM method may do: it fills the out parameter, leaves a description for
  // the thread and then returns the error code. A caller that looks at the code alone would lose
  // the description and leak "half".
  auto fail = [](BSTR* out) {
    *out = qv::AllocBstr(u"half");
    ICreateErrorInfo* create = nullptr;
    if (SUCCEEDED(CreateErrorInfo(&create))) {
      create->SetDescription(const_cast<LPOLESTR>(u"Project list is not available."));
      IErrorInfo* info = nullptr;
      // The description is written through ICreateErrorInfo but handed over as IErrorInfo, so the
      // same object is asked for its second interface.
      create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info));
      // SetErrorInfo takes a reference of its own for the current thread, which is why both
      // references held here are released afterwards.
      SetErrorInfo(0, info);
      info->Release();
      create->Release();
    }
    return kRefused;
  };
  QV_FAKE_SERVER_ON(fake, GetProjectList, [fail](BSTR, LONG, BSTR* out) { return fail(out); });
  QV_FAKE_SERVER_ON(fake, GetVisibleDomains, [fail](BSTR* out) { return fail(out); });
  CRemApiLinkXPtr link;
  link.SetServer(&fake);
  // One operation with an argument before the answer and one with the answer alone, so both forms
  // of call are held to the same error handling.
  const Call calls[] = {[](const CRemApiLinkXPtr& l, CBstr& a) { l.GetProjectList(CBstr(u"D"), a); },
                        [](const CRemApiLinkXPtr& l, CBstr& a) { l.GetVisibleDomains(a); }};
  for (const Call& call : calls) {
    // Made anew for each call, so the check after the catch speaks for this call only.
    CBstr answer(u"before");
    try {
      call(link, answer);
      ADD_FAILURE() << "no exception";
    } catch (const qv::ComError& e) {
      EXPECT_EQ(e.Error(), kRefused);
      EXPECT_EQ(e.Description(), u"Project list is not available.");
    }
    EXPECT_EQ(answer.Str(), u"before");
  }
  // A member no handler answers is the fake's own refusal.
  CBstr answer;
  // GetDomainList has no handler in this test, and that too must reach the caller as an exception.
  EXPECT_THROW(link.GetDomainList(answer), qv::ComError);
}

// Unlike the forwarded operations, GetParamNames reports by HRESULT and does not throw. It depends
// on the login information only, not on a server or a user session.
TEST(ServerLinkCalls, ParameterNamesNeedTheLogin) {
  CRemApiLinkXPtr link;
  // A value that is neither null nor a real object. It is never followed; it shows that the call
  // sets the pointer to null when it fails.
  IList* names = reinterpret_cast<IList*>(0x1);
  EXPECT_EQ(link.GetParamNames(&names), static_cast<HRESULT>(0x800403FD));
  EXPECT_EQ(names, nullptr);
  // A context without login information is refused with the same code as no context at all.
  link.NewContext();
  EXPECT_EQ(link.GetParamNames(&names), static_cast<HRESULT>(0x800403FD));
  // The null pointer is reported although the login is missing as well, so the pointer is checked
  // first.
  EXPECT_EQ(link.GetParamNames(nullptr), E_POINTER);

  const LONG kind = 0;
  // The login information alone opens the way; the context still has no user session.
  link.Context()->loginInfo = std::make_unique<CLoginInfo>(
      CBstr(u"http://h/x"), CBstr(u"alice"), CBstr(u"pw"), kind, 0, CBstr(), CBstr(),
      CBstr(), CBstr());
  ASSERT_EQ(link.GetParamNames(&names), S_OK);
  ASSERT_NE(names, nullptr);
  // Starts at -1 so that the 0 expected below must have been written by get_Count.
  LONG count = -1;
  EXPECT_EQ(names->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);
  // The list came with a reference that belongs to the caller.
  names->Release();
}

}  // namespace
