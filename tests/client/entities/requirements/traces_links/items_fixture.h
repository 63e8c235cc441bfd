/*
 * Gives the change, trace and link tests a common starting point on top of the parent's gateway
 * project. SetUp runs the parent first, then puts in the type table and the items, and last adds
 * the tables to the store; a derived fixture can insert its own rows only after that. TearDown
 * takes the installed parts out in reverse order before the parent closes down. The static helpers
 * build VARIANT arguments, ask for interfaces and turn a failure into a code and text that can be
 * compared.
 */
#pragma once
// The link and trace factories at the gateway with this subsystem's items
// installed (the trace and link entities and their automation objects)
// and the change-set factories registered, with the CHANGE and
// CHANGE_ENTRY tables and their fields.
#include <string>

#include "client/entities/requirements/change_sets/change_factories.h"
#include "client/entities/requirements/links/link.h"
#include "client/entities/requirements/traces/trace.h"
#include "client/framework/types/object_type_manager.h"
#include "tests/client/framework/link_factories/link_fixture.h"
#include "tests/client/support/entity_ids.h"
#include "tests/client/support/thread_error.h"

namespace qv::testing {

class ItemsAtTheGateway : public LinksAtTheGateway {
 protected:
  // Adds to the parent's rows instead of replacing them. These rows only describe the columns; the
  // tables themselves are made in SetUp, so a derived fixture can drop a description and keep the
  // data.
  std::vector<std::vector<CBstr>> FieldRows() const override {
    std::vector<std::vector<CBstr>> rows = LinksAtTheGateway::FieldRows();
    const Properties system = {{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}};
    for (const char16_t* column : {u"CH_DESCRIPTION", u"CH_COMMENTS", u"CH_CREATION_DATE", u"CH_BUG_LINKS"}) {
      rows.push_back(Field(column, u"CHANGE", system));
    }
    for (const char16_t* column : {u"CE_CHANGE_ID", u"CE_FILE_NAME", u"CE_WORKING_VERSION", u"CE_CREATION_DATE"}) {
      rows.push_back(Field(column, u"CHANGE_ENTRY", system));
    }
    return rows;
  }

  void SetUp() override {
    // A fatal failure in the parent returns from the parent's function only. The macro makes this
    // one return too, before it uses what the parent should have set up.
    ASSERT_NO_FATAL_FAILURE(LinksAtTheGateway::SetUp());
    // The linked entities are found by their tables' names.
    previousTypes_ = SetObjectTypeTable(&CObjectTypeManager::Instance());
    InstallTraceItems();
    InstallLinkItems();
    RegisterChangeFactories();
    requests_->Update([](gateway::ProjectStore& store) {
      using gateway::ColumnType;
      store.AddTable({u"CHANGE",
                      u"CH_CHANGE_ID",
                      {{u"CH_DESCRIPTION", ColumnType::kText},
                       {u"CH_COMMENTS", ColumnType::kText},
                       {u"CH_CREATION_DATE", ColumnType::kText},
                       {u"CH_BUG_LINKS", ColumnType::kText}},
                      u"",
                      u""});
      store.AddTable({u"CHANGE_ENTRY",
                      u"CE_ENTRY_ID",
                      {{u"CE_CHANGE_ID", ColumnType::kNumber},
                       {u"CE_FILE_NAME", ColumnType::kText},
                       {u"CE_WORKING_VERSION", ColumnType::kText},
                       {u"CE_CREATION_DATE", ColumnType::kText}},
                      u"",
                      u""});
      for (const long id : {3, 8, 9}) {
        // A defect that is already in the store keeps its own values; only a missing one is added
        // with these.
        if (!store.HasRow(u"BUG", id)) store.Insert(u"BUG", id, {{u"BG_STATUS", u"New"}, {u"BG_SUMMARY", u"Defect"}});
      }
    });
    requests_->ServeChanges(gateway_);
  }
  void TearDown() override {
    UnregisterChangeFactories();
    UninstallLinkItems();
    UninstallTraceItems();
    // The earlier table goes back only after the items are uninstalled, so they leave while the
    // table they were installed under is still in force.
    SetObjectTypeTable(previousTypes_);
    LinksAtTheGateway::TearDown();
  }
  // The type table that was in force before SetUp, held so that TearDown can put it back.
  IObjectTypeTable* previousTypes_ = nullptr;

  // Returns null both for a null object and for one that does not offer the interface. The result
  // of QueryInterface is not reported, so the caller has to check the pointer.
  template <class Face>
  static CComPtr<Face> As(IUnknown* object) {
    CComPtr<Face> face;
    if (object) object->QueryInterface(Face::kIid, reinterpret_cast<void**>(&face));
    return face;
  }
  // The result owns no memory and can be passed as a temporary, with no VariantClear afterwards.
  static VARIANT Number(LONG value) {
    VARIANT number;
    VariantInit(&number);
    number.vt = VT_I4;
    number.lVal = value;
    return number;
  }
  static VARIANT Null() {
    VARIANT null;
    VariantInit(&null);
    null.vt = VT_NULL;
    return null;
  }
  // Unlike the two helpers above, this one returns a VARIANT that owns a string, which the caller
  // frees with VariantClear.
  static VARIANT Text(const char16_t* text) {
    VARIANT value;
    VariantInit(&value);
    CBstr(text).CopyToVariant(&value);
    return value;
  }
  // An entity of the open project as its table's factory hands it out.
  CComPtr<IDispatch> EntityOf(const char16_t* factoryClass, LONG id) {
    // Returns null when the factory cannot be had, and records a test failure when the factory is
    // there but the item is not.
    CComPtr<IBaseFactory3> factory = Bound(factoryClass);
    CComPtr<IDispatch> item;
    if (factory) {
      EXPECT_EQ(factory->get_Item(Number(id), &item), S_OK);
    }
    return item;
  }
  // The product error of a failure: its code and its text.
  static std::pair<long, std::u16string> Refusal(HRESULT hr) {
    // HRESULT_CODE keeps the low 16 bits, so tests can compare with plain numbers such as 1304.
    // The text belongs to the thread, so the failing call should stand directly in the argument,
    // with no other call between them.
    return {static_cast<long>(HRESULT_CODE(hr)), TakeThreadErrorDescription()};
  }
};

}  // namespace qv::testing
