/*
 * Sets up a project with known defects and gives the tests short ways to reach them. SetUp builds
 * on the base fixture: it lets the gateway serve defects, changes the stored rows of defects 7 and
 * 12, and registers a cycle factory that answers from a small map. TearDown takes that factory
 * back before the base fixture closes. The helpers follow the client's own path, from the
 * connection to the defect factory, to an item and on to the entity inside it, while Calls reads
 * the other end, the gateway's log.
 */
#pragma once
// Defects of a project opened through the real transport at the loopback
// gateway, whose store holds the whole defect table with defects 1 to 6
// ("Defect 1" ...), 7, 8, 9 and 12, links, change sets and requirements;
// the defect factory registered as the module registers it, and a cycle
// factory that knows the releases of cycles 31 (release 3) and 41
// (release 4).
#include <map>
#include <string>
#include <vector>

#include "client/entities/defects/bugs/bug.h"
#include "client/entities/defects/bugs/bug_factory.h"
#include "client/idl/defects.h"
#include "tests/client/entities/requirements/traces_links/items_fixture.h"
#include "tests/client/support/factory_object.h"

namespace qv::testing {

// The releases' cycle factory as far as a defect asks it.
class CycleReleases final : public FactoryObject, public _ICycleReleaseService {
 public:
  // Maps a cycle's id to the id of its release. It is public, so a test that holds the object can
  // add or drop cycles.
  std::map<LONG, LONG> releases{{31, 3}, {41, 4}};
  // Only the release service is answered here, with a reference added for the caller; other
  // interfaces are left to the base class.
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (ppv && riid == _ICycleReleaseService::kIid) {
      *ppv = static_cast<_ICycleReleaseService*>(this);
      AddRef();
      return S_OK;
    }
    return FactoryObject::QueryInterface(riid, ppv);
  }
  // Both overrides forward to FactoryObject, so a reference taken through either base goes into
  // the same count.
  ULONG AddRef() override { return FactoryObject::AddRef(); }
  ULONG Release() override { return FactoryObject::Release(); }
  HRESULT InitializeFactoryEx(VARIANT) override { return S_OK; }
  HRESULT GetReleaseIdOfCycle(LONG cycle, LONG* release) override {
    const auto found = releases.find(cycle);
    // An unknown cycle is refused and the caller's value is left as it was.
    if (found == releases.end()) return E_INVALIDARG;
    *release = found->second;
    return S_OK;
  }
};

class BugsAtTheGateway : public ItemsAtTheGateway {
 protected:
  std::vector<std::vector<CBstr>> FieldRows() const override {
    // The base fixture's rows are kept and the defect columns are added behind them.
    std::vector<std::vector<CBstr>> rows = ItemsAtTheGateway::FieldRows();
    const Properties system{{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}};
    for (const char16_t* column :
         {u"BG_DETECTED_BY", u"BG_SUBJECT", u"BG_HAS_CHANGE", u"BG_HAS_LINKAGE", u"BG_HAS_OTHERS_LINKAGE",
          u"BG_TO_MAIL", u"BG_DESCRIPTION", u"BG_RESPONSIBLE", u"BG_PRIORITY", u"BG_PROJECT", u"BG_ATTACHMENT",
          u"BG_BUG_VER_STAMP"}) {
      rows.push_back(Field(column, u"BUG", system));
    }
    // The release columns start as a copy of the system properties, and the cycle columns as a
    // copy of those. They therefore stay active number columns and differ from each other in the
    // edit style alone.
    Properties release = system;
    release[u"SF_COLUMN_TYPE"] = u"number";
    release[u"SF_EDIT_STYLE"] = u"ReleaseSingleTreeCombo";
    Properties cycle = release;
    cycle[u"SF_EDIT_STYLE"] = u"ReleaseCycleSingleTreeCombo";
    for (const char16_t* column : {u"BG_TARGET_REL", u"BG_DETECTED_IN_REL"}) rows.push_back(Field(column, u"BUG", release));
    for (const char16_t* column : {u"BG_TARGET_RCYC", u"BG_DETECTED_IN_RCYC"}) rows.push_back(Field(column, u"BUG", cycle));
    return rows;
  }

  void SetUp() override {
    // If the base setup fails, this stops at once, since the lines below need its gateway and its
    // store.
    ASSERT_NO_FATAL_FAILURE(ItemsAtTheGateway::SetUp());
    requests_->ServeDefects(gateway_, {u"PostBug", u"BUG", u"", {}});
    requests_->Update([](gateway::ProjectStore& store) {
      // Both summaries begin with "Login page" but only this one has "password", so a search for
      // the three words ranks defects 7 and 12 differently.
      store.Update(u"BUG", 7, u"BG_SUMMARY", u"Login page rejects a valid password");
      store.Update(u"BUG", 7, u"BG_SUBJECT", u"14");
      store.Update(u"BUG", 12, u"BG_SUMMARY", u"Login page hangs");
      store.Update(u"BUG", 12, u"BG_HAS_OTHERS_LINKAGE", u"y");
      store.Update(u"BUG", 12, u"BG_HAS_CHANGE", u"N");
      store.Update(u"BUG", 12, u"ALERT_DATA", u"{AT_ID:1,AT_DESCRIPTION:first}");
    });
    RegisterFactoryCreator(u"CCycleFactory", [](const EntityTypeInfo*, IUnknown** made) {
      auto* factory = new CycleReleases();
      // The reference belongs to whoever asked for the factory.
      factory->AddRef();
      *made = static_cast<IBaseFactory3*>(factory);
      return S_OK;
    });
  }
  void TearDown() override {
    // The creator is registered outside the fixture object, so without this later tests would get
    // this cycle factory too.
    RegisterFactoryCreator(u"CCycleFactory", {});
    ItemsAtTheGateway::TearDown();
  }

  // The connection's defect factory.
  CComPtr<IBugFactory2> DefectFactory() {
    CComPtr<IDispatch> factory;
    EXPECT_EQ(connection_->get_BugFactory(&factory), S_OK);
    return As<IBugFactory2>(factory.get());
  }
  CComPtr<IBug2> Bug(LONG id) {
    CComPtr<IBugFactory2> bugs = DefectFactory();
    CComPtr<IDispatch> item;
    // A missing factory has already failed the expectation in DefectFactory; the check keeps it
    // from becoming a null call here.
    if (bugs) {
      EXPECT_EQ(bugs->get_Item(Number(id), &item), S_OK);
    }
    return As<IBug2>(item.get());
  }
  // The entity comes back as a bare pointer, and the reference taken for the cast ends with that
  // statement. The caller has to hold the defect for as long as it uses the entity.
  static qv::defects::CQvBaseBug* EntityOfBug(IUnknown* bug) {
    auto* wrapper = dynamic_cast<qv::defects::CBug*>(static_cast<IBug2*>(As<IBug2>(bug).get()));
    return wrapper ? wrapper->InnerEntity() : nullptr;
  }
  // How many calls of a server function the gateway heard.
  std::size_t Calls(std::u16string_view function) {
    std::size_t calls = 0;
    for (const gateway::GatewayRequest& request : gateway_.Log().Requests()) {
      // Requests that carry no server call are in the log as well and are passed over.
      if (request.call && request.call->function == function) ++calls;
    }
    return calls;
  }
  static VARIANT Empty() {
    VARIANT empty;
    VariantInit(&empty);
    return empty;
  }
  static std::u16string Read(IBaseField* entity, const char16_t* column) { return FieldOf(entity, column); }
  static HRESULT Put(IBaseField* entity, const char16_t* column, const VARIANT& value) {
    BSTR name = SysAllocString(column);
    const HRESULT hr = entity->put_Field(name, value);
    SysFreeString(name);
    return hr;
  }
  // A null list and a failed count both give an empty vector, so a test that expects no ids should
  // check the list itself first. Items are numbered from 1.
  static std::vector<LONG> IdsOfList(IList* list) {
    std::vector<LONG> ids;
    LONG count = 0;
    if (!list || FAILED(list->get_Count(&count))) return ids;
    for (LONG i = 1; i <= count; ++i) {
      VARIANT item;
      VariantInit(&item);
      list->get_Item(i, &item);
      ids.push_back(IdOf(item.pdispVal));
      // Releases the reference that get_Item put into the VARIANT, once the id has been read.
      VariantClear(&item);
    }
    return ids;
  }
  static std::vector<LONG> RatiosOf(IList* list) {
    std::vector<LONG> ratios;
    CComPtr<IFactoryList> factoryList = As<IFactoryList>(list);
    LONG count = 0;
    if (!factoryList || FAILED(list->get_Count(&count))) return ratios;
    for (LONG i = 1; i <= count; ++i) {
      // Starts at -1, so a call that writes nothing shows up as a wrong ratio.
      LONG ratio = -1;
      factoryList->get_Ratio(i, &ratio);
      ratios.push_back(ratio);
    }
    return ratios;
  }
};

}  // namespace qv::testing
