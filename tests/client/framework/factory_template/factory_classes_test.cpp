// The factory classes built from their rows: what a new factory of a class
// is bound to, which faces late binding searches in which order, what
// QueryInterface answers, and the object's life in the module.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>

#include "client/framework/factory/answer_intake.h"
#include "client/framework/factory_template/factory_object.h"
#include "client/framework/factory_template/factory_template_core.h"
#include "client/idl/factory_faces.h"
#include "client/idl/factory_lists.h"
#include "client/idl/factory_mail.h"
#include "platform/com/com_ptr.h"
#include "platform/com/module_lock.h"

namespace qv::testing {
namespace {

// A new factory of the named class; its own object for the checks.
struct Made {
  CComPtr<IUnknown> object;
  CFactoryTemplateCore* core = nullptr;
};

Made Make(std::u16string_view name) {
  Made made;
  const FactoryClass* row = FindFactoryClass(name);
  EXPECT_NE(row, nullptr) << std::string(name.begin(), name.end());
  if (!row) return made;
  EXPECT_EQ(CreateFactoryObjectOfClass(*row, &made.object), S_OK);
  CComPtr<IFactoryTemplate> self;
  if (made.object && SUCCEEDED(made.object->QueryInterface(IFactoryTemplate::kIid, reinterpret_cast<void**>(&self)))) {
    made.core = &self->Core();
  }
  return made;
}

// The face position a late-bound name gets; -1 when the name is unknown.
int FaceOf(IUnknown* factory, const char16_t* name) {
  CComPtr<IDispatch> dispatch;
  if (FAILED(factory->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)))) return -2;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  DISPID id = 0;
  if (dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id) != S_OK) return -1;
  return static_cast<int>(static_cast<unsigned>(id) >> 16);
}

bool Answers(IUnknown* factory, REFIID iid) {
  CComPtr<IUnknown> face;
  return SUCCEEDED(factory->QueryInterface(iid, reinterpret_cast<void**>(&face))) && face;
}

TEST(FactoryClasses, NewFactoriesAreBoundToTheirRows) {
  struct Case {
    const char16_t* name;
    const char16_t* table;
    LONG type;
    const char16_t* ownerKey;
  };
  const Case cases[] = {
      {u"CBugFactory", u"BUG", 2, u""},
      {u"CRunIterationFactory", u"RUN_ITERATIONS", 98, u"-1"},
      {u"CTestSetFactory", u"CYCLE", 11, u""},
      {u"CAttachmentFactory", u"CROS_REF", 0, u""},
      {u"CReqCoverageFactory", u"REQ_COVER", 34, u""},
      {u"CCoverageFactory", u"REQ_COVER", 34, u""},
      {u"CTestFolderFactory", u"ALL_LISTS", 1, u"-1"},
      {u"CDashboardPageFactory", u"DASHBOARD_PAGES", 60, u"-1"},
      {u"CComparisonFactory", u"COMPARISONS", 62, u""},
      {u"CBPMLinkFactory", u"BPM_LINKS", 93, u"-1"},
      {u"COrvalisEnvironmentFactory", u"ENVIRONMENTS", 107, u""},
      {u"QvSimpleKeyFactoryStub", u"", 0, u""},
      {u"GenericQvBaseFactoryEXStub", u"", 0, u""},
      {u"QvBaseTreeFactoryStub", u"", 0, u"-1"},
      {u"QvBaseDependentFactoryStub", u"", 0, u"-1"},
  };
  for (const Case& c : cases) {
    const std::u16string name(c.name);
    SCOPED_TRACE(std::string(name.begin(), name.end()));
    Made made = Make(c.name);
    ASSERT_NE(made.core, nullptr);
    EXPECT_EQ(made.core->TableName().Str(), c.table);
    EXPECT_EQ(made.core->TypeCode(), c.type);
    EXPECT_EQ(made.core->GetOwnerTypeCode(), -1);
    CBstr owner;
    made.core->GetOwnerKeyText(owner);
    EXPECT_EQ(owner.Str(), c.ownerKey);
  }
  // Every class of the table can be made, under its own row.
  for (const FactoryClass& row : FactoryClasses()) {
    CComPtr<IUnknown> object;
    ASSERT_EQ(CreateFactoryObjectOfClass(row, &object), S_OK);
    CComPtr<IFactoryTemplate> self;
    ASSERT_EQ(object->QueryInterface(IFactoryTemplate::kIid, reinterpret_cast<void**>(&self)), S_OK);
    EXPECT_EQ(&self->Core().Row(), &row);
    // One item class per row: a class that locks its lists in one request
    // hands out items that take part, which have no name of their own.
    EXPECT_FALSE(row.Has(kBatchLock) && !row.nameColumn.empty()) << std::string(row.name.begin(), row.name.end());
  }
  EXPECT_EQ(FindFactoryClass(u"CNoSuchFactory"), nullptr);
}

TEST(FactoryClasses, LateBindingSearchesTheFacesInTheClassOrder) {
  struct Case {
    const char16_t* factory;
    const char16_t* name;
    int face;
  };
  const Case cases[] = {
      // Own face first: Mail is the own face's where it is IBaseFactoryEx.
      {u"CBugFactory", u"Mail", 0},
      {u"CBugFactory", u"NewList", 0},
      // A name only IBaseFactory3 knows.
      {u"CBugFactory", u"InitializeFactoryEx", 1},
      {u"CBugFactory", u"GroupingManager", 1},
      {u"CBugFactory", u"GetSubtype", 2},
      {u"CBugFactory", u"PasteFromClipBoardEx", 3},
      {u"CBugFactory", u"CopyToClipBoard", 3},
      {u"CBugFactory", u"Search", 4},
      {u"CBugFactory", u"MailEx", 5},
      {u"CBugFactory", u"ViewVersion", -1},
      {u"CBugFactory", u"NoSuchMember", -1},
      // The run factory registers mail before search.
      {u"CRunFactory", u"MailEx", 4},
      {u"CRunFactory", u"Search", 5},
      {u"CBPModelFactory", u"Search", 4},
      {u"CBPModelFactory", u"ViewVersion", 5},
      {u"CBPModelFactory", u"MailEx", 6},
      // A plain own face leaves Mail to the mail face.
      {u"CTestSetFactory", u"Mail", 4},
      {u"CChangeFactory", u"Mail", -1},
      {u"QvBaseTreeFactoryStub", u"ViewVersion", 4},
      {u"QvBaseTreeFactoryStub", u"Search", 5},
      {u"QvBaseTreeFactoryStub", u"MailEx", 6},
      // Resources answer the versions face without entering it.
      {u"CNBResourceFactory", u"ViewVersion", -1},
      {u"CNBResourceFactory", u"MailEx", 4},
  };
  for (const Case& c : cases) {
    const std::u16string label = std::u16string(c.factory) + u"." + c.name;
    SCOPED_TRACE(std::string(label.begin(), label.end()));
    Made made = Make(c.factory);
    ASSERT_TRUE(made.object);
    EXPECT_EQ(FaceOf(made.object.get(), c.name), c.face);
  }
}

TEST(FactoryClasses, InvokeRoutesByTheFaceInTheHighWord) {
  Made made = Make(u"CBugFactory");
  CComPtr<IDispatch> dispatch;
  ASSERT_EQ(made.object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
  DISPPARAMS none{};
  VARIANT result;
  VariantInit(&result);
  // Beyond the six faces.
  EXPECT_EQ(dispatch->Invoke(0x60001, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr),
            DISP_E_UNKNOWNINTERFACE);
  // The mail face's IsSearchable-like slot: a member id the face lacks.
  EXPECT_EQ(dispatch->Invoke(0x50063, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr),
            DISP_E_MEMBERNOTFOUND);
  // GetSubtype of the subtypes face reaches the member: a factory of a
  // fixed table has no entity type record to look subtypes up in.
  VARIANT id;
  VariantInit(&id);
  CBstr(u"1").CopyToVariant(&id);
  DISPPARAMS one{&id, nullptr, 1, 0};
  EXPECT_EQ(dispatch->Invoke(0x20002, IID_NULL, 0, DISPATCH_METHOD, &one, &result, nullptr, nullptr), E_FAIL);
  VariantClear(&id);
  VariantClear(&result);
}

TEST(FactoryClasses, QueryInterfaceAnswersTheFacesOfTheRow) {
  struct Case {
    const char16_t* factory;
    IID iid;
    bool answered;
  };
  const Case cases[] = {
      {u"CComparisonFactory", _ISupportGetChildrenLists::kIid, false},
      {u"CBugFactory", _ISupportGetChildrenLists::kIid, false},
      {u"CTestSetFactory", _ISupportGetChildrenLists::kIid, true},
      {u"CReqFactory", _ISupportGetChildrenLists::kIid, true},
      {u"CTestFactory", _ISupportGetChildrenLists::kIid, true},
      {u"CTestFolderFactory", _ISupportGetChildrenLists::kIid, true},
      {u"CTestLabFolderFactory", _ISupportGetChildrenLists::kIid, true},
      {u"CComparisonFactory", ISearchableFactory::kIid, true},
      {u"CComparisonFactory", IVersionedEntitiesFactory::kIid, false},
      {u"CNBResourceFactory", IVersionedEntitiesFactory::kIid, true},
      {u"CTestSetFactory", ISupportEntitySubtypes::kIid, true},
      {u"CTestSetFactory", IMailableFactory::kIid, true},
      {u"CTestSetFactory", ISearchableFactory::kIid, false},
      {u"CTestSetFactory", IBaseFactoryEx::kIid, false},
      {u"CBugFactory", ISupportEntitySubtypes::kIid, false},
      {u"CBugFactory", IBaseFactoryEx::kIid, true},
      {u"CBugFactory", IBaseFactory3::kIid, true},
      {u"CBugFactory", _ISupportGetAncestors::kIid, true},
      {u"CBugFactory", IBaseFactoryInternal2::kIid, true},
      {u"CBugFactory", ISupportCopyPaste2::kIid, true},
      {u"CChangeFactory", IBaseFactoryEx::kIid, false},
      // The list cache is every class's; the batch lock only that of the
      // classes whose entities are locked a list at a time.
      {u"CChangeFactory", _IBaseFactory::kIid, true},
      {u"QvBaseTreeFactoryStub", _IBaseFactory::kIid, true},
      {u"CBugFactory", _IFactorySupportBatchLock::kIid, true},
      {u"CReqFactory", _IFactorySupportBatchLock::kIid, true},
      {u"CTestFactory", _IFactorySupportBatchLock::kIid, true},
      {u"CRunFactory", _IFactorySupportBatchLock::kIid, true},
      {u"CTSTestFactory", _IFactorySupportBatchLock::kIid, true},
      {u"CTestSetFactory", _IFactorySupportBatchLock::kIid, false},
      {u"CChangeFactory", _IFactorySupportBatchLock::kIid, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(std::u16string_view(c.factory).begin(), std::u16string_view(c.factory).end()));
    Made made = Make(c.factory);
    ASSERT_TRUE(made.object);
    EXPECT_EQ(Answers(made.object.get(), c.iid), c.answered);
  }
}

// A folder entity binds the factories of its children through this face;
// a binding that failed must not pass for a bound factory.
TEST(FactoryClasses, ABindingThroughTheAnswerIntakeGivesItsFailure) {
  Made made = Make(u"CBugFactory");
  ASSERT_TRUE(made.object);
  CComPtr<IFactoryAnswerIntake> intake;
  ASSERT_EQ(made.object->QueryInterface(IFactoryAnswerIntake::kIid, reinterpret_cast<void**>(&intake)), S_OK);
  VARIANT owner;
  VariantInit(&owner);
  owner.vt = VT_I4;
  owner.lVal = -1;
  // A link without a user session: the project is not connected.
  const HRESULT hr = intake->InitializeFactory(-1, owner, VARIANT_FALSE, CRemApiLinkXPtr());
  EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
}

TEST(FactoryClasses, TheModuleIsLockedWhileAFactoryLives) {
  EXPECT_EQ(CreateFactoryObjectOfClass(*FindFactoryClass(u"CBugFactory"), nullptr), E_POINTER);
  const LONG before = qv::com::ModuleLockCount();
  {
    Made first = Make(u"CBugFactory");
    Made second = Make(u"CRunIterationFactory");
    EXPECT_EQ(qv::com::ModuleLockCount(), before + 2);
    CComPtr<IDispatch> another;
    ASSERT_EQ(first.object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&another)), S_OK);
    first.object.Release();
    EXPECT_EQ(qv::com::ModuleLockCount(), before + 2);
  }
  EXPECT_EQ(qv::com::ModuleLockCount(), before);
}

// A factory base whose lock a test can probe from another thread.
class LockProbe final : public CBaseFactory {
 public:
  LockProbe() : CBaseFactory(2, u"BUG") {}
  // Whether another thread could take the lock now.
  bool FreeForOthers() {
    bool free = false;
    std::thread other([&] {
      free = lock_.TryEnter();
      if (free) lock_.Leave();
    });
    other.join();
    return free;
  }
  HRESULT FetchList(FetchListParams&) override { return E_NOTIMPL; }
  HRESULT CreateItemObject(RefPtr<ICachedEntity>&) override { return E_NOTIMPL; }
  HRESULT get_Item(const VARIANT&, IDispatch**) override { return E_NOTIMPL; }

 protected:
  CProjectEntityServer::FetchMember FetchCall() const override { return nullptr; }
};

TEST(FactoryLock, ScopedLockIsReentrantAndLetGoByAnException) {
  LockProbe factory;
  {
    const CBaseFactory::ScopedLock outer(&factory);
    {
      const CBaseFactory::ScopedLock inner(&factory);
      EXPECT_FALSE(factory.FreeForOthers());
    }
    EXPECT_FALSE(factory.FreeForOthers());
  }
  EXPECT_TRUE(factory.FreeForOthers());
  try {
    const CBaseFactory::ScopedLock outer(&factory);
    const CBaseFactory::ScopedLock inner(&factory);
    throw std::runtime_error("leaves the block");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(factory.FreeForOthers());
}

}  // namespace
}  // namespace qv::testing
