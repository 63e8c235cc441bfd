// KPIs, KPI definitions, KPI milestone scope items, threshold values and
// the server's tasks at the loopback gateway: what a KPI's definition does
// to its filter and which fields a posted KPI keeps, the milestone's KPI
// count, what a threshold value's creation sends, the threshold values a
// KPI's post or a copy from the KPI brings into the cache, and what the
// task factories refuse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/core/entities/entity_key.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/project/project_data.h"
#include "client/core/records/frec.h"
#include "tests/client/entities/releases/planning/planning_fixture.h"
#include "tests/client/support/thread_error.h"

namespace qv::testing {
namespace {

// The fixture gives each test a posted milestone M1 under release 2, running from 1 to 10 March
// 2024, and an empty list of sent requests. The tests then drive the client's objects through
// their factories, and compare both what the objects read back and what reached the gateway. The
// fixture grants no action itself, so a test has to call Grant before it adds a KPI.
class Kpis : public PlanningAtTheGateway {
 protected:
  void SetUp() override {
    // A fatal failure inside the base SetUp only returns from that function. The wrapper ends this
    // one too, so nothing below runs on a half-made fixture.
    ASSERT_NO_FATAL_FAILURE(PlanningAtTheGateway::SetUp());
    release_ = Release(2);
    ASSERT_TRUE(release_);
    milestone_ = Added<IMilestone>(FactoryOf(release_.get(), &IRelease2::get_MilestoneFactory).get());
    ASSERT_TRUE(milestone_);
    ASSERT_EQ(milestone_->put_Name(Arg(u"M1")), S_OK);
    ASSERT_EQ(milestone_->put_StartDate(Date(2024, 3, 1)), S_OK);
    ASSERT_EQ(milestone_->put_DueDate(Date(2024, 3, 10)), S_OK);
    ASSERT_EQ(milestone_->Post(), S_OK);
    milestoneId_ = IdOf(milestone_.get());
    // The milestone went out through a post of its own. Dropping it here lets a test expect
    // exactly one post after adding its KPI.
    ForgetSent();
  }
  // A KPI of the milestone on definition 3, posted.
  CComPtr<IKPI> PostedKpi(IBaseFactory* kpis, const char16_t* name) {
    CComPtr<IKPI> kpi = Added<IKPI>(kpis);
    if (!kpi) return {};
    // The checks here are EXPECT because ASSERT cannot be used in a function that returns a value.
    // A failed add gives a null pointer, which callers assert on. A failed setter or post marks
    // the test as failed but still returns the KPI.
    EXPECT_EQ(kpi->put_KPIDefinitionId(3), S_OK);
    EXPECT_EQ(kpi->put_Name(Arg(name)), S_OK);
    EXPECT_EQ(kpi->Post(), S_OK);
    return kpi;
  }

  CComPtr<IRelease2> release_;
  CComPtr<IMilestone> milestone_;
  LONG milestoneId_ = -1;
};

// The KPI is followed from a refused add through posting to removal, with the grants changed on
// the way to show which calls depend on them.
TEST_F(Kpis, ADefinitionResetsTheFilterOfANewKpiAndAPostedKpiKeepsItsDefinition) {
  CComPtr<IBaseFactory> kpis = FactoryOf(milestone_.get(), &IMilestone::get_KPIFactory);
  HRESULT added = S_OK;
  EXPECT_FALSE(Added<IKPI>(kpis.get(), &added));
  EXPECT_EQ(added, Product(1421));
  EXPECT_EQ(TakeThreadErrorDescription(), kNoPermission);

  // The factory was fetched before this grant and is used again unchanged, so the permission is
  // judged at each add and not when the factory is made.
  Grant({u"ac_manage_kpi"});
  CComPtr<IKPI> kpi = Added<IKPI>(kpis.get());
  ASSERT_TRUE(kpi);
  // A filter set before the definition is written for no definition.
  ASSERT_EQ(kpi->put_KPIFilter(Arg(u"[BG_STATUS] = Open")), S_OK);
  // Setting the definition empties the filter, so the Open filter reads back as empty text. A
  // caller has to set the definition first and the filter second, as the Closed filter below does.
  ASSERT_EQ(kpi->put_KPIDefinitionId(3), S_OK);
  BSTR filter = nullptr;
  EXPECT_TRUE(SUCCEEDED(kpi->get_KPIFilter(&filter)));
  EXPECT_EQ(Taken(filter), u"");
  ASSERT_EQ(kpi->put_KPIFilter(Arg(u"[BG_STATUS] = Closed")), S_OK);
  ASSERT_EQ(kpi->put_Name(Arg(u"Closed defects")), S_OK);
  ASSERT_EQ(kpi->Post(), S_OK);
  const std::vector<Entries> posts = Sent(u"PostSimpleKeyEntity");
  ASSERT_EQ(posts.size(), 1u);
  const std::u16string owner = std::u16string(u"OWNER_ID=") + FieldText(milestone_.get(), u"MS_ID");
  // Only the first four entries are compared, in order, so whatever follows them is not checked
  // here. The owner was never set by the test; it comes from the milestone whose factory made the
  // KPI.
  EXPECT_EQ(Head(posts[0], 4), (std::vector<std::u16string>{u"TABLE_NAME=KDW_KPIS", u"KPI_DEFINITION_ID=3",
                                                             u"KPI_NAME=Closed defects", owner}));
  ASSERT_EQ(kpi->get_KPIFilter(&filter), S_OK);
  EXPECT_EQ(Taken(filter), u"[BG_STATUS] = Closed");

  VARIANT_BOOL has = VARIANT_FALSE;
  // The milestone object held since SetUp reports the new KPI without being fetched again, and
  // reports none once the KPI is removed below.
  EXPECT_EQ(milestone_->get_HasKPIs(&has), S_OK);
  EXPECT_EQ(has, VARIANT_TRUE);
  CComPtr<IDispatch> parent;
  ASSERT_EQ(kpi->get_Parent(&parent), S_OK);
  CComPtr<IBaseField> parentFields;
  ASSERT_EQ(parent->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&parentFields)), S_OK);
  EXPECT_EQ(IdOf(parentFields.get()), milestoneId_);

  // The owner and the definition of a posted KPI stay; the message names
  // the field as the caller wrote it.
  for (const char16_t* field : {u"kpi_definition_id", u"KPI_OWNER_ID"}) {
    SCOPED_TRACE(std::string(field, field + std::char_traits<char16_t>::length(field)));
    // The lower-case name is refused just like the upper-case one, so the field is matched without
    // regard to case, while the message repeats the caller's spelling.
    EXPECT_EQ(kpi->put_Field(Arg(field), Number(4)), Product(11112));
    EXPECT_EQ(TakeThreadErrorDescription(),
              std::u16string(u"Cannot set value for Read Only field of not virtual KPI. Field Name:") + field);
  }
  // Other fields of a posted KPI stay writable. With the empty grant that follows, the same setter
  // fails with 1300, because Grant replaces the earlier set and does not add to it.
  EXPECT_EQ(kpi->put_Description(Arg(u"Closed of all")), S_OK);
  Grant({});
  EXPECT_EQ(kpi->put_Description(Arg(u"Changed")), Product(1300));
  Grant({u"ac_manage_kpi"});

  ASSERT_EQ(kpis->RemoveItem(Number(IdOf(kpi.get()))), S_OK);
  EXPECT_EQ(milestone_->get_HasKPIs(&has), S_OK);
  EXPECT_EQ(has, VARIANT_FALSE);
}

TEST_F(Kpis, AThresholdValueIsCreatedUnderTheOwnerTypeOfItsFactory) {
  Grant({u"ac_manage_kpi", u"ac_manage_kpi_threshold"});
  CComPtr<IKPI> kpi = PostedKpi(FactoryOf(milestone_.get(), &IMilestone::get_KPIFactory).get(), u"Closed");
  ASSERT_TRUE(kpi);
  const LONG kpiId = IdOf(kpi.get());
  // The test sets neither an owner nor an owner type on the value. Both come from this factory,
  // which belongs to the KPI, and show up in the post as OWNER_ID and OWNER_TYPE.
  CComPtr<IBaseFactory> values = FactoryOf(kpi.get(), &IKPI::get_ThresholdValueFactory);
  CComPtr<IThresholdValue> value = Added<IThresholdValue>(values.get());
  ASSERT_TRUE(value);
  ASSERT_EQ(value->put_DueDate(Date(2024, 3, 5)), S_OK);
  ASSERT_EQ(value->put_TargetValue(80), S_OK);
  ASSERT_EQ(value->put_Tolerance(5), S_OK);
  // The KPI was posted under the same request name, so without this the count below would be two.
  ForgetSent();
  ASSERT_EQ(value->Post(), S_OK);
  const std::vector<Entries> posts = Sent(u"PostSimpleKeyEntity");
  ASSERT_EQ(posts.size(), 1u);
  // The date is sent without padding zeros, so 5 March goes out as 2024-3-5, and the number 80
  // goes out without decimals.
  EXPECT_EQ(Head(posts[0], 6),
            (std::vector<std::u16string>{u"TABLE_NAME=KDW_THRESHOLD_VALUES", u"TV_DATE=2024-3-5",
                                         u"TV_TARGET_VALUE=80", u"TV_TOLERANCE=5",
                                         u"OWNER_ID=" + std::u16string(FieldText(kpi.get(), u"KPI_ID")),
                                         u"OWNER_TYPE=KDW_KPIS"}));
  LONG parent = 0;
  ASSERT_EQ(value->get_ParentId(&parent), S_OK);
  EXPECT_EQ(parent, kpiId);
  double target = 0;
  ASSERT_EQ(value->get_TargetValue(&target), S_OK);
  EXPECT_EQ(target, 80);

  // Changing a posted threshold value needs its action.
  Grant({u"ac_manage_kpi"});
  // The KPI action is still granted and only the threshold one is gone, so managing KPIs is not
  // enough. A refused change gives 1300 and a refused removal 1422.
  EXPECT_EQ(value->put_Tolerance(7), Product(1300));
  EXPECT_EQ(values->RemoveItem(Number(IdOf(value.get()))), Product(1422));
}

TEST_F(Kpis, ThresholdValuesThePostOfAKpiChangedAreReadFromItsAnswer) {
  Grant({u"ac_manage_kpi"});
  // The value starts with the target 50, so a stale read can be told from the 75 that the post
  // brings.
  store_.Insert(u"KDW_THRESHOLD_VALUES", 21,
                {{u"TV_OWNER_ID", u"0"}, {u"TV_OWNER_TYPE", u"KDW_KPIS"}, {u"TV_TARGET_VALUE", u"50"}});
  CComPtr<IKPI> kpi = Added<IKPI>(FactoryOf(milestone_.get(), &IMilestone::get_KPIFactory).get());
  ASSERT_TRUE(kpi);
  ASSERT_EQ(kpi->put_KPIDefinitionId(3), S_OK);
  // The server makes the KPI and moves its threshold value 21 along.
  gateway_.Handle(u"PostSimpleKeyEntity", [this](const gateway::GatewayRequest&) {
    // The store and the answer both say 75, so the number alone does not show where it was read
    // from. The check for sent requests at the end settles that.
    store_.Update(u"KDW_THRESHOLD_VALUES", 21, u"TV_TARGET_VALUE", u"75");
    CFrec fields;
    fields.Add(u"TV_TARGET_VALUE", CBstr(u"75"));
    CFrec changed;
    changed.AddLong(u"ID", 21);
    // The records are nested as text: the changed fields go into the FIELDS of the entity record,
    // which in turn goes into the answer. The outer ID of 30 becomes the id of the KPI, the inner
    // 21 names the threshold value.
    changed.Add(u"FIELDS", fields.WriteText());
    CFrec answer;
    answer.AddLong(u"ID", 30);
    answer.Add(u"RELATED_MODIFIED_ENTITIES", changed.WriteText());
    return gateway::Answer().Text(answer.WriteText().Str());
  });
  ASSERT_EQ(kpi->Post(), S_OK);
  EXPECT_EQ(IdOf(kpi.get()), 30);
  CComPtr<IBaseFactory> values = FactoryOf(kpi.get(), &IKPI::get_ThresholdValueFactory);
  CComPtr<IThresholdValue> moved = ItemOf<IThresholdValue>(values.get(), 21);
  ASSERT_TRUE(moved);
  // Requests made while fetching the item are dropped, so the last check covers only the reading
  // of the target.
  ForgetSent();
  double target = 0;
  ASSERT_EQ(moved->get_TargetValue(&target), S_OK);
  EXPECT_EQ(target, 75);
  // Read from what the post's answer left, not asked again.
  EXPECT_TRUE(Sent(u"GetSimpleKeyEntity").empty());
}

TEST_F(Kpis, CopiedThresholdValuesAreKeptAndRestoringTakesAnyAnswer) {
  Grant({u"ac_manage_milestone_si", u"ac_manage_release_si"});
  // The copy needs a chain of posted entities: a scope item of the release, its link to the
  // milestone, and the KPI switch under that link. The scope item is posted first because the link
  // takes its id.
  CComPtr<IScopeItem> scope = Added<IScopeItem>(FactoryOf(release_.get(), &IRelease2::get_ScopeItemFactory).get());
  ASSERT_TRUE(scope);
  ASSERT_EQ(scope->Post(), S_OK);
  CComPtr<IMilestoneScopeItem> link =
      Added<IMilestoneScopeItem>(FactoryOf(milestone_.get(), &IMilestone::get_MilestoneScopeItemFactory).get());
  ASSERT_TRUE(link);
  ASSERT_EQ(link->put_ScopeItemID(IdOf(scope.get())), S_OK);
  ASSERT_EQ(link->Post(), S_OK);
  CComPtr<IKPIMilestoneScopeItem> switched =
      Added<IKPIMilestoneScopeItem>(FactoryOf(link.get(), &IMilestoneScopeItem::get_KPIMilestoneScopeItemFactory).get());
  ASSERT_TRUE(switched);
  ASSERT_EQ(switched->put_IsActive(VARIANT_TRUE), S_OK);
  ASSERT_EQ(switched->Post(), S_OK);
  const LONG switchedId = IdOf(switched.get());
  VARIANT_BOOL active = VARIANT_FALSE;
  ASSERT_EQ(switched->get_IsActive(&active), S_OK);
  EXPECT_EQ(active, VARIANT_TRUE);
  CComPtr<IDispatch> none;
  EXPECT_EQ(switched->get_History(&none), E_NOTIMPL);

  // The copy's answer names three values with their fields, one without
  // and a record without an id.
  gateway_.Handle(u"CopyThresholdValuesFromKPI", [](const gateway::GatewayRequest&) {
    std::u16string answer;
    for (LONG id : {11, 12, 13}) {
      CFrec fields;
      // Each target is ten times its id, so 11 carries 110 and 13 carries 130, and fields kept
      // under the wrong id would show.
      fields.Add(u"TV_TARGET_VALUE", CBstr(id * 10));
      CFrec record;
      record.AddLong(u"ID", id);
      record.Add(u"FIELDS", fields.WriteText());
      answer += record.WriteText().Str();
    }
    // These two records stand side by side on purpose. A reader that carried an id over from one
    // record to the next would store 99 under 14.
    answer += u"{ID:14}{FIELDS:\"{TV_TARGET_VALUE:99}\"}";
    return gateway::Answer().Text(answer);
  });
  ForgetSent();
  ASSERT_EQ(switched->CopyThresholdValues(), S_OK);
  EXPECT_EQ(Sent(u"CopyThresholdValuesFromKPI"), (std::vector<Entries>{{{u"KMSI_ID", CBstr(switchedId).Str()}}}));
  RefPtr<CProjectData> project;
  ASSERT_EQ(FindProjectDataOfSession(connectionObject_->Link(), project), S_OK);
  for (LONG id : {11, 12, 13, 14}) {
    SCOPED_TRACE(id);
    // The cache is read directly, under a key made of domain, project, id and table, so the check
    // does not go through a threshold value object.
    const CBstr key = CExtensibleID(CBstr(gateway::SampleProject::kDomain), CBstr(gateway::SampleProject::kProject),
                                    id, CBstr(u"KDW_THRESHOLD_VALUES"))
                          .ToString();
    CBstr kept;
    const HRESULT found = project->GetDataCacheText(CBstr(u"KDW_THRESHOLD_VALUES"), key, kept);
    if (id == 14) {
      // A failed lookup and an empty text both count as nothing kept for 14.
      EXPECT_TRUE(FAILED(found) || kept.IsEmpty());
      continue;
    }
    ASSERT_EQ(found, S_OK);
    CFrec fields(kept);
    fields.ReadRecord();
    EXPECT_EQ(fields.GetLong(u"TV_TARGET_VALUE"), id * 10);
  }

  // The answer holds no field the client could use, and the call still succeeds, so only an error
  // answer makes it fail.
  gateway_.Handle(u"RestoreDefaultThresholdValues",
                  [](const gateway::GatewayRequest&) { return gateway::Answer().Text(u"{NOTHING:\"of use\"}"); });
  EXPECT_EQ(switched->RestoreDefaultThresholdValues(), S_OK);
  gateway_.Handle(u"RestoreDefaultThresholdValues", [](const gateway::GatewayRequest&) {
    // The code is built unsigned, as 0x80040514, then cast to int so that it becomes negative
    // before it is widened.
    return gateway::Answer::Error(static_cast<long long>(static_cast<int>(0x80040000u + 1300)), u"Not yours.");
  });
  EXPECT_EQ(switched->RestoreDefaultThresholdValues(), Product(1300));
}

TEST_F(Kpis, KpiDefinitionsShowTheirColumns) {
  CComPtr<IKPIDefinition> definition =
      ItemOf<IKPIDefinition>(ConnectionFactory(&IQvConnection13::get_KPIDefinitionFactory).get(), 3);
  ASSERT_TRUE(definition);
  BSTR text = nullptr;
  ASSERT_EQ(definition->get_Name(&text), S_OK);
  EXPECT_EQ(Taken(text), u"Defects closed");
  ASSERT_EQ(definition->get_MetricType(&text), S_OK);
  EXPECT_EQ(Taken(text), u"percent");
  VARIANT_BOOL up = VARIANT_FALSE;
  ASSERT_EQ(definition->get_DirectionIsUp(&up), S_OK);
  EXPECT_EQ(up, VARIANT_TRUE);
  double maximum = 0;
  ASSERT_EQ(definition->get_MaximumValue(&maximum), S_OK);
  EXPECT_EQ(maximum, 100);
}

TEST_F(Kpis, TaskFactoriesRefuseWhatOnlyTheServerDoes) {
  CComPtr<IBaseFactory> tasks = ConnectionFactory(&IQvConnection13::get_TaskFactory);
  ASSERT_TRUE(tasks);
  VARIANT none;
  VariantInit(&none);
  none.vt = VT_NULL;
  CComPtr<IDispatch> made;
  // The code is the one a missing permission gives when adding a KPI, so the description is what
  // tells the two refusals apart.
  EXPECT_EQ(tasks->AddItem(none, &made), Product(1421));
  EXPECT_EQ(TakeThreadErrorDescription(), u"Task entity cannot be added");
  EXPECT_FALSE(made);
  CComPtr<ITask> task = ItemOf<ITask>(tasks.get(), 4);
  ASSERT_TRUE(task);
  BSTR state = nullptr;
  ASSERT_EQ(task->get_State(&state), S_OK);
  EXPECT_EQ(Taken(state), u"RUNNING");
  CComPtr<IBaseFactory> log = FactoryOf(task.get(), &ITask::get_TaskLogFactory);
  ASSERT_TRUE(log);
  // Entry 1 exists in the log, so the refused removal below cannot be put down to a missing item.
  EXPECT_EQ(ListIds(log.get()), (std::vector<LONG>{1}));
  ForgetSent();
  EXPECT_EQ(log->AddItem(none, &made), Product(1421));
  EXPECT_EQ(TakeThreadErrorDescription(), u"Task Log entity cannot be added");
  EXPECT_EQ(log->RemoveItem(Number(1)), Product(1422));
  EXPECT_EQ(TakeThreadErrorDescription(), u"Task Log entity cannot  be deleted");
  // The refusal comes from the client itself, before any delete request is sent.
  EXPECT_TRUE(Sent(u"DeleteSimpleKeyEntity").empty());
}

}  // namespace
}  // namespace qv::testing
