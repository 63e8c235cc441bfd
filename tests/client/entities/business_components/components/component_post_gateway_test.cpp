// A component's post beyond its own row, at the loopback gateway: the
// facet of its script type, the facets a keyword-driven component turns
// into scripted ones, its relation to the application-area template, the
// version control around those changes (a failed change gives back the
// check-out it made), the parameters' factory of a new component, and an
// application area posted by its adapter. Facets, relations and versions
// are the test's own small stores.
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/core/errors/global_errors.h"
#include "client/entities/business_components/components/component_post_parts.h"
#include "tests/client/entities/business_components/components/components_fixture.h"
#include "tests/client/support/fake_entity.h"

namespace qv::testing {
namespace {

// Facets or relations: rows of fields; what the component did is logged.
struct PartStore {
  using Row = std::map<std::u16string, std::u16string>;
  std::vector<std::shared_ptr<Row>> rows;
  std::vector<std::u16string> log;
  // A refused post raises this error as it fails.
  const char16_t* refusal = nullptr;
};

class StoredPart final : public IComponentPart {
 public:
  StoredPart(std::shared_ptr<PartStore> store, std::shared_ptr<PartStore::Row> row)
      : store_(std::move(store)), row_(std::move(row)) {}
  HRESULT GetText(const CBstr& column, CBstr& value) override {
    value = CBstr((*row_)[column.Str()]);
    return S_OK;
  }
  HRESULT PutText(const CBstr& column, const CBstr& value) override {
    (*row_)[column.Str()] = value.Str();
    return S_OK;
  }
  HRESULT Post() override {
    std::u16string posted = u"post";
    for (const auto& [column, value] : *row_) posted += u" " + column + u"=" + value;
    store_->log.push_back(posted);
    if (store_->refusal) return Global::MakeQvError(4321, store_->refusal, GUID_NULL, GUID_NULL);
    for (const auto& row : store_->rows) {
      if (row == row_) return S_OK;
    }
    store_->rows.push_back(row_);
    return S_OK;
  }

 private:
  std::shared_ptr<PartStore> store_;
  std::shared_ptr<PartStore::Row> row_;
};

class StoredParts final : public IComponentPartFactory {
 public:
  explicit StoredParts(std::shared_ptr<PartStore> store) : store_(std::move(store)) {}
  HRESULT ListWhere(const CBstr& column, const CBstr& value, ComponentPartList& items) override {
    store_->log.push_back(u"where " + column.Str() + u"=" + value.Str());
    for (const auto& row : store_->rows) {
      if ((*row)[column.Str()] == value.Str()) items.push_back(std::make_shared<StoredPart>(store_, row));
    }
    return S_OK;
  }
  HRESULT ListOfFilter(const CBstr& filterText, ComponentPartList& items) override {
    store_->log.push_back(u"filter " + filterText.Str());
    for (const auto& row : store_->rows) items.push_back(std::make_shared<StoredPart>(store_, row));
    return S_OK;
  }
  HRESULT AddNew(std::shared_ptr<IComponentPart>& item) override {
    store_->log.push_back(u"add");
    item = std::make_shared<StoredPart>(store_, std::make_shared<PartStore::Row>());
    return S_OK;
  }

 private:
  std::shared_ptr<PartStore> store_;
};

struct VersionState final : public IComponentVersions {
  bool inUse = false;
  bool checkedOut = false;
  std::u16string comment;
  std::vector<std::u16string> log;
  bool InUse() override { return inUse; }
  HRESULT IsCheckedOut(bool& out) override {
    out = checkedOut;
    return S_OK;
  }
  HRESULT CheckInComment(CBstr& text) override {
    text = CBstr(comment);
    return S_OK;
  }
  HRESULT CheckOut(const CBstr& text) override {
    log.push_back(u"check out: " + text.Str());
    checkedOut = true;
    return S_OK;
  }
  HRESULT CheckIn(const CBstr& text) override {
    log.push_back(u"check in: " + text.Str());
    checkedOut = false;
    return S_OK;
  }
  HRESULT CheckInAndOverrideLastVersion(const CBstr& text) override {
    log.push_back(u"check in over last: " + text.Str());
    checkedOut = false;
    return S_OK;
  }
  HRESULT UndoCheckout() override {
    log.push_back(u"undo check out");
    checkedOut = false;
    return S_OK;
  }
};

class StoredPostParts final : public IComponentPostParts {
 public:
  HRESULT Facets(CQvBaseComponent&, IDispatch* facetFactory, std::shared_ptr<IComponentPartFactory>& made) override {
    if (!facetFactory) return E_POINTER;
    made = std::make_shared<StoredParts>(facets);
    return S_OK;
  }
  HRESULT Relations(CQvBaseComponent&, IDispatch*, std::shared_ptr<IComponentPartFactory>& made) override {
    made = std::make_shared<StoredParts>(relations);
    return S_OK;
  }
  HRESULT Versions(CQvBaseComponent&, std::shared_ptr<IComponentVersions>& made) override {
    made = std::shared_ptr<IComponentVersions>(versions, versions.get());
    return S_OK;
  }
  HRESULT UpdateParamOwner(IDispatch* paramFactory, LONG componentId) override {
    if (!paramFactory) return E_POINTER;
    paramOwners.push_back(componentId);
    return S_OK;
  }

  std::shared_ptr<PartStore> facets = std::make_shared<PartStore>();
  std::shared_ptr<PartStore> relations = std::make_shared<PartStore>();
  std::shared_ptr<VersionState> versions = std::make_shared<VersionState>();
  std::vector<LONG> paramOwners;
};

class ComponentPosts : public ComponentsAtTheGateway {
 protected:
  void SetUp() override {
    ComponentsAtTheGateway::SetUp();
    SetComponentPostParts(parts_);
    areas_->templateId = 55;
  }
  void TearDown() override {
    SetComponentPostParts(nullptr);
    ComponentsAtTheGateway::TearDown();
  }
  // A new component of folder 4 with the name and script type, not posted.
  CComPtr<IComponent> NewComponent(const char16_t* name, const char16_t* script) {
    VARIANT none;
    VariantInit(&none);
    none.vt = VT_NULL;
    CComPtr<IComponent> added;
    if (FAILED(Add(FolderComponents(4).get(), none, added)) || !added) return {};
    EXPECT_EQ(added->put_Name(Arg(name)), S_OK);
    EXPECT_EQ(added->put_ScriptType(Arg(script)), S_OK);
    return added;
  }
  static LONG IdOf(IComponent* component) {
    VARIANT id;
    VariantInit(&id);
    component->get_ID(&id);
    return id.vt == VT_I4 ? id.lVal : 0;
  }

  std::shared_ptr<StoredPostParts> parts_ = std::make_shared<StoredPostParts>();
  std::shared_ptr<FakeApplicationAreas> areas_ = std::make_shared<FakeApplicationAreas>();
  InstalledApplicationAreas installed_{areas_};
};

TEST_F(ComponentPosts, ANewKeywordDrivenComponentGetsItsFacetAndTheTemplateRelation) {
  struct Case {
    const char* name;
    bool versioned;
    bool checkedOut;
    std::vector<std::u16string> versionLog;
  };
  const Case cases[] = {
      {"no version control", false, false, {}},
      // Each automatic change is checked in over the last version, with the
      // comment the component had.
      {"checked in",
       true,
       false,
       {u"check out: Automatic creation checkout", u"check in over last: Reviewed",
        u"check out: Automatic creation checkout", u"check in over last: Reviewed"}},
      {"already checked out", true, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    parts_ = std::make_shared<StoredPostParts>();
    SetComponentPostParts(parts_);
    parts_->versions->inUse = c.versioned;
    parts_->versions->checkedOut = c.checkedOut;
    parts_->versions->comment = u"Reviewed";
    CComPtr<IComponent> added = NewComponent(u"Pay", u"BR-KW");
    ASSERT_TRUE(added);
    EXPECT_EQ(FieldText(added.get(), u"CO_SUBTYPE_ID"), u"ks.nb.component.automated");
    // Parameters made before the component has an id follow it.
    CComPtr<IDispatch> params;
    ASSERT_EQ(added->get_ComponentParamFactory(&params), S_OK);
    ASSERT_EQ(added->Post(), S_OK);
    const LONG id = IdOf(added.get());
    ASSERT_GT(id, 0);
    EXPECT_EQ(parts_->paramOwners, std::vector<LONG>{id});

    EXPECT_EQ(parts_->facets->log,
              (std::vector<std::u16string>{u"where FCT_SUBTYPE_ID=ks.nb.facet.BR-KW", u"add",
                                           u"post FCT_SUBTYPE_ID=ks.nb.facet.BR-KW"}));
    ASSERT_EQ(parts_->relations->log.size(), 3u);
    EXPECT_EQ(parts_->relations->log[1], u"add");
    EXPECT_EQ(parts_->relations->log[2], u"post ASR_ORDER=1 ASR_RELATED_ID=55 ASR_RELATED_TYPE=RESOURCES");
    // The relations asked for: the component's own, to resources.
    const std::u16string filter = parts_->relations->log[0];
    ASSERT_EQ(filter.rfind(u"filter [Filter]", 0), 0u);
    CFrec records{CBstr(filter.substr(15))};
    const std::pair<const char16_t*, std::u16string> conditions[] = {
        {u"ASR_OWNER_ID", CBstr(id).Str()}, {u"ASR_OWNER_TYPE", u"COMPONENT"}, {u"ASR_RELATED_TYPE", u"RESOURCES"}};
    for (const auto& [column, value] : conditions) {
      ASSERT_EQ(records.ReadRecord(), 1);
      EXPECT_EQ(records.Get(u"TableName").Str(), u"ASSET_RELATIONS");
      EXPECT_EQ(records.Get(u"ColumnName").Str(), column);
      EXPECT_EQ(records.Get(u"LogicalFilter").Str(), value);
      EXPECT_TRUE(records.Exists(u"NO_CASE"));
    }
    EXPECT_EQ(parts_->versions->log, c.versionLog);

    // Posted again with the facet and the relation in place, nothing is
    // added; a stored component that stays keyword-driven is not related
    // again.
    parts_->facets->log.clear();
    parts_->relations->log.clear();
    ASSERT_EQ(added->put_IsIteratable(VARIANT_FALSE), S_OK);
    ASSERT_EQ(added->Post(), S_OK);
    EXPECT_EQ(parts_->facets->log, std::vector<std::u16string>{u"where FCT_SUBTYPE_ID=ks.nb.facet.BR-KW"});
    EXPECT_TRUE(parts_->relations->log.empty());
  }
}

TEST_F(ComponentPosts, AFailedAutomaticChangeGivesBackItsCheckOut) {
  parts_->versions->inUse = true;
  parts_->versions->comment = u"Reviewed";
  parts_->relations->refusal = u"The relation was refused.";
  CComPtr<IComponent> added = NewComponent(u"Pay", u"BR-SCRIPTED");
  ASSERT_TRUE(added);
  // The component itself is stored; the relation's failure is the post's.
  EXPECT_EQ(ProductErrorOf(added->Post()), std::make_pair(4321u, std::u16string(u"The relation was refused.")));
  EXPECT_GT(IdOf(added.get()), 0);
  EXPECT_EQ(parts_->versions->log,
            (std::vector<std::u16string>{u"check out: Automatic creation checkout", u"check in over last: Reviewed",
                                         u"check out: Automatic creation checkout", u"undo check out"}));
  EXPECT_FALSE(parts_->versions->checkedOut);
}

TEST_F(ComponentPosts, AKeywordDrivenComponentBecomingScriptedTurnsItsFacets) {
  // The keyword-driven facet and the manual one it was synchronised from,
  // in either order; only the first two facets count.
  struct Case {
    const char* name;
    std::vector<std::u16string> subtypes;
    std::vector<std::u16string> posts;
  };
  const Case cases[] = {
      {"keyword-driven first",
       {u"ks.nb.facet.BR-KW", u"ks.nb.facet.MANUAL", u"ks.nb.facet.BR-KW"},
       {u"post FCT_COMPONENT_ID=8 FCT_SUBTYPE_ID=ks.nb.facet.BR-SCRIPTED FCT_SYNCED_FROM=3",
        u"post FCT_COMPONENT_ID=8 FCT_SUBTYPE_ID=ks.nb.facet.MANUAL FCT_SYNCED_FROM="}},
      {"manual first",
       {u"ks.nb.facet.MANUAL", u"ks.nb.facet.BR-KW"},
       {u"post FCT_COMPONENT_ID=8 FCT_SUBTYPE_ID=ks.nb.facet.MANUAL FCT_SYNCED_FROM=",
        u"post FCT_COMPONENT_ID=8 FCT_SUBTYPE_ID=ks.nb.facet.BR-SCRIPTED FCT_SYNCED_FROM=3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    parts_ = std::make_shared<StoredPostParts>();
    SetComponentPostParts(parts_);
    for (const std::u16string& subtype : c.subtypes) {
      parts_->facets->rows.push_back(std::make_shared<PartStore::Row>(
          PartStore::Row{{u"FCT_COMPONENT_ID", u"8"}, {u"FCT_SUBTYPE_ID", subtype}, {u"FCT_SYNCED_FROM", u"3"}}));
    }
    CComPtr<IComponent> logout = ItemOf<IComponent>(Components().get(), 8);
    ASSERT_TRUE(logout);
    ASSERT_EQ(logout->put_ScriptType(Arg(u"BR-SCRIPTED")), S_OK);
    ASSERT_EQ(logout->Post(), S_OK);
    std::vector<std::u16string> posts;
    for (const std::u16string& line : parts_->facets->log) {
      if (line.rfind(u"post", 0) == 0) posts.push_back(line);
    }
    EXPECT_EQ(posts, c.posts);
    // The scripted facet is there now: none is added after the post. A
    // stored component was related before: its relations stay untouched.
    EXPECT_EQ(parts_->facets->log.back(), u"where FCT_SUBTYPE_ID=ks.nb.facet.BR-SCRIPTED");
    EXPECT_TRUE(parts_->relations->log.empty());
    ASSERT_EQ(logout->put_ScriptType(Arg(u"BR-KW")), S_OK);
    ASSERT_EQ(logout->Post(), S_OK);
  }
}

TEST_F(ComponentPosts, TheServiceTestTemplateIsCheckedInAfterItsPost) {
  const std::pair<const char16_t*, std::vector<std::u16string>> cases[] = {
      {u"CaspellBusinessComponentTemplate", {u"check in: "}}, {u"Other service", {}}};
  for (const auto& [name, expected] : cases) {
    parts_->versions->inUse = true;
    parts_->versions->log.clear();
    CComPtr<IComponent> added = NewComponent(name, u"CS-AUTOMATED");
    ASSERT_TRUE(added);
    ASSERT_EQ(added->Post(), S_OK);
    EXPECT_EQ(parts_->versions->log, expected);
    EXPECT_TRUE(parts_->facets->log.empty());
  }
}

// The application area's adapter: it posts what the component object
// holds and answers the area's id.
class AreaAdapter final : public UnusedEntityMembers<IBaseField>, public IBaseField3 {
 public:
  AreaAdapter(IDispatch* component, LONG id) : component_(component), id_(id) {}
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (riid == IID_IUnknown || riid == IBaseField::kIid || riid == IID_IDispatch) {
      *object = static_cast<IBaseField*>(this);
    } else if (riid == IBaseField3::kIid) {
      *object = static_cast<IBaseField3*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++count_; }
  ULONG Release() override {
    const ULONG left = --count_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
  using UnusedEntityMembers<IBaseField>::Post;
  HRESULT Post(VARIANT_BOOL undoOnFailure) override {
    CComPtr<IBaseField> component;
    if (FAILED(component_->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&component)))) return E_FAIL;
    posted = FieldText(component.get(), u"CO_NAME");
    undo = undoOnFailure;
    return S_OK;
  }
  HRESULT get_ID(VARIANT* id) override {
    id->vt = VT_I4;
    id->lVal = id_;
    return S_OK;
  }

  std::u16string posted;
  VARIANT_BOOL undo = VARIANT_FALSE;

 private:
  ~AreaAdapter() = default;
  CComPtr<IDispatch> component_;
  const LONG id_;
  std::atomic<ULONG> count_{0};
};

TEST_F(ComponentPosts, AComponentOfTheTemplatesFolderIsPostedByItsAdapter) {
  // The adapters made, held so that the test can read them afterwards.
  std::vector<AreaAdapter*> adapters;
  std::vector<CComPtr<IUnknown>> held;
  areas_->makeAdapter = [&](IDispatch* component, IUnknown** adapter) {
    if (!component) return E_POINTER;
    auto* made = new AreaAdapter(component, 1005 + static_cast<LONG>(adapters.size()));
    adapters.push_back(made);
    const HRESULT hr = made->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(adapter));
    held.emplace_back(*adapter);
    return hr;
  };
  // Both posts: the plain one undoes on failure, the other as asked.
  const std::pair<bool, VARIANT_BOOL> forms[] = {{true, VARIANT_TRUE}, {false, VARIANT_FALSE}};
  for (const auto& [plain, undo] : forms) {
    CComPtr<IComponent> area = NewComponent(u"Shop", u"BR-KW");
    ASSERT_TRUE(area);
    ASSERT_EQ(PutFieldText(area.get(), u"CO_FOLDER_ID", u"2"), S_OK);
    ForgetSent();
    if (plain) {
      ASSERT_EQ(area->Post(), S_OK);
    } else {
      CComPtr<IBaseField3> posting;
      ASSERT_EQ(area->QueryInterface(IBaseField3::kIid, reinterpret_cast<void**>(&posting)), S_OK);
      ASSERT_EQ(posting->Post(VARIANT_FALSE), S_OK);
    }
    ASSERT_FALSE(adapters.empty());
    EXPECT_EQ(adapters.back()->posted, u"Shop");
    EXPECT_EQ(adapters.back()->undo, undo);
    // The component is the application area now; nothing went to the
    // component table, and its facets are the adapter's.
    EXPECT_EQ(IdOf(area.get()), 1004 + static_cast<LONG>(adapters.size()));
    VARIANT_BOOL isNew = VARIANT_TRUE;
    EXPECT_EQ(area->get_Virtual(&isNew), S_OK);
    EXPECT_EQ(isNew, VARIANT_FALSE);
    EXPECT_TRUE(Sent(u"PostSimpleKeyEntity").empty());
    EXPECT_TRUE(parts_->facets->log.empty());
  }
}

TEST_F(ComponentPosts, AutoPostPostsThroughTheComponentsOwnPost) {
  // A stored manual component turned keyword-driven: the put's post is
  // the component's, so the relation to the template and the facet of
  // the new script type follow the row's post.
  CComPtr<IComponent> login = ItemOf<IComponent>(Components().get(), 7);
  ASSERT_TRUE(login);
  ASSERT_EQ(login->put_AutoPost(VARIANT_TRUE), S_OK);
  ForgetSent();
  ASSERT_EQ(login->put_ScriptType(Arg(u"BR-KW")), S_OK);
  const std::vector<Entries> posts = Sent(u"PostSimpleKeyEntity");
  ASSERT_FALSE(posts.empty());
  EXPECT_EQ(Nested(posts.back(), u"TABLE_NAME"), u"COMPONENT");
  ASSERT_EQ(parts_->relations->log.size(), 3u);
  EXPECT_EQ(parts_->relations->log[2], u"post ASR_ORDER=1 ASR_RELATED_ID=55 ASR_RELATED_TYPE=RESOURCES");
  ASSERT_FALSE(parts_->facets->log.empty());
  EXPECT_EQ(parts_->facets->log.back(), u"post FCT_SUBTYPE_ID=ks.nb.facet.BR-KW");
  VARIANT_BOOL modified = VARIANT_TRUE;
  EXPECT_EQ(login->get_Modified(&modified), S_OK);
  EXPECT_EQ(modified, VARIANT_FALSE);

  // A component moved into the templates folder under AutoPost is an
  // application area: its adapter posts it, nothing goes to the table.
  CComPtr<IUnknown> adapter;
  areas_->makeAdapter = [&](IDispatch* component, IUnknown** made) {
    const HRESULT hr = (new AreaAdapter(component, 1009))->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(made));
    adapter = *made;
    return hr;
  };
  CComPtr<IComponent> area = NewComponent(u"Shop", u"MANUAL");
  ASSERT_TRUE(area);
  ASSERT_EQ(area->put_AutoPost(VARIANT_TRUE), S_OK);
  ForgetSent();
  ASSERT_EQ(PutFieldText(area.get(), u"CO_FOLDER_ID", u"2"), S_OK);
  ASSERT_TRUE(adapter);
  EXPECT_EQ(IdOf(area.get()), 1009);
  EXPECT_TRUE(Sent(u"PostSimpleKeyEntity").empty());
}

}  // namespace
}  // namespace qv::testing
