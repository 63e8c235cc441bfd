#pragma once
// A factory of one table over the base, as a factory class builds it: its
// list fetch sends the request with the table's server call (or takes the
// answers a test scripts), its items are entity objects bound to the
// factory's services and wrapped in the entity's automation object. And
// the answer intake of another table's factory, reached through the link.
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "client/core/factories/factory_registry.h"
#include "client/framework/entity_object/base_field_object.h"
#include "client/framework/factory/answer_intake.h"
#include "client/framework/factory/base_factory.h"
#include "client/idl/factory_base.h"
#include "platform/com/com_ptr.h"
#include "tests/client/support/factory_object.h"
#include "tests/client/support/scripted_object.h"
#include "tests/client/framework/fields/fields_fixture.h"

namespace qv::testing {

class TableFactory : public CBaseFactory {
 public:
  TableFactory(LONG type, const CBstr& table) : CBaseFactory(type, table) {}

  // Answers taken in order instead of the server's; empty: the server.
  std::deque<std::u16string> answers;
  // The requests the list fetch built.
  std::vector<std::u16string> requests;
  LONG limit = 60;
  // The table's list and fetch call.
  CProjectEntityServer::FetchMember fetch = &IQvServerApi::GetBugValue;

  HRESULT FetchList(FetchListParams& params) override {
    CFrec request;
    std::map<LONG, CBstr> levels;
    const bool grouped = BuildListRequest(params.filter, params.fields, limit, request, levels);
    request.Add(u"TABLE_NAME", TableName());
    requests.push_back(request.WriteText().Str());
    CBstr answer;
    if (!answers.empty()) {
      answer = CBstr(answers.front());
      answers.pop_front();
    } else {
      const HRESULT hr = CallServer(FetchCall(), request, answer);
      if (FAILED(hr)) return hr;
    }
    CFillFieldsParams fill(params, answer);
    fill.groupingRequested = grouped;
    fill.groupingFields = std::move(levels);
    return ReadListAnswer(fill);
  }

  HRESULT CreateItemObject(RefPtr<ICachedEntity>& item) override {
    const std::shared_ptr<CItemBinding> binding = ItemBinding();
    if (!binding) return E_FAIL;
    item = RefPtr<ICachedEntity>(new CFactoryEntity(binding));
    return S_OK;
  }

  HRESULT get_Item(const VARIANT& key, IDispatch** item) override {
    if (!item) return E_POINTER;
    *item = nullptr;
    CQvBaseField* entity = nullptr;
    RefPtr<ICachedEntity> held;
    const HRESULT hr = GetItem(key, &entity, &held);
    if (FAILED(hr)) return hr;
    const std::shared_ptr<CQvBaseField> shared(std::make_shared<RefPtr<ICachedEntity>>(held), entity);
    return CBaseFieldObject::Create(shared, item);
  }

  // Who removed what on the server.
  std::vector<std::u16string> removed;
  HRESULT BeforeRemoveItems(const CBstr& ids, const CBstr&, CFrec&) override {
    removed.push_back(ids.Str());
    return S_OK;
  }

  using CBaseFactory::ItemBinding;
  // The factory's own lock, for a test to see whether it is free.
  qv::locks::CriticalSection& FactoryLock() { return lock_; }

 protected:
  CProjectEntityServer::FetchMember FetchCall() const override { return fetch; }
  CProjectEntityServer::FetchMember PostCall() const override { return &IQvServerApi::PostBug; }
};

// The COM object of a factory that takes answer records of its table.
class IntakeFactory final : public FactoryObject, public IFactoryAnswerIntake {
 public:
  IntakeFactory(LONG type, const CBstr& table) : factory(type, table) {}

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (ppv && riid == IFactoryAnswerIntake::kIid) {
      *ppv = static_cast<IFactoryAnswerIntake*>(this);
      AddRef();
      return S_OK;
    }
    return FactoryObject::QueryInterface(riid, ppv);
  }
  ULONG AddRef() override { return FactoryObject::AddRef(); }
  ULONG Release() override { return FactoryObject::Release(); }
  HRESULT get_Item(VARIANT key, IDispatch** item) override { return factory.get_Item(key, item); }
  // The link travels by address in an empty VARIANT; a factory of the
  // connection itself is owned by the id -1 of its own table.
  HRESULT InitializeFactoryEx(VARIANT link) override {
    if (link.vt != VT_EMPTY || !link.byref) return E_INVALIDARG;
    VARIANT owner;
    VariantInit(&owner);
    owner.vt = VT_I4;
    owner.lVal = -1;
    return factory.InitializeFactory(factory.TypeCode(), owner, false, *static_cast<const CRemApiLinkXPtr*>(link.byref));
  }
  HRESULT InitializeFactory(LONG ownerType, VARIANT ownerKey, VARIANT_BOOL ownerIsVirtual,
                            const CRemApiLinkXPtr& link) override {
    factory.InitializeFactory(ownerType, ownerKey, ownerIsVirtual == VARIANT_TRUE, link);
    return S_OK;
  }
  HRESULT TakeAnswerText(BSTR text) override {
    ++taken;
    return factory.TakeAnswerText(CBstr(text));
  }

  TableFactory factory;
  int taken = 0;
};

// A customization whose field rows the test gives and that names no table
// as hiding data; its Types, when it has default subtypes, give them by
// table.
class FactoryCustomization : public RowsCustomization {
 public:
  std::map<std::u16string, std::u16string> defaultSubtypes;

  HRESULT QueryDispatch(IDispatch** customization) override {
    CComPtr<IList> none;
    CVariantList::CreateList(&none);
    CComPtr<IDispatch> tables(static_cast<IDispatch*>(none.get()));
    auto* object = new ScriptedObject();
    object->members[u"SupportsDataHidingFilterEntitiesTables"] = [tables](const std::vector<VARIANT>&,
                                                                            VARIANT* result) {
      result->vt = VT_DISPATCH;
      result->pdispVal = tables.get();
      tables->AddRef();
      return S_OK;
    };
    if (!defaultSubtypes.empty()) {
      const auto subtypes = defaultSubtypes;
      auto* types = new ScriptedObject();
      types->members[u"GetDefaultSubtype"] = [subtypes](const std::vector<VARIANT>& args, VARIANT* result) {
        const auto found = subtypes.find(CBstr::FromVariant(args.at(0)));
        if (found == subtypes.end()) return E_INVALIDARG;
        VARIANT id;
        VariantInit(&id);
        CBstr(found->second).CopyToVariant(&id);
        result->vt = VT_DISPATCH;
        result->pdispVal = NewPropertyObject(u"ID", id);
        VariantClear(&id);
        return S_OK;
      };
      types->AddRef();
      CComPtr<IDispatch> held(types);
      types->Release();
      object->members[u"Types"] = [held](const std::vector<VARIANT>&, VARIANT* result) {
        result->vt = VT_DISPATCH;
        result->pdispVal = held.get();
        held->AddRef();
        return S_OK;
      };
    }
    object->AddRef();
    *customization = object;
    return S_OK;
  }
};

// The fields of the BUG table (system ones, an active and an inactive user
// field and a virtual one), and a few of the TEST and REQ tables.
inline std::vector<std::vector<CBstr>> BugFieldRows() {
  return {
      Field(u"BG_BUG_ID", u"BUG", {{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}}),
      Field(u"BG_STATUS", u"BUG",
            {{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}, {u"SF_IS_CANFILTER", u"Y"}}),
      Field(u"BG_SUMMARY", u"BUG", {{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}}),
      Field(u"BG_USER_01", u"BUG", {{u"SF_IS_SYSTEM", u"N"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}}),
      Field(u"BG_USER_02", u"BUG", {{u"SF_IS_SYSTEM", u"N"}, {u"SF_IS_ACTIVE", u"N"}, {u"SF_IS_VIRTUAL", u"N"}}),
      Field(u"BG_LINKED", u"BUG", {{u"SF_IS_SYSTEM", u"N"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"Y"}}),
      Field(u"TS_NAME", u"TEST", {{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}}),
      Field(u"RQ_REQ_ID", u"REQ", {{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}}),
      Field(u"RQ_FATHER_ID", u"REQ", {{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}}),
      Field(u"RQ_REQ_STATUS", u"REQ", {{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}}),
  };
}

// Makes the TEST table's factories intake factories while it lives; the
// last one made is kept.
class TestFactoryIntake {
 public:
  TestFactoryIntake() {
    RegisterFactoryCreator(u"CTestFactory", [this](const EntityTypeInfo*, IUnknown** made) {
      auto* factory = new IntakeFactory(10, u"TEST");
      factory->AddRef();
      last = factory;
      *made = static_cast<IBaseFactory3*>(factory);
      return S_OK;
    });
  }
  ~TestFactoryIntake() { RegisterFactoryCreator(u"CTestFactory", {}); }
  TestFactoryIntake(const TestFactoryIntake&) = delete;
  TestFactoryIntake& operator=(const TestFactoryIntake&) = delete;

  IntakeFactory* last = nullptr;
};

// A VARIANT of a number; of a text.
inline VARIANT Key(LONG id) {
  VARIANT key;
  VariantInit(&key);
  key.vt = VT_I4;
  key.lVal = id;
  return key;
}

// The entries of the first record of a text.
inline std::u16string EntryOf(const std::u16string& text, std::u16string_view name) {
  CFrec reader{CBstr(text)};
  reader.ReadRecord();
  return reader.Exists(name) ? reader.Get(name).Str() : u"(none)";
}

}  // namespace qv::testing
