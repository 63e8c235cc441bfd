// The current run's page of steps over a scripted run: the object model's
// runs and run steps are not part of this build yet, so the run, its step
// factory and its step list are scripted objects that keep what is added
// and what each post sends.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/core/text/cbstr.h"
#include "flatapi/late_binding/automation_error.h"
#include "flatapi/run_book/current_run.h"
#include "flatapi/state/process_state.h"
#include "platform/automation/oledate.h"
#include "platform/system/fake_clock.h"
#include "tests/client/support/scripted_object.h"

namespace qv::flatapi {
namespace {

using qv::testing::ScriptedObject;

constexpr HRESULT kPostRefused = static_cast<HRESULT>(0x80040000u + 1421);

VARIANT ObjectValue(IDispatch* object) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_DISPATCH;
  value.pdispVal = object;
  object->AddRef();
  return value;
}

VARIANT LongValue(long number) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_I4;
  value.lVal = number;
  return value;
}

// One step: its fields as the run book wrote them.
struct StepFields {
  std::map<std::u16string, std::u16string> texts;
  std::map<std::u16string, VARTYPE> types;
  long creationMode = -1000;
};

// What the server holds of a run's steps, and the page the client builds.
struct RunServer {
  long id = 0;
  std::vector<std::shared_ptr<StepFields>> page;
  std::vector<std::vector<std::u16string>> posts;  // step names per successful post
  int postsToRefuse = 0;
  int pagesOpened = 0;
};

CComPtr<ScriptedObject> NewStepObject(const std::shared_ptr<StepFields>& fields) {
  CComPtr<ScriptedObject> step(new ScriptedObject());
  step->members[u"Field"] = [fields](const std::vector<VARIANT>& args, VARIANT* result) -> HRESULT {
    const std::u16string name = CBstr::FromVariant(args[0]);
    if (args.size() == 2) {
      fields->texts[name] = CBstr::FromVariant(args[1]);
      fields->types[name] = args[1].vt;
      return S_OK;
    }
    VariantInit(result);
    result->vt = VT_BSTR;
    result->bstrVal = SysAllocString(fields->texts[name].c_str());
    return S_OK;
  };
  step->members[u"CreationMode"] = [fields](const std::vector<VARIANT>& args, VARIANT*) -> HRESULT {
    fields->creationMode = args.at(0).lVal;
    return S_OK;
  };
  return step;
}

CComPtr<ScriptedObject> NewRun(const std::shared_ptr<RunServer>& server) {
  CComPtr<ScriptedObject> run(new ScriptedObject());
  run->members[u"ID"] = [server](const std::vector<VARIANT>&, VARIANT* result) {
    *result = LongValue(server->id);
    return S_OK;
  };
  run->members[u"Field"] = [](const std::vector<VARIANT>&, VARIANT* result) {
    *result = LongValue(2);  // RN_TEST_INSTANCE
    return S_OK;
  };
  run->members[u"StepFactory"] = [server](const std::vector<VARIANT>&, VARIANT* result) {
    CComPtr<ScriptedObject> factory(new ScriptedObject());
    factory->members[u"NewList"] = [server](const std::vector<VARIANT>& args, VARIANT* list_result) {
      if (CBstr::FromVariant(args.at(0)) != u"[empty]") return E_INVALIDARG;
      ++server->pagesOpened;
      server->page.clear();
      CComPtr<ScriptedObject> list(new ScriptedObject());
      auto items = std::make_shared<std::vector<std::pair<CComPtr<IDispatch>, std::shared_ptr<StepFields>>>>();
      list->members[u"Count"] = [items](const std::vector<VARIANT>&, VARIANT* count) {
        *count = LongValue(static_cast<long>(items->size()));
        return S_OK;
      };
      list->members[u"Add"] = [items, server](const std::vector<VARIANT>& added, VARIANT*) {
        // The step's fields travel with it: the last one AddItem made.
        items->emplace_back(CComPtr<IDispatch>(added.at(0).pdispVal), server->page.back());
        return S_OK;
      };
      list->members[u"Item"] = [items](const std::vector<VARIANT>& index, VARIANT* item) {
        const long position = index.at(0).lVal;
        if (position < 1 || position > static_cast<long>(items->size())) return DISP_E_BADINDEX;
        *item = ObjectValue((*items)[position - 1].first.get());
        return S_OK;
      };
      list->members[u"Post"] = [items, server](const std::vector<VARIANT>&, VARIANT*) -> HRESULT {
        if (server->postsToRefuse > 0) {
          --server->postsToRefuse;
          return kPostRefused;
        }
        std::vector<std::u16string> names;
        for (const auto& [object, fields] : *items) names.push_back(fields->texts[u"ST_STEP_NAME"]);
        server->posts.push_back(names);
        return S_OK;
      };
      *list_result = ObjectValue(list.get());
      return S_OK;
    };
    factory->members[u"AddItem"] = [server](const std::vector<VARIANT>& args, VARIANT* step_result) {
      if (args.at(0).vt != VT_NULL) return E_INVALIDARG;
      auto fields = std::make_shared<StepFields>();
      server->page.push_back(fields);
      *step_result = ObjectValue(NewStepObject(fields).get());
      return S_OK;
    };
    *result = ObjectValue(factory.get());
    return S_OK;
  };
  return run;
}

class CurrentRunTest : public ::testing::Test {
 protected:
  CurrentRunTest() {
    ProcessState::Instance().Reset();
    Tcurr_run::Instance().Discard();
  }
  ~CurrentRunTest() override {
    Tcurr_run::Instance().Discard();
    ProcessState::Instance().Reset();
  }

  static NewStep Step(std::u16string_view name) {
    NewStep step;
    step.name = std::string(name.begin(), name.end());
    step.status = "Passed";
    step.lineNumber = 4;
    return step;
  }
  static std::u16string Name(int n) {
    const std::string text = "s" + std::to_string(n);
    return std::u16string(text.begin(), text.end());
  }
  static std::vector<std::u16string> Names(int first, int last) {
    std::vector<std::u16string> names;
    for (int n = first; n <= last; ++n) names.push_back(Name(n));
    return names;
  }
  // Adds steps first..last to the run; their answers.
  static std::vector<long> Add(const Variant& run, int first, int last) {
    std::vector<long> answers;
    for (int n = first; n <= last; ++n) answers.push_back(Tcurr_run::Instance().AddStep(run, Step(Name(n))));
    return answers;
  }
};

TEST_F(CurrentRunTest, ThirtyStepsAPageAndThe31stFlushesThem) {
  auto server = std::make_shared<RunServer>();
  server->id = 41;
  const Variant run = Variant::Object(NewRun(server).get());
  Tcurr_run& current = Tcurr_run::Instance();
  EXPECT_EQ(Add(run, 1, 30).back(), 30);
  EXPECT_TRUE(server->posts.empty());
  EXPECT_EQ(current.StepPage(), std::make_pair(1L, 30L));
  EXPECT_EQ(current.AddStep(run, Step(u"s31")), 31);
  ASSERT_EQ(server->posts.size(), 1u);
  EXPECT_EQ(server->posts[0], Names(1, 30));
  EXPECT_EQ(current.StepPage(), std::make_pair(31L, 60L));
  EXPECT_EQ(current.RunTestInstance(), 2);

  // Step 5 lies in the first page, gone; position 5 of the second page
  // does not exist yet: nothing is written or read.
  current.SetStepField(5, u"ST_STATUS", Variant::Text("Failed"));
  EXPECT_EQ(server->page.size(), 1u);
  EXPECT_EQ(server->page[0]->texts[u"ST_STATUS"], u"Passed");
  current.SetStepField(31, u"ST_STATUS", Variant::Text("Failed"));
  EXPECT_EQ(current.GetStepField(31, u"ST_STATUS"), "Failed");
  EXPECT_EQ(current.GetStepField(5, u"ST_STATUS"), "");
}

TEST_F(CurrentRunTest, AnotherRunFlushesThePageAndCountsAgain) {
  auto first = std::make_shared<RunServer>();
  first->id = 41;
  auto second = std::make_shared<RunServer>();
  second->id = 42;
  const Variant run = Variant::Object(NewRun(first).get());
  Add(run, 1, 3);
  EXPECT_EQ(Tcurr_run::Instance().AddStep(Variant::Object(NewRun(second).get()), Step(u"t1")), 1);
  ASSERT_EQ(first->posts.size(), 1u);
  EXPECT_EQ(first->posts[0], Names(1, 3));
  EXPECT_TRUE(second->posts.empty());
  // Not an object: -1, and the current run stays.
  EXPECT_EQ(Tcurr_run::Instance().AddStep(Variant::Text("41"), Step(u"x")), -1);
  EXPECT_EQ(Tcurr_run::Instance().StepCount(), 1);
}

// A post the server refuses keeps the page: the failure reaches the
// caller with the server's code, nothing is added, and the next flush
// sends the same steps.
TEST_F(CurrentRunTest, AFailedPostKeepsTheStepsForTheNextFlush) {
  auto server = std::make_shared<RunServer>();
  server->id = 41;
  const Variant run = Variant::Object(NewRun(server).get());
  Add(run, 1, 30);
  server->postsToRefuse = 1;
  try {
    Tcurr_run::Instance().AddStep(run, Step(u"s31"));
    ADD_FAILURE() << "the refused post was swallowed";
  } catch (const AutomationError& failure) {
    EXPECT_EQ(failure.Code(), kPostRefused);
  }
  EXPECT_EQ(Tcurr_run::Instance().StepCount(), 30);
  EXPECT_TRUE(Tcurr_run::Instance().PageOpen());
  EXPECT_TRUE(server->posts.empty());
  // The host tries again: the 30 go, then the 31st opens the next page.
  EXPECT_EQ(Tcurr_run::Instance().AddStep(run, Step(u"s31")), 31);
  ASSERT_EQ(server->posts.size(), 1u);
  EXPECT_EQ(server->posts[0], Names(1, 30));
  // Cache clearing flushes the rest; a refusal there keeps it too.
  server->postsToRefuse = 1;
  EXPECT_THROW(Tcurr_run::Instance().Release(), AutomationError);
  EXPECT_EQ(Tcurr_run::Instance().StepCount(), 31);
  Tcurr_run::Instance().Release();
  ASSERT_EQ(server->posts.size(), 2u);
  EXPECT_EQ(server->posts[1], std::vector<std::u16string>{u"s31"});
  EXPECT_FALSE(Tcurr_run::Instance().Run().IsObject());
}

// The execution time: the server's from 750 on as a date in both fields,
// before that the local clock's date and time texts; a creation mode only
// from -49 up.
TEST_F(CurrentRunTest, ExecutionTimeAndCreationMode) {
  CComPtr<ScriptedObject> connection(new ScriptedObject());
  connection->members[u"ServerTime"] = [](const std::vector<VARIANT>&, VARIANT* result) {
    VariantInit(result);
    result->vt = VT_DATE;
    result->date = 46456.5;  // 8 March 2027, noon
    return S_OK;
  };
  ProcessState::Instance().HoldConnection(connection.get());
  qv::sys::FakeClock clock;
  qv::sys::ScopedSystemClock use(clock);
  const struct {
    int version;
    long mode;
    VARTYPE dateType;
    const char16_t* time;
    long modeSet;
  } cases[] = {{900, -49, VT_DATE, nullptr, -49}, {900, -50, VT_DATE, nullptr, -1000}, {700, 3, VT_BSTR, u":", 3}};
  for (const auto& c : cases) {
    ProcessState::Instance().SetServerVersion(c.version);
    auto server = std::make_shared<RunServer>();
    server->id = c.version + c.mode;
    NewStep step = Step(u"s1");
    step.creationMode = c.mode;
    Tcurr_run::Instance().AddStep(Variant::Object(NewRun(server).get()), step);
    ASSERT_EQ(server->page.size(), 1u);
    const StepFields& fields = *server->page[0];
    EXPECT_EQ(fields.types.at(u"ST_EXECUTION_DATE"), c.dateType) << c.version;
    EXPECT_EQ(fields.types.at(u"ST_EXECUTION_TIME"), c.dateType) << c.version;
    if (c.time) {
      EXPECT_NE(fields.texts.at(u"ST_EXECUTION_TIME").find(c.time), std::u16string::npos);
    }
    EXPECT_EQ(fields.creationMode, c.modeSet) << c.version;
    EXPECT_EQ(fields.texts.at(u"ST_LINE_NO"), u"4");
  }
  // A time the host gives goes in as it is.
  ProcessState::Instance().SetServerVersion(900);
  auto server = std::make_shared<RunServer>();
  server->id = 7;
  NewStep step = Step(u"s1");
  step.executionTime = 46000.25;
  Tcurr_run::Instance().AddStep(Variant::Object(NewRun(server).get()), step);
  EXPECT_EQ(server->page[0]->texts.at(u"ST_EXECUTION_DATE"), CBstr::FromVariant([] {
              VARIANT date;
              VariantInit(&date);
              date.vt = VT_DATE;
              date.date = 46000.25;
              return date;
            }()));
}

}  // namespace
}  // namespace qv::flatapi
