// A test set at the loopback gateway through its automation object: its
// name, folder and baseline rules, the factories it hands out, the reset
// of its runs and the check of its test instances, its fetch, the faces
// and trace names of the object, and its graphs through the connection's
// graph builder.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "client/core/connection/services/connection_services_objects.h"
#include "client/core/errors/global_errors.h"
#include "client/core/factories/tree_manager_creators.h"
#include "client/entities/test_lab/test_sets/test_set.h"
#include "client/entities/releases/graphs/graph_builder.h"
#include "client/entities/test_lab/test_sets/test_set_entity.h"
#include "client/idl/graphs.h"
#include "platform/com/dispatch_driver.h"
#include "platform/text/utf.h"
#include "tests/client/entities/test_lab/test_sets/test_sets_fixture.h"
#include "tests/client/support/scripted_object.h"
#include "tests/client/support/traced_methods.h"

namespace qv::testing {
namespace {

using qv::core::ProductHResult;

// Follows a single test set from its COM object down to the request sent and the row stored.
// Item() fetches it by id, and EntityOf() reaches the entity behind the object for state that no
// interface shows, such as the folder waiting for the next post. Rules on names and folders are
// tried both through the named property and through the column with Put(), since either way must
// keep them. Changes stay with the client until Post(), after which the stored row is compared.
// Rights are steered by customization_, where a test names the question that shall fail and its
// error. Graphs need a builder, which GraphBuilderInstalled provides for the length of a block.
class TestSetObject : public TestSetsAtTheGateway {
 protected:
  CComPtr<ITestSet4> Item(LONG id) {
    CComPtr<ITestSetFactory2> factory = TestSets();
    if (!factory) return {};
    CComPtr<IDispatch> item;
    EXPECT_EQ(factory->get_Item(Key(id), &item), S_OK);
    return As<ITestSet4>(item.get());
  }
  // Gives null when the object is not a CTestSet. The entity comes back as a bare pointer, so the
  // caller has to hold testSet for as long as it uses it.
  static CTestSetEntity* EntityOf(ITestSet4* testSet) {
    auto* wrapper = dynamic_cast<CTestSet*>(testSet);
    return wrapper ? wrapper->InnerEntity() : nullptr;
  }
  // Frees the column's name after the call but leaves value to the caller, who clears it if it
  // owns anything.
  static HRESULT Put(IBaseField* field, const char16_t* column, VARIANT value) {
    BSTR name = SysAllocString(column);
    const HRESULT hr = field->put_Field(name, value);
    SysFreeString(name);
    return hr;
  }
  // The member that is filled has to match the type, because the receiver reads iVal for a VT_I2
  // and lVal for a VT_I4.
  static VARIANT Long(LONG number, VARTYPE type = VT_I4) {
    VARIANT value;
    VariantInit(&value);
    value.vt = type;
    if (type == VT_I2) {
      value.iVal = static_cast<SHORT>(number);
    } else {
      value.lVal = number;
    }
    return value;
  }
};

TEST_F(TestSetObject, NamesAreTrimmedAndNeverTheDefaultsNorTheDefaultRenamed) {
  struct Case {
    const char* what;
    LONG id;
    const char16_t* column;  // null: put_Name
    const char16_t* name;
    HRESULT expected;
    std::u16string stored;  // or the error's description
  };
  // Columns are matched in any case, and names are compared after trimming and in any case: "
  // Default " put into cy_cycle is refused just as "DEFAULT" is through put_Name. Test set 0 is
  // the default and refuses even a free name.
  const Case cases[] = {
      {"renaming the default", 0, nullptr, u"Other", ProductHResult(5100), u"Failed to rename 'default' test set"},
      {"renaming the default by its column", 0, u"CY_CYCLE", u"Other", ProductHResult(5100),
       u"Failed to rename 'default' test set"},
      {"the default's name", 10, nullptr, u"DEFAULT", ProductHResult(5100),
       u"There is always one 'Default' test set in the project"},
      {"the default's name padded, by the column in lower case", 10, u"cy_cycle", u" Default ", ProductHResult(5100),
       u"There is always one 'Default' test set in the project"},
      {"a padded name", 10, nullptr, u"  Regression 2  ", S_OK, u"Regression 2"},
      {"a padded name by the column", 11, u"CY_CYCLE", u" Nightly 2", S_OK, u"Nightly 2"},
  };
  for (const Case& c : cases) {
    CComPtr<ITestSet4> testSet = Item(c.id);
    ASSERT_TRUE(testSet) << c.what;
    // Drops any description left from before, so the text compared below can only stem from this
    // case.
    TakeThreadErrorDescription();
    HRESULT hr = S_OK;
    if (c.column) {
      VARIANT name = TextArg(c.name);
      hr = Put(testSet.get(), c.column, name);
      VariantClear(&name);
    } else {
      BSTR name = SysAllocString(c.name);
      hr = testSet->put_Name(name);
      SysFreeString(name);
    }
    EXPECT_EQ(hr, c.expected) << c.what;
    if (FAILED(c.expected)) {
      EXPECT_EQ(TakeThreadErrorDescription(), c.stored) << c.what;
      continue;
    }
    BSTR read = nullptr;
    // The name reads back trimmed before anything is posted, so trimming happens when it is put
    // and not on the way to the server.
    ASSERT_EQ(testSet->get_Name(&read), S_OK) << c.what;
    EXPECT_EQ(CBstr(read).Str(), c.stored) << c.what;
    SysFreeString(read);
    ASSERT_EQ(testSet->Post(), S_OK) << c.what;
    EXPECT_EQ(requests_->Stored(u"CYCLE", c.id, u"CY_CYCLE"), c.stored) << c.what;
  }
}

TEST_F(TestSetObject, AFolderIsGivenByItsIdNeverTheRoot) {
  struct Case {
    const char* what;
    const char16_t* column;  // null: put_TestSetFolder
    VARIANT folder;
    HRESULT expected;
    LONG folderId;  // FolderId afterwards
    std::u16string description;
  };
  // Test set 10 lies in folder 12, which is why 12 is expected after each refusal. A folder is
  // taken as a number of either size; the text "7" is refused although it spells a valid id.
  const Case cases[] = {
      {"a number", nullptr, Long(7), S_OK, 7, u""},
      {"a short number by the column in lower case", u"cy_folder_id", Long(17, VT_I2), S_OK, 17, u""},
      {"the root", nullptr, Long(0), ProductHResult(5100), 12,
       u"Cannot add\\move test set directly to the root folder."},
      {"the root by the column", u"CY_FOLDER_ID", Long(0), ProductHResult(5100), 12,
       u"Cannot add\\move test set directly to the root folder."},
      {"a text", nullptr, TextArg(u"7"), ProductHResult(5100), 12, u"Invalid parameter."},
  };
  for (const Case& c : cases) {
    CComPtr<ITestSet4> testSet = Item(10);
    ASSERT_TRUE(testSet) << c.what;
    // An accepted case leaves its change unposted. Undo() puts the test set back to the stored
    // folder, so that a refused case finds 12 and not the 17 accepted before it.
    testSet->Undo();
    TakeThreadErrorDescription();
    VARIANT folder = c.folder;
    const HRESULT hr = c.column ? Put(testSet.get(), c.column, folder) : testSet->put_TestSetFolder(folder);
    VariantClear(&folder);
    EXPECT_EQ(hr, c.expected) << c.what;
    if (FAILED(c.expected)) {
      EXPECT_EQ(TakeThreadErrorDescription(), c.description) << c.what;
    }
    LONG id = 0;
    ASSERT_EQ(testSet->get_FolderId(&id), S_OK) << c.what;
    EXPECT_EQ(id, c.folderId) << c.what;
  }
  CComPtr<ITestSet4> testSet = Item(10);
  // The cases above only changed the object; this move is the one that is posted and must reach
  // the stored row.
  ASSERT_EQ(testSet->put_TestSetFolder(Long(17)), S_OK);
  ASSERT_EQ(testSet->Post(), S_OK);
  EXPECT_EQ(requests_->Stored(u"CYCLE", 10, u"CY_FOLDER_ID"), u"17");
}

TEST_F(TestSetObject, ARefusedMoveLeavesThePendingFolderAsItWas) {
  CComPtr<ITestSet4> testSet = Item(10);
  ASSERT_TRUE(testSet);
  CTestSetEntity* entity = EntityOf(testSet.get());
  ASSERT_TRUE(entity);
  // The value itself does not matter, only that it is the same after the refusal.
  const LONG before = entity->PendingFolderId();
  // Makes the question whether the field may be modified fail with the error on the next line, so
  // the folder is valid and the move is refused for lack of rights alone.
  customization_->failing = "CheckCanModifyField";
  customization_->failOn = ProductHResult(1300);
  EXPECT_EQ(testSet->put_TestSetFolder(Long(7)), ProductHResult(1300));
  // The pending folder is what a post names. If the refused 7 stayed there, the next post would
  // carry out the move after all.
  EXPECT_EQ(entity->PendingFolderId(), before);
  LONG id = 0;
  ASSERT_EQ(testSet->get_FolderId(&id), S_OK);
  EXPECT_EQ(id, 12);
}

// A check of a move answers as the move would, and moves nothing: the
// folder a later post names stays, and AutoPost posts nothing.
TEST_F(TestSetObject, CheckingAFolderMoveLeavesThePendingFolderAndPostsNothing) {
  struct Case {
    const char* what;
    VARIANT folder;
    HRESULT expected;
  };
  const Case cases[] = {
      {"a folder", Long(7), S_OK},
      {"the root", Long(0), ProductHResult(5100)},
  };
  for (const Case& c : cases) {
    CComPtr<ITestSet4> testSet = Item(10);
    ASSERT_TRUE(testSet) << c.what;
    CTestSetEntity* entity = EntityOf(testSet.get());
    ASSERT_TRUE(entity) << c.what;
    // With AutoPost on, a real put would be posted at once. The empty log at the end therefore
    // shows that the check did not put the field.
    ASSERT_EQ(testSet->put_AutoPost(VARIANT_TRUE), S_OK) << c.what;
    const LONG before = entity->PendingFolderId();
    // Starts at -1, which is neither answer, so both the 1 for an allowed move and the 0 for a
    // refused one must have been written by the call.
    LONG ok = -1;
    EXPECT_EQ(entity->_VerifyPutFieldWithErrorOnFail(CBstr(u"CY_FOLDER_ID"), c.folder, nullptr, &ok), c.expected)
        << c.what;
    EXPECT_EQ(ok, c.expected == S_OK ? 1 : 0) << c.what;
    EXPECT_EQ(entity->PendingFolderId(), before) << c.what;
    LONG id = 0;
    ASSERT_EQ(testSet->get_FolderId(&id), S_OK) << c.what;
    EXPECT_EQ(id, 12) << c.what;
    // Switched off again so that the setting does not outlast its case.
    ASSERT_EQ(testSet->put_AutoPost(VARIANT_FALSE), S_OK) << c.what;
  }
  EXPECT_TRUE(Sent(u"PostTestSet").empty());
  EXPECT_EQ(requests_->Stored(u"CYCLE", 10, u"CY_FOLDER_ID"), u"12");
}

TEST_F(TestSetObject, TheFolderColumnReadsAsTheTreesNodeAndFolderIdAsTheNumber) {
  // The creator and the objects it makes refer to this vector, so the registration is taken back
  // further down, while the vector still exists.
  std::vector<LONG> asked;
  RegisterTreeManagerCreator(u"CTestSetTreeManager", [&asked](IDispatch*, const CRemApiLinkXPtr&, IDispatch** made) {
    auto* manager = new ScriptedObject();
    manager->members[u"NodeById"] = [&asked](const std::vector<VARIANT>& args, VARIANT* result) {
      asked.push_back(args.at(0).lVal);
      auto* node = new ScriptedObject();
      // Takes the reference that goes to the caller inside the result; the caller's VariantClear
      // releases it.
      node->AddRef();
      result->vt = VT_DISPATCH;
      result->pdispVal = node;
      return S_OK;
    };
    // The manager likewise leaves with one reference, which belongs to whoever asked the creator
    // for it.
    manager->AddRef();
    *made = manager;
    return S_OK;
  });
  CComPtr<ITestSet4> testSet = Item(5);
  ASSERT_TRUE(testSet);
  VARIANT node;
  VariantInit(&node);
  EXPECT_EQ(testSet->get_TestSetFolder(&node), S_OK);
  EXPECT_EQ(node.vt, VT_DISPATCH);
  VariantClear(&node);
  BSTR column = SysAllocString(u"CY_FOLDER_ID");
  EXPECT_EQ(testSet->get_Field(column, &node), S_OK);
  SysFreeString(column);
  EXPECT_EQ(node.vt, VT_DISPATCH);
  VariantClear(&node);
  // Both ways of reading the folder object go to the tree, each with the number 12, so the node is
  // asked for again and not kept from the first read.
  EXPECT_EQ(asked, (std::vector<LONG>{12, 12}));
  LONG id = 0;
  EXPECT_EQ(testSet->get_FolderId(&id), S_OK);
  EXPECT_EQ(id, 12);
  // A null creator takes the registration back, which the next call confirms by failing as if the
  // class were unknown.
  RegisterTreeManagerCreator(u"CTestSetTreeManager", nullptr);
  // Without a tree the folder object cannot be had.
  EXPECT_EQ(testSet->get_TestSetFolder(&node), REGDB_E_CLASSNOTREG);
  // The variant was cleared before the call, so VT_EMPTY means that the failure put nothing into
  // it.
  EXPECT_EQ(node.vt, VT_EMPTY);
}

TEST_F(TestSetObject, APinnedBaselineIsAnIdOrMinusOne) {
  CComPtr<ITestSet4> other = Item(11);
  ASSERT_TRUE(other);
  auto* plain = new ScriptedObject();
  plain->AddRef();
  CComPtr<IDispatch> noEntity;
  // Attach takes over the reference from the AddRef above without adding another, so the pointer's
  // destructor releases the object.
  noEntity.Attach(plain);
  CComObject<CTestSet>* unattached = nullptr;
  // This object is created on its own and never given an entity, which is what makes its ID
  // unreadable in the last case.
  ASSERT_EQ(CComObject<CTestSet>::CreateInstance(&unattached, 11L), S_OK);
  // The cast goes by way of XMultiDualImpl to say which IDispatch of the object is meant. The
  // pointer's reference keeps the object alive for the whole test.
  CComPtr<IDispatch> unreadable(static_cast<IDispatch*>(static_cast<XMultiDualImpl*>(unattached)));
  // Wraps an object in a variant with a reference of its own, because VariantClear in the loop
  // releases one for each case.
  auto object = [](IDispatch* dispatch) {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_DISPATCH;
    value.pdispVal = dispatch;
    dispatch->AddRef();
    return value;
  };
  VARIANT empty, null;
  VariantInit(&empty);
  VariantInit(&null);
  null.vt = VT_NULL;
  struct Case {
    const char* what;
    VARIANT value;
    HRESULT expected;
    std::u16string stored;  // or the error's description
  };
  // -1 stands for no baseline and results from an empty text, Empty, Null and an object that is no
  // entity. An entity is reduced to its ID, so test set 11, used here in place of a baseline,
  // gives "11". If that ID cannot be read, the put fails instead of falling back to -1.
  const Case cases[] = {
      {"an empty text", TextArg(u""), S_OK, u"-1"},
      {"Empty", empty, S_OK, u"-1"},
      {"Null", null, S_OK, u"-1"},
      {"an id", Long(7), S_OK, u"7"},
      {"a baseline object", object(other.get()), S_OK, u"11"},
      {"an object that is no entity", object(noEntity.get()), S_OK, u"-1"},
      {"an entity whose ID cannot be read", object(unreadable.get()), ProductHResult(6000),
       u"The baseline's ID cannot be read."},
  };
  for (const Case& c : cases) {
    CComPtr<ITestSet4> testSet = Item(10);
    ASSERT_TRUE(testSet) << c.what;
    TakeThreadErrorDescription();
    VARIANT value = c.value;
    EXPECT_EQ(Put(testSet.get(), u"CY_PINNED_BASELINE", value), c.expected) << c.what;
    VariantClear(&value);
    if (FAILED(c.expected)) {
      EXPECT_EQ(TakeThreadErrorDescription(), c.stored) << c.what;
      continue;
    }
    // Read from the object without a post, so this is the value as the put converted it.
    EXPECT_EQ(FieldText(testSet.get(), u"CY_PINNED_BASELINE"), c.stored) << c.what;
  }
}

TEST_F(TestSetObject, PurgeAndResetSendTheRunChoiceForEveryInstance) {
  CComPtr<ITestSet4> testSet = Item(5);
  ASSERT_TRUE(testSet);
  // With VARIANT_FALSE the runs are kept: run 41 still belongs to test set 5 afterwards. The purge
  // that follows removes it.
  EXPECT_EQ(testSet->ResetTestSet(VARIANT_FALSE), S_OK);
  EXPECT_EQ(requests_->Stored(u"RUN", 41, u"RN_CYCLE_ID"), u"5");
  EXPECT_EQ(testSet->PurgeExecutions(), S_OK);
  const std::vector<std::u16string> sent = Sent(u"PurgeExecutions");
  ASSERT_EQ(sent.size(), 2u);
  // In the order of the two calls above: the reset sends "N", the purge "Y".
  const char16_t* runInfo[] = {u"N", u"Y"};
  for (std::size_t i = 0; i < sent.size(); ++i) {
    const CFrec request = Record(sent[i]);
    EXPECT_EQ(request.Get(u"TESTSET").Str(), u"5");
    // An empty IDS stands for every instance of the test set. It has to be present, and as Get()
    // alone would not tell an empty field from a missing one, both are checked.
    EXPECT_TRUE(request.Exists(u"IDS"));
    EXPECT_EQ(request.Get(u"IDS").Str(), u"");
    EXPECT_EQ(request.Get(u"RUN_INFO").Str(), runInfo[i]);
  }
  EXPECT_EQ(requests_->Stored(u"RUN", 41, u"RN_CYCLE_ID"), u"(no row)");
  // The instance itself outlives the purge of its runs and goes back to "No Run".
  EXPECT_EQ(requests_->Stored(u"TESTCYCL", 31, u"TC_STATUS"), u"No Run");
}

TEST_F(TestSetObject, APurgeWithoutTheRightsIsRefusedUnsent) {
  // Runs and steps may not be removed, or no group of the user may change
  // the instances' status (the grant on the table alone is not enough).
  struct Case {
    const char* what;
    const char* failing;
    bool statusGranted;
  };
  // Each case lacks one thing only: the right to remove, a group that may change the status, or an
  // answer to the question about the status field. In the second case no question fails, and the
  // empty set of groups alone causes the refusal.
  const Case cases[] = {
      {"runs and steps", "CheckCanRemoveItem", true},
      {"the status field", "", false},
      {"the status field's question fails", "CanModifyField", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    customization_->failing = c.failing;
    customization_->failOn = ProductHResult(1300);
    customization_->fields[{u"TESTCYCL", u"TC_STATUS"}].grant =
        c.statusGranted ? std::set<LONG>{kStatusGroup} : std::set<LONG>{};
    CComPtr<ITestSet4> testSet = Item(5);
    ASSERT_TRUE(testSet);
    // Both calls must be refused, even the reset that would keep the runs.
    for (const bool purge : {true, false}) {
      TakeThreadErrorDescription();
      EXPECT_EQ(purge ? testSet->PurgeExecutions() : testSet->ResetTestSet(VARIANT_FALSE), ProductHResult(1422));
      EXPECT_EQ(TakeThreadErrorDescription(), u"You do not have the required permissions to execute this action.");
    }
    EXPECT_TRUE(Sent(u"PurgeExecutions").empty());
  }
  // Six refused calls, two in each of three cases, have left the run in its test set.
  EXPECT_EQ(requests_->Stored(u"RUN", 41, u"RN_CYCLE_ID"), u"5");
  // A refused grant on the table is not asked: the field's answer is what
  // counts.
  customization_->failing = "CheckCanModifyItem";
  customization_->fields[{u"TESTCYCL", u"TC_STATUS"}].grant = {kStatusGroup};
  CComPtr<ITestSet4> testSet = Item(5);
  ASSERT_TRUE(testSet);
  // The question about the table is set to fail, yet the reset succeeds, because the user's group
  // is granted the status field.
  EXPECT_EQ(testSet->ResetTestSet(VARIANT_FALSE), S_OK);
  EXPECT_EQ(Sent(u"PurgeExecutions").size(), 1u);
}

TEST_F(TestSetObject, CheckTestInstancesPassesTheIdsAndTheAnswerOn) {
  CComPtr<ITestSet4> testSet = Item(5);
  ASSERT_TRUE(testSet);
  BSTR ids = SysAllocString(u"3,4");
  BSTR answer = nullptr;
  EXPECT_EQ(testSet->CheckTestInstances(ids, &answer), S_OK);
  SysFreeString(ids);
  // The expected answer is built as a record and written out by the same class, so the comparison
  // does not depend on a hand-written copy of the text format.
  CFrec expected;
  expected.Add(u"TESTSET", u"5");
  expected.Add(u"MISSING", u"3,4");
  EXPECT_EQ(CBstr(answer).Str(), expected.WriteText().Str());
  SysFreeString(answer);
  const std::vector<std::u16string> sent = Sent(u"CheckTestInstances");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(Record(sent[0]).Get(u"TESTSET").Str(), u"5");
  EXPECT_EQ(Record(sent[0]).Get(u"IDS").Str(), u"3,4");
}

TEST_F(TestSetObject, ItsFetchAsksForTheLinkageFlag) {
  CComPtr<ITestSet4> testSet = Item(11);
  ASSERT_TRUE(testSet);
  // Counted after Item(), so the one further request comes from reading the name: the object
  // fetches its values when a field is first read and not when it is handed out.
  const std::size_t before = Sent(u"GetTestSetValue").size();
  EXPECT_EQ(FieldText(testSet.get(), u"CY_CYCLE"), u"Nightly");
  const std::vector<std::u16string> sent = Sent(u"GetTestSetValue");
  ASSERT_EQ(sent.size(), before + 1);
  const CFrec request = Record(sent.back());
  EXPECT_TRUE(request.Exists(u"NEW"));
  EXPECT_TRUE(request.Exists(u"HAS_LINKAGE"));
  EXPECT_EQ(request.Get(u"IDS").Str(), u"11");
}

TEST_F(TestSetObject, HandsOutFactoriesBoundToItself) {
  CComPtr<ITestSet4> testSet = Item(5);
  ASSERT_TRUE(testSet);
  // The key text of the entity is the reference value: a factory bound to this test set must
  // report the same text as its owner's key.
  CBstr key = EntityOf(testSet.get())->GetKeyText();

  CComPtr<IDispatch> instances;
  ASSERT_EQ(testSet->get_TSTestFactory(&instances), S_OK);
  CComPtr<IFactoryTemplate> instancesObject = As<IFactoryTemplate>(instances.get());
  ASSERT_TRUE(instancesObject);
  EXPECT_EQ(instancesObject->Core().TableName().Str(), u"TESTCYCL");
  // 11 is the type code under which a test set appears as owner; the link factory below answers
  // with it too.
  EXPECT_EQ(instancesObject->Core().GetOwnerTypeCode(), 11);
  CBstr owner;
  instancesObject->Core().GetOwnerKeyText(owner);
  EXPECT_EQ(owner.Str(), key.Str());
  // A new one on every request.
  CComPtr<IDispatch> again;
  ASSERT_EQ(testSet->get_TSTestFactory(&again), S_OK);
  // Both objects are still held here, so different addresses do mean two objects; the second
  // cannot have reused the memory of a released first.
  EXPECT_NE(again.get(), instances.get());

  CComPtr<IDispatch> conditions;
  ASSERT_EQ(testSet->get_ConditionFactory(&conditions), S_OK);
  auto* conditionFactory =
      dynamic_cast<CConditionFactory*>(&As<IFactoryTemplate>(conditions.get())->Core());
  ASSERT_TRUE(conditionFactory);
  EXPECT_EQ(conditionFactory->TestSetId(), 5);
  // Conditions 0 and 4 of test set 5 were loaded with the factory, hence 5 as the next number.
  EXPECT_EQ(conditionFactory->NextConditionNumber(), 5);

  CComPtr<IDispatch> links;
  ASSERT_EQ(As<ILinkable>(testSet.get())->get_BugLinkFactory(&links), S_OK);
  CComPtr<IFactoryTemplate> linksObject = As<IFactoryTemplate>(links.get());
  ASSERT_TRUE(linksObject);
  EXPECT_EQ(linksObject->Core().TableName().Str(), u"LINK");
  EXPECT_EQ(linksObject->Core().GetOwnerTypeCode(), 11);
}

TEST_F(TestSetObject, AnEmptyDescriptionGivesAnEmptyConditionFactoryWithoutReadingTheTestSetAgain) {
  CComPtr<ITestSet4> testSet = Item(10);
  ASSERT_TRUE(testSet);
  // Reading the field first brings the test set's values to the client, so the count taken next
  // already includes that fetch.
  EXPECT_EQ(FieldText(testSet.get(), u"CY_DESCRIPTION"), u"");
  const std::size_t before = Sent(u"GetTestSetValue").size();
  CComPtr<IDispatch> conditions;
  ASSERT_EQ(testSet->get_ConditionFactory(&conditions), S_OK);
  auto* factory = dynamic_cast<CConditionFactory*>(&As<IFactoryTemplate>(conditions.get())->Core());
  ASSERT_TRUE(factory);
  EXPECT_EQ(factory->NextConditionNumber(), 0);
  // An empty description is a known value and not one still to be fetched. Treating it as missing
  // would send another request here.
  EXPECT_EQ(Sent(u"GetTestSetValue").size(), before);
}

TEST_F(TestSetObject, ItsFacesAndTheNamesItsMembersTrace) {
  CComPtr<ITestSet4> testSet = Item(10);
  ASSERT_TRUE(testSet);
  for (const IID& face : {ITestSet::kIid, ITestSet2::kIid, ITestSet3::kIid, ITestSet4::kIid, ILinkable::kIid,
                          IAuditable::kIid, ISubtypedEntity::kIid, IMailableEntity::kIid, IBaseFieldEx::kIid,
                          IBaseField4::kIid, IID__IBaseField}) {
    CComPtr<IUnknown> answered;
    EXPECT_EQ(testSet->QueryInterface(face, reinterpret_cast<void**>(&answered)), S_OK);
  }
  CComPtr<ISupportErrorInfo> errors = As<ISupportErrorInfo>(testSet.get());
  ASSERT_TRUE(errors);
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(ITestSet3::kIid), S_OK);
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(ISubtypedEntity::kIid), S_OK);
  // The object does answer this interface, as the loop above shows, but it does not claim error
  // information for it.
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IBaseField4::kIid), S_FALSE);
  // Late binding reaches the subtype face after the template's faces.
  CComPtr<IDispatch> late;
  ASSERT_EQ(testSet->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&late)), S_OK);
  DISPID subtype = 0;
  ASSERT_EQ(qv::com::GetDispId(late.get(), u"EntitySubtype", &subtype), S_OK);
  // The upper half of the DISPID tells which of the object's faces answers the name, here the one
  // with index 6. The cast to ULONG keeps the shift free of the sign bit.
  EXPECT_EQ(static_cast<ULONG>(subtype) >> 16, 6u);

  CComPtr<_IBaseField> internal = As<_IBaseField>(testSet.get());
  ASSERT_TRUE(internal);
  // Both start as failures, so a put that never ran inside the traced block cannot pass as S_OK.
  HRESULT clientPut = E_FAIL, scriptPut = E_FAIL;
  const std::vector<std::u16string> traced = TracedMethods([&] {
    VARIANT status = TextArg(u"Open");
    BSTR column = SysAllocString(u"CY_STATUS");
    clientPut = testSet->put_Field(column, status);
    // A workflow script's put: outside workflow mode an untrusted one is
    // refused, which the client's put never is.
    scriptPut = internal->_put_Field(column, status, VARIANT_FALSE);
    SysFreeString(column);
    VariantClear(&status);
  });
  EXPECT_EQ(clientPut, S_OK);
  EXPECT_EQ(scriptPut, ProductHResult(1300));
  // The two puts take different entry points but leave the same trace name, and the refused one is
  // traced as well. The name with the underscore never appears.
  EXPECT_EQ(std::count(traced.begin(), traced.end(), u"put_Field"), 2);
  EXPECT_EQ(std::count(traced.begin(), traced.end(), u"_put_Field"), 0);

  CComPtr<IDispatch> settings;
  const std::vector<std::u16string> settingsTraced = TracedMethods([&] {
    testSet->get_ExecutionSettings(&settings);
    testSet->get_TestDefaultExecutionSettings(&settings);
  });
  // Both getters trace under this one name, so the trace does not tell the default settings from
  // the others.
  EXPECT_EQ(std::count(settingsTraced.begin(), settingsTraced.end(), u"get_ExecutionSettings"), 2);

  const std::vector<std::u16string> purgeTraced = TracedMethods([&] {
    testSet->PurgeExecutions();
    // A reset with VARIANT_TRUE comes to the same as a purge: it is traced under that name and
    // sends "Y" for RUN_INFO.
    testSet->ResetTestSet(VARIANT_TRUE);
  });
  EXPECT_EQ(std::count(purgeTraced.begin(), purgeTraced.end(), u"PurgeExecutions"), 2);
  const std::vector<std::u16string> sent = Sent(u"PurgeExecutions");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(Record(sent[0]).Get(u"RUN_INFO").Str(), u"Y");
  EXPECT_EQ(Record(sent[1]).Get(u"RUN_INFO").Str(), u"Y");

  IDispatch* graph = reinterpret_cast<IDispatch*>(testSet.get());  // what the slot held before
  VARIANT none;
  VariantInit(&none);
  EXPECT_EQ(testSet->BuildPerfGraph(nullptr, nullptr, 0, none, none, VARIANT_FALSE, VARIANT_FALSE, &graph), S_OK);
  EXPECT_EQ(graph, nullptr);
}

// The connection's graph builder for as long as it lives, answered by the
// gateway (summaries counted from its TESTCYCL table, dated graphs from its
// fixture).
class GraphBuilderInstalled {
 public:
  // The builder makes the client's graph calls work, and the gateway has to serve the requests it
  // sends; a graph needs both.
  explicit GraphBuilderInstalled(gateway::EntityRequests& requests, gateway::Gateway& gateway) {
    InstallGraphBuilder();
    requests.ServeGraphs(gateway);
  }
  // Runs on every way out of the block, including a failed assertion, so the builder does not stay
  // behind for other tests.
  ~GraphBuilderInstalled() { RemoveGraphBuilder(); }
  // Not copyable, since the destructor of a copy would remove the builder while the first object
  // still needs it.
  GraphBuilderInstalled(const GraphBuilderInstalled&) = delete;
  GraphBuilderInstalled& operator=(const GraphBuilderInstalled&) = delete;
};

TEST_F(TestSetObject, GraphsAreBuiltByTheGraphBuilderWithTheTestSetsProperties) {
  CComPtr<ITestSet4> testSet = Item(5);
  CComPtr<ITestSetFactory2> factory = TestSets();
  ASSERT_TRUE(testSet && factory);
  CComPtr<IDispatch> filterObject;
  ASSERT_EQ(factory->get_Filter(&filterObject), S_OK);
  CComPtr<IQvFilter2> filterFace = As<IQvFilter2>(filterObject.get());
  ASSERT_TRUE(filterFace);
  BSTR filterText = nullptr;
  ASSERT_EQ(filterFace->get__Text(&filterText), S_OK);
  // A null BSTR is a valid empty text, but a std::u16string must not be built from a null pointer.
  const std::u16string expectedFilter = filterText ? filterText : u"";
  SysFreeString(filterText);
  VARIANT filter;
  VariantInit(&filter);
  filter.vt = VT_DISPATCH;
  // The pointer is borrowed from filterObject, so this variant is used by all the calls and never
  // cleared.
  filter.pdispVal = filterObject.get();
  VARIANT date;
  VariantInit(&date);
  date.vt = VT_DATE;
  // A VT_DATE counts days from 30 December 1899, and a whole number is midnight. The definition is
  // expected to show this day as 2026-1-1, without leading zeros.
  date.date = 46023.0;  // 2026-01-01
  VARIANT none;
  VariantInit(&none);
  BSTR status = SysAllocString(u"TC_STATUS");
  BSTR tester = SysAllocString(u"TC_TESTER_NAME");
  // Names no field to sum over, which the definition shows as an empty SumOfField.
  BSTR count = SysAllocString(u"");
  VARIANT projects = TextArg(u"P1,P2");
  // The graph definition sent last, as name=value in order (the start date as its
  // day, the filter checked once below).
  const auto specSent = [&] {
    CFrec spec{Record(Sent(u"BuildGraph").back()).Get(u"Spec")};
    // Moves to the first record; the count, names and values below are those of the record just
    // read.
    spec.ReadRecord();
    std::vector<std::u16string> items;
    for (int i = 0; i < spec.GetCount(); ++i) {
      const std::u16string name = spec.GetNameAt(i).Str();
      std::u16string value = spec.GetValueAt(i).Str();
      // The start date is a record within the record. Its year, month and day are joined into one
      // text so that it fits the name=value form.
      if (name == u"GraphFirstDate") {
        const CFrec day = Record(value);
        value = day.Get(u"Year").Str() + u"-" + day.Get(u"Month").Str() + u"-" + day.Get(u"Day").Str();
      }
      // Compared here once and then replaced by a short mark, so the expected lists need not
      // repeat the filter's text.
      if (name == u"FILTER") {
        EXPECT_EQ(value, expectedFilter);
        value = u"(filter)";
      }
      items.push_back(name + u"=" + value);
    }
    return items;
  };

  struct Case {
    const char* what;
    std::function<HRESULT(IDispatch**)> build;
    std::vector<std::u16string> spec;
  };
  // In a summary the first column, TC_STATUS, becomes the x axis and the second, TC_TESTER_NAME,
  // the grouping.
  const std::vector<std::u16string> summary = {u"ChartGroup=0",  u"TableName=TESTCYCL", u"FILTER=(filter)",
                                               u"CurTestSet=5",  u"GroupByField=TC_TESTER_NAME",
                                               u"SumOfField=",   u"XAxisField=TC_STATUS"};
  // A dated graph has no x axis field. It groups by the status and starts at GraphFirstDate;
  // progress and trend differ only in the chart group, "2" and "3".
  const auto dated = [](const char16_t* chartGroup) {
    return std::vector<std::u16string>{std::u16string(u"ChartGroup=") + chartGroup,
                                       u"TableName=TESTCYCL",
                                       u"FILTER=(filter)",
                                       u"CurTestSet=5",
                                       u"GraphFirstDate=2026-1-1",
                                       u"GroupByField=TC_STATUS",
                                       u"SumOfField="};
  };
  std::vector<std::u16string> acrossProjects = summary;
  // Place 5 lies between GroupByField and SumOfField. The order matters because the lists are
  // compared item by item.
  acrossProjects.insert(acrossProjects.begin() + 5, u"SelectedProjects=P1,P2");
  std::vector<std::u16string> ofItsProject = dated(u"2");
  // GraphFirstDate makes the dated list longer before this point, so the same gap is at place 6.
  // The field is sent even though no projects are given, and is then empty.
  ofItsProject.insert(ofItsProject.begin() + 6, u"SelectedProjects=");
  const Case cases[] = {
      {"summary", [&](IDispatch** g) { return testSet->BuildSummaryGraph(status, tester, count, 0, filter, VARIANT_FALSE, VARIANT_FALSE, g); },
       summary},
      // What the definition takes does not depend on MaxCols or ForceRefresh.
      {"summary of other columns", [&](IDispatch** g) { return testSet->BuildSummaryGraph(status, tester, count, 5, filter, VARIANT_TRUE, VARIANT_FALSE, g); },
       summary},
      {"progress", [&](IDispatch** g) { return testSet->BuildProgressGraph(status, count, 1, 2, 3, filter, date, VARIANT_FALSE, VARIANT_FALSE, g); },
       dated(u"2")},
      {"progress ex", [&](IDispatch** g) { return testSet->BuildProgressGraphEx(status, count, 0, 4, 5, 6, filter, date, VARIANT_TRUE, VARIANT_FALSE, g); },
       dated(u"2")},
      {"trend",
       [&](IDispatch** g) { return testSet->BuildTrendGraph(status, count, 0, filter, date, VARIANT_FALSE, VARIANT_FALSE, g); },
       dated(u"3")},
      {"the factory's summary across projects",
       [&](IDispatch** g) { return factory->BuildMultiProjectSummaryGraph(5, status, tester, count, 0, filter, VARIANT_FALSE, VARIANT_FALSE, projects, g); },
       acrossProjects},
      {"the factory's progress of its project",
       [&](IDispatch** g) { return factory->BuildProgressGraph(5, status, count, 0, 0, 0, filter, date, VARIANT_FALSE, VARIANT_FALSE, g); },
       ofItsProject},
  };
  {
    // The inner block limits the builder's life: the cases run with it, and the last call after
    // the block runs without it.
    GraphBuilderInstalled builder(*requests_, gateway_);
    for (const Case& c : cases) {
      CComPtr<IDispatch> graph;
      EXPECT_EQ(c.build(&graph), S_OK) << c.what << " " << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
      CComPtr<IGraph> read = As<IGraph>(graph.get());
      ASSERT_TRUE(read) << c.what;
      EXPECT_EQ(specSent(), c.spec) << c.what;
      // The summaries as the server counts test set 5's instance (no
      // tester, Passed); the dated graphs the gateway's six days.
      LONG rows = 0;
      read->get_RowCount(&rows);
      // The summaries have the one row counted for the only instance, and the four dated graphs
      // have six, one for each day.
      EXPECT_EQ(rows, c.spec == summary || c.spec == acrossProjects ? 1 : 6) << c.what;
    }
    const std::size_t sent = Sent(u"BuildGraph").size();
    IDispatch* graph = reinterpret_cast<IDispatch*>(testSet.get());  // what the slot held before
    // The filter is an empty variant here and not a filter object. The call is refused before a
    // request is built, so the number of BuildGraph requests stays the same.
    EXPECT_EQ(testSet->BuildSummaryGraph(status, tester, count, 0, none, VARIANT_FALSE, VARIANT_FALSE, &graph),
              E_INVALIDARG);
    EXPECT_EQ(graph, nullptr);
    EXPECT_EQ(Sent(u"BuildGraph").size(), sent);
  }
  CComPtr<IDispatch> graph;
  // The arguments are those of the first case, which succeeded, so the failure can only come from
  // the builder that is now gone.
  EXPECT_EQ(testSet->BuildSummaryGraph(status, tester, count, 0, filter, VARIANT_FALSE, VARIANT_FALSE, &graph),
            REGDB_E_CLASSNOTREG);
  SysFreeString(status);
  SysFreeString(tester);
  SysFreeString(count);
  VariantClear(&projects);
}

}  // namespace
}  // namespace qv::testing
