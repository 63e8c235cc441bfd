#pragma once
// The factory classes at the gateway with the link and trace factories
// installed, the LINK and REQ_TRACE tables in the project store, and a
// recording subscriber for what requirements are told.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/entities/defects/bugs/bug_factory.h"
#include "client/core/entities/entity_key.h"
#include "client/core/link/user_session.h"
#include "client/core/permissions/group_gates.h"
#include "client/framework/link_factories/link_factory.h"
#include "client/framework/link_factories/trace_factory.h"
#include "client/framework/subscriptions/subscription_registry.h"
#include "tests/client/connection/support/event_sink.h"
#include "tests/client/framework/factory_template/factory_class_fixture.h"

namespace qv::testing {

constexpr DISPID kAddingItem = 9;
constexpr DISPID kAddItem = 10;

// What the objects registered under one key are told.
class RecordingSubscriber final : public ISubscriber {
 public:
  LONG OnNotify(LONG& eventValue, CBstr& text, void*) override {
    told.emplace_back(eventValue, text.Str());
    return 0;
  }
  std::vector<std::pair<LONG, std::u16string>> told;
};

class LinksAtTheGateway : public FactoryClassAtTheGateway {
 protected:
  std::vector<std::vector<CBstr>> FieldRows() const override {
    std::vector<std::vector<CBstr>> rows = BugFieldRows();
    const Properties system = {
        {u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}};
    for (const char16_t* column : {u"LN_BUG_ID", u"LN_ENTITY_ID", u"LN_ENTITY_TYPE"}) {
      rows.push_back(Field(column, u"LINK", system));
    }
    for (const char16_t* column : {u"RT_FROM_REQ_ID", u"RT_TO_REQ_ID"}) {
      rows.push_back(Field(column, u"REQ_TRACE", system));
    }
    return rows;
  }

  // The server's whole defect table: the defect factory asks for the
  // alerts with every defect.
  gateway::TableSchema BugTable() const override { return gateway::BugSchema(); }

  void SetUp() override {
    // Requirements are told their counts through the project's registry;
    // owners are found through the factories the connection makes.
    maker_->makeRegistry = [] { return std::make_unique<CSubscriptionRegistry>(); };
    ASSERT_NO_FATAL_FAILURE(FactoryClassAtTheGateway::SetUp());
    RegisterFactoryClasses();
    // Defects are told from other entities by their own face.
    qv::defects::RegisterBugFactory();
    InstallLinkFactoryClasses();
    requests_->Update([](gateway::ProjectStore& store) {
      using gateway::ColumnType;
      store.AddTable({u"LINK",
                      u"LN_LINK_ID",
                      {{u"LN_BUG_ID", ColumnType::kNumber},
                       {u"LN_ENTITY_ID", ColumnType::kNumber},
                       {u"LN_ENTITY_TYPE", ColumnType::kText}},
                      u"",
                      u""});
      store.AddTable({u"REQ_TRACE",
                      u"RT_TRACE_ID",
                      {{u"RT_FROM_REQ_ID", ColumnType::kNumber}, {u"RT_TO_REQ_ID", ColumnType::kNumber}},
                      u"",
                      u""});
      for (const long id : {7, 12}) store.Insert(u"BUG", id, {{u"BG_STATUS", u"Open"}, {u"BG_SUMMARY", u"Defect"}});
    });
    requests_->ServeLinks(gateway_);
    requests_->ServeTraces(gateway_);
    sink.AdviseOn(connection_.get());
  }
  void TearDown() override {
    UninstallLinkFactoryClasses();
    qv::defects::UnregisterBugFactory();
    UnregisterFactoryClasses();
    FactoryClassAtTheGateway::TearDown();
  }

  const CRemApiLinkXPtr& Link() const { return connectionObject_->Link(); }
  // The key text of an entity of the open project.
  CBstr KeyOf(const char16_t* table, LONG id) const {
    const CQvUserSession& session = *Link().Context()->userSession.Get();
    return CExtensibleID(session.DomainName(), session.ProjectName(), id, CBstr(table)).ToString();
  }
  static VARIANT TextKey(const CBstr& text) {
    VARIANT key;
    VariantInit(&key);
    text.CopyToVariant(&key);
    return key;
  }

  // A link factory of the class bound to an owner, as the owner makes it.
  CComPtr<ILinkFactory> Links(const char16_t* className, LONG ownerType, const char16_t* ownerTable, LONG ownerId,
                              const char16_t* suffix = u"") {
    VARIANT key = TextKey(KeyOf(ownerTable, ownerId) + suffix);
    CComPtr<IDispatch> made;
    EXPECT_EQ(CreateLinkFactory(className, ownerType, key, false, CBstr(ownerTable), Link(), &made), S_OK);
    VariantClear(&key);
    CComPtr<ILinkFactory> links;
    if (made) made->QueryInterface(ILinkFactory::kIid, reinterpret_cast<void**>(&links));
    return links;
  }

  // A subscriber registered under a requirement's key, as a cached
  // requirement is.
  std::shared_ptr<RecordingSubscriber> WatchRequirement(LONG id) {
    auto subscriber = std::make_shared<RecordingSubscriber>();
    RefPtr<CProjectData> project;
    EXPECT_EQ(FindProjectDataOfSession(Link(), project), S_OK);
    if (project) project->Subscribe(subscriber, CKeyedText{7, KeyOf(u"REQ", id)}, CKeyedText{-1, CBstr()});
    watched_.push_back(subscriber);
    return subscriber;
  }

  // The entries of a request's first record, by name.
  static std::u16string EntryOf(const std::u16string& request, const char16_t* name) {
    CFrec record{CBstr(request)};
    record.ReadRecord();
    return record.Get(name).Str();
  }

  static LONG IdOf(IUnknown* item) {
    CComPtr<IBaseField> field;
    if (!item || FAILED(item->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&field)))) return -1;
    VARIANT id;
    VariantInit(&id);
    field->get_ID(&id);
    VariantChangeType(&id, &id, 0, VT_I4);
    return id.lVal;
  }
  static std::u16string FieldOf(IUnknown* item, const char16_t* name) {
    CComPtr<IBaseField> field;
    if (!item || FAILED(item->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&field)))) return u"?";
    VARIANT value;
    VariantInit(&value);
    BSTR column = SysAllocString(name);
    field->get_Field(column, &value);
    SysFreeString(column);
    const std::u16string text = CBstr::FromVariant(value);
    VariantClear(&value);
    return text;
  }
  // The items of a list object, each by the columns named, "/"-joined.
  static std::vector<std::u16string> RowsOf(IDispatch* object, std::vector<const char16_t*> columns) {
    std::vector<std::u16string> rows;
    CComPtr<IList> list;
    if (!object || FAILED(object->QueryInterface(IList::kIid, reinterpret_cast<void**>(&list)))) return {u"no list"};
    LONG count = 0;
    list->get_Count(&count);
    for (LONG i = 1; i <= count; ++i) {
      VARIANT item;
      VariantInit(&item);
      list->get_Item(i, &item);
      std::u16string row;
      for (const char16_t* column : columns) {
        row += (row.empty() ? u"" : u"/") + FieldOf(item.pdispVal, column);
      }
      rows.push_back(row);
      VariantClear(&item);
    }
    return rows;
  }

  // The adding and added events the sink heard, in order.
  std::vector<DISPID> AddEvents() const {
    std::vector<DISPID> ids;
    for (const DISPID id : sink.Ids()) {
      if (id == kAddingItem || id == kAddItem) ids.push_back(id);
    }
    return ids;
  }

  EventSink sink{DIID__DIZephEvents};

 private:
  std::vector<std::shared_ptr<RecordingSubscriber>> watched_;
};

}  // namespace qv::testing
