/*
 * Builds a requirement factory that tests can drive without a real project: a scripted
 * customization, the column descriptions of REQ and a small stored tree. The rows of kTypes become
 * type objects, which ReqCustomization hangs on the base customization beside the field and RBT
 * answers. SetUp puts the customization, registry and extra columns in place, runs the base
 * set-up, and only then fills the store, registers the factories and asks the connection for the
 * one under test. TearDown lets go of entities and factory before it undoes those registrations.
 * The customization shares rbt_ and transient_ with the fixture, so a test can change them after
 * SetUp and still be heard.
 */
#include "tests/client/entities/requirements/req_entity/req_fixture.h"

#include <algorithm>

#include "client/core/values/variant_list.h"
#include "client/idl/customization_types.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "client/entities/requirements/req_entity/req_factory.h"
#include "client/framework/factory_template/factory_object.h"
#include "client/framework/link_factories/trace_factory.h"
#include "client/framework/subscriptions/subscription_registry.h"
#include "platform/automation/bstr.h"
#include "tests/client/support/scripted_object.h"
#include "tests/client/support/variant_args.h"

namespace qv::testing {
namespace {

using gateway::ColumnType;

struct TypeField {
  const char16_t* column;
  bool required;
};

// FakeReqType keeps a pointer to its row and reads it on each call, so a row must outlive the type
// objects made from it. The static kTypes array ensures that.
struct TypeRow {
  LONG id;
  const char16_t* name;
  bool covered;
  LONG analysis;
  std::vector<TypeField> fields;
};
// The ids have gaps, so a row is found by comparing ids and not by index: id 3 is the third row
// and there is no row for 2. Folder is the one type without direct coverage, and Functional the
// one with a risk analysis type other than 0.
const TypeRow kTypes[] = {{0, u"Undefined", true, 0, {}},
                          {1, u"Folder", false, 0, {}},
                          {3, u"Functional", true, 2, {{u"RQ_REQ_NAME", true}, {u"RQ_REQ_PATH", false}}},
                          {7, u"Business Model", true, 0, {{u"RQ_REQ_NAME", false}}}};

// A typed field of a type as the customization's are read: its Field's
// ColumnName and its IsRequired.
IDispatch* NewTypedField(const TypeField& field) {
  auto* typed = new ScriptedObject();
  // The column is captured by value here and again in the inner object, so a Field a caller keeps
  // still answers after its typed field is gone. Each read of Field makes a new object.
  typed->members[u"Field"] = [column = std::u16string(field.column)](const std::vector<VARIANT>&, VARIANT* result) {
    auto* named = new ScriptedObject();
    named->members[u"ColumnName"] = [column](const std::vector<VARIANT>&, VARIANT* text) {
      text->vt = VT_BSTR;
      text->bstrVal = qv::AllocBstr(column);
      return S_OK;
    };
    named->AddRef();
    result->vt = VT_DISPATCH;
    result->pdispVal = named;
    return S_OK;
  };
  typed->members[u"IsRequired"] = [required = field.required](const std::vector<VARIANT>&, VARIANT* result) {
    result->vt = VT_BOOL;
    result->boolVal = required ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  };
  // This reference belongs to the caller, who passes it on in a VARIANT or an out pointer without
  // another AddRef.
  typed->AddRef();
  return typed;
}

// A requirement type of the customization, answering its interface (as the
// requirement type view needs) with the row's values.
class FakeReqType : public CComObjectRootEx<CComMultiThreadModel>, public IDispatchImpl<ICustomizationReqType3> {
 public:
  // The base interfaces and IDispatch are answered through ICustomizationReqType3, so the one
  // implementation below serves callers that ask for an earlier interface.
  QV_INTERFACE_MAP_BEGIN(FakeReqType)
    QV_INTERFACE(ICustomizationReqType3)
    QV_INTERFACE_AS(ICustomizationReqType2, ICustomizationReqType3)
    QV_INTERFACE_AS(ICustomizationReqType, ICustomizationReqType3)
    QV_INTERFACE_AS(ICustomizationType, ICustomizationReqType3)
    QV_INTERFACE_AS(IDispatch, ICustomizationReqType3)
  QV_INTERFACE_MAP_END()

  const TypeRow* row = nullptr;

  HRESULT get_ID(LONG* v) override { return *v = row->id, S_OK; }
  HRESULT get_Name(BSTR* v) override { return *v = qv::AllocBstr(row->name), S_OK; }
  // The type is read-only: this and the other setters, AddField and RemoveField refuse with
  // E_UNEXPECTED, so a write shows up as a failed call and leaves the row unchanged.
  HRESULT put_Name(BSTR) override { return E_UNEXPECTED; }
  // Makes a new list with new field objects on each call. A type without fields, such as Folder,
  // gives an empty list and still S_OK.
  HRESULT get_Fields(IList** v) override {
    CVariantList::CreateList(v);
    for (const TypeField& field : row->fields) {
      VARIANT item;
      VariantInit(&item);
      item.vt = VT_DISPATCH;
      item.pdispVal = NewTypedField(field);
      (*v)->Add(item);
      // Gives back the loop's own reference, the one NewTypedField took for its caller.
      VariantClear(&item);
    }
    return S_OK;
  }
  // Looks the column up in the row's own fields. For type 3, RQ_REQ_PATH gives a field whose
  // IsRequired is false; for type 7 the same name gives E_INVALIDARG and a null pointer.
  HRESULT get_Field(BSTR name, IDispatch** v) override {
    *v = nullptr;
    for (const TypeField& field : row->fields) {
      if (qv::BstrView(name) == field.column) return *v = NewTypedField(field), S_OK;
    }
    return E_INVALIDARG;
  }
  HRESULT AddField(BSTR, IDispatch**) override { return E_UNEXPECTED; }
  HRESULT RemoveField(BSTR) override { return E_UNEXPECTED; }
  // S_FALSE passes a SUCCEEDED check, so a caller has to look at the pointer to learn that there
  // is no icon.
  HRESULT get_Icon(IStream** v) override { return *v = nullptr, S_FALSE; }
  HRESULT put_Icon(IStream*) override { return E_UNEXPECTED; }
  HRESULT get_EditingControl(BSTR* v) override { return *v = qv::AllocBstr(u""), S_OK; }
  HRESULT put_EditingControl(BSTR) override { return E_UNEXPECTED; }
  HRESULT get_Prefix(BSTR* v) override { return *v = qv::AllocBstr(u""), S_OK; }
  HRESULT put_Prefix(BSTR) override { return E_UNEXPECTED; }
  HRESULT get_HasDirectCoverage(VARIANT_BOOL* v) override {
    // VARIANT_TRUE is -1 and not 1, so the bool is mapped explicitly instead of being assigned.
    return *v = row->covered ? VARIANT_TRUE : VARIANT_FALSE, S_OK;
  }
  HRESULT put_HasDirectCoverage(VARIANT_BOOL) override { return E_UNEXPECTED; }
  HRESULT get_RiskAnalysisType(LONG* v) override { return *v = row->analysis, S_OK; }
  HRESULT put_RiskAnalysisType(LONG) override { return E_UNEXPECTED; }
  HRESULT get_IsTemplate(VARIANT_BOOL* v) override { return *v = VARIANT_FALSE, S_OK; }
  HRESULT get_RichTextTemplate(BSTR* v) override { return *v = qv::AllocBstr(u""), S_OK; }
  HRESULT put_RichTextTemplate(BSTR) override { return E_UNEXPECTED; }
};

IDispatch* NewType(const TypeRow& row) {
  CComObject<FakeReqType>* type = nullptr;
  CComObject<FakeReqType>::CreateInstance(&type);
  // CreateInstance hands back an object with no reference and a null row. The row has to be set
  // before anyone calls a getter, since the getters dereference it unchecked; the AddRef after it
  // makes the reference the caller receives.
  type->row = &row;
  type->AddRef();
  return static_cast<ICustomizationReqType3*>(type);
}

// The factory fixture's customization with the requirement types of
// kTypes (entity type 0) in its Types.
class ReqCustomization final : public FactoryCustomization {
 public:
  ReqCustomization(std::shared_ptr<RbtSetUp> rbt, std::shared_ptr<std::set<std::u16string>> transient)
      : rbt_(std::move(rbt)), transient_(std::move(transient)) {}

  // Lets the base class make the customization, then sets Types, Fields and RBT on that same
  // object. If the base fails, its error is passed on and nothing is added.
  HRESULT QueryDispatch(IDispatch** customization) override {
    const HRESULT hr = FactoryCustomization::QueryDispatch(customization);
    if (FAILED(hr)) return hr;
    // This holds only while the base class hands out a ScriptedObject; the cast does no check at
    // run time.
    auto* object = static_cast<ScriptedObject*>(*customization);
    auto* types = new ScriptedObject();
    types->members[u"GetEntityCustomizationType"] = [](const std::vector<VARIANT>& args, VARIANT* result) {
      // The entity type, then the type's number.
      if (args.size() != 2 || args.at(0).lVal != 0) return E_INVALIDARG;
      // With arguments (0, 3) this gives the Functional type; (0, 2) matches no row and ends in
      // E_INVALIDARG, as does an entity type other than 0.
      for (const TypeRow& row : kTypes) {
        if (row.id != args.at(1).lVal) continue;
        result->vt = VT_DISPATCH;
        result->pdispVal = NewType(row);
        return S_OK;
      }
      return E_INVALIDARG;
    };
    // Ignores its arguments and lists the whole of kTypes in table order, Undefined included.
    types->members[u"GetEntityCustomizationTypes"] = [](const std::vector<VARIANT>&, VARIANT* result) {
      IList* list = nullptr;
      CVariantList::CreateList(&list);
      for (const TypeRow& row : kTypes) {
        VARIANT item;
        VariantInit(&item);
        item.vt = VT_DISPATCH;
        item.pdispVal = NewType(row);
        list->Add(item);
        VariantClear(&item);
      }
      result->vt = VT_DISPATCH;
      // The reference from CreateList moves into the result, so no AddRef is needed here.
      result->pdispVal = list;
      return S_OK;
    };
    // The object is held by a temporary reference until the smart pointer has its own; the Release
    // then leaves the pointer as sole owner.
    types->AddRef();
    CComPtr<IDispatch> held(types);
    types->Release();
    object->members[u"Types"] = [held](const std::vector<VARIANT>&, VARIANT* result) {
      result->vt = VT_DISPATCH;
      result->pdispVal = held.get();
      // The closure keeps its reference for later reads, so each caller needs one of its own.
      // Unlike the type objects, the same Types object is returned every time.
      held->AddRef();
      return S_OK;
    };
    // Fields: FieldExists and Field (table, name) of REQ, a field's
    // IsTransient as the set says.
    auto* fields = new ScriptedObject();
    // Only the columns in the shared set exist here. The set is looked up at call time: while it
    // is empty each REQ column answers false, and a column a test inserts later answers true.
    fields->members[u"FieldExists"] = [transient = transient_](const std::vector<VARIANT>& args, VARIANT* result) {
      if (args.size() != 2 || CBstr::FromVariant(args.at(0)) != u"REQ") return E_INVALIDARG;
      result->vt = VT_BOOL;
      result->boolVal = transient->count(CBstr::FromVariant(args.at(1))) ? VARIANT_TRUE : VARIANT_FALSE;
      return S_OK;
    };
    // A column outside the set fails, so any field handed out is a transient one and IsTransient
    // can be a constant.
    fields->members[u"Field"] = [transient = transient_](const std::vector<VARIANT>& args, VARIANT* result) {
      if (args.size() != 2 || !transient->count(CBstr::FromVariant(args.at(1)))) return E_INVALIDARG;
      auto* field = new ScriptedObject();
      field->members[u"IsTransient"] = [](const std::vector<VARIANT>&, VARIANT* flag) {
        flag->vt = VT_BOOL;
        flag->boolVal = VARIANT_TRUE;
        return S_OK;
      };
      field->AddRef();
      result->vt = VT_DISPATCH;
      result->pdispVal = field;
      return S_OK;
    };
    fields->AddRef();
    CComPtr<IDispatch> heldFields(fields);
    fields->Release();
    object->members[u"Fields"] = [heldFields](const std::vector<VARIANT>&, VARIANT* result) {
      result->vt = VT_DISPATCH;
      result->pdispVal = heldFields.get();
      heldFields->AddRef();
      return S_OK;
    };
    object->members[u"RBT"] = [rbt = rbt_](const std::vector<VARIANT>&, VARIANT* result) {
      result->vt = VT_DISPATCH;
      result->pdispVal = rbt->dispatch.get();
      // The dispatch is read when RBT is asked for and is dereferenced unchecked, so it has to be
      // set by then; SetUp loads rbt_ before it makes this customization.
      result->pdispVal->AddRef();
      return S_OK;
    };
    return S_OK;
  }

 private:
  std::shared_ptr<RbtSetUp> rbt_;
  std::shared_ptr<std::set<std::u16string>> transient_;
};

// The columns of REQ the tests use beside the fixture's.
constexpr const char16_t* kReqColumns[] = {
    u"RQ_ORDER_ID", u"RQ_REQ_NAME", u"RQ_TYPE_ID", u"RQ_NO_OF_SONS", u"RQ_TARGET_REL", u"RQ_TARGET_RCYC",
    u"RQ_REQ_REVIEWED", u"RQ_ISTEMPLATE", u"COVER_COUNT", u"RQ_HAS_LINKAGE", u"HAS_TRACED_TO", u"HAS_TRACED_FROM",
    u"RQ_REQ_PATH", u"RQ_HAS_RICH_CONTENT", u"RQ_RBT_ASSESSMENT_DATA", u"RQ_RBT_ANALYSIS_RESULT_DATA",
    u"RQ_RBT_ANALYSIS_SETUP_DATA", u"RQ_RBT_LAST_ANALYSIS_DATE", u"RQ_RBT_BSNS_IMPACT", u"RQ_RBT_FAIL_PROB",
    u"RQ_RBT_FUNC_CMPLX", u"RQ_RBT_RISK", u"RQ_RBT_USE_CUSTOM_BSNS_IMPACT", u"RQ_RBT_USE_CUSTOM_FAIL_PROB",
    u"RQ_RBT_USE_CUSTOM_FUNC_CMPLX", u"RQ_RBT_USE_CUSTOM_RISK", u"RQ_RBT_CUSTOM_BSNS_IMPACT",
    u"RQ_RBT_CUSTOM_FAIL_PROB", u"RQ_RBT_CUSTOM_FUNC_CMPLX", u"RQ_RBT_CUSTOM_RISK", u"RQ_RBT_EFFECTIVE_BSNS_IMPACT",
    u"RQ_RBT_EFFECTIVE_FAIL_PROB", u"RQ_RBT_EFFECTIVE_FUNC_CMPLX", u"RQ_RBT_EFFECTIVE_RISK",
    u"RQ_RBT_ANALYSIS_PARENT_REQ_ID", u"RQ_REQ_RICH_CONTENT"};

std::vector<CBstr> ReqField(const char16_t* column, const char16_t* table = u"REQ") {
  return Field(column, table, {{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}});
}

}  // namespace

std::vector<std::vector<CBstr>> RequirementsAtTheGateway::FieldRows() const {
  std::vector<std::vector<CBstr>> rows;
  // The requirement's id and father as the server describes them: numbers
  // a list may be filtered on.
  for (std::vector<CBstr>& row : BugFieldRows()) {
    // The column name is looked for in any cell of the row. The base rows for the id and father
    // are dropped, because the loop below describes these two again and they would otherwise
    // appear twice.
    const bool idOrFather = std::find(row.begin(), row.end(), CBstr(u"RQ_REQ_ID")) != row.end() ||
                            std::find(row.begin(), row.end(), CBstr(u"RQ_FATHER_ID")) != row.end();
    if (!idOrFather) rows.push_back(std::move(row));
  }
  for (const char16_t* column : {u"RQ_REQ_ID", u"RQ_FATHER_ID"}) {
    rows.push_back(Field(column, u"REQ",
                         {{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"},
                          {u"SF_IS_CANFILTER", u"Y"}, {u"SF_COLUMN_TYPE", u"number"}}));
  }
  for (const char16_t* column : kReqColumns) rows.push_back(ReqField(column));
  return rows;
}

void RequirementsAtTheGateway::SetUp() {
  ASSERT_EQ(rbt_->Load(RbtSection{}), S_OK);
  // The customization, the registry maker and the extra columns are set ahead of the base SetUp;
  // the store rows are written after it.
  customization_ = std::make_shared<ReqCustomization>(rbt_, transient_);
  // Open requirements hear the events others send them.
  maker_->makeRegistry = [] { return std::make_unique<CSubscriptionRegistry>(); };
  for (const char16_t* column : kReqColumns) moreReqColumns_.emplace_back(column, ColumnType::kText);
  // A fatal assertion returns only from the function it stands in. This wrapper makes a failure in
  // the base SetUp end this one too, before it touches the store.
  ASSERT_NO_FATAL_FAILURE(FactoryClassAtTheGateway::SetUp());
  // The root above the fixture's tree; orders, names and types of all.
  store_.Insert(u"REQ", 0, {{u"RQ_FATHER_ID", u"-1"}, {u"RQ_ORDER_ID", u"1"}, {u"RQ_REQ_NAME", u"Requirements"},
                            {u"RQ_TYPE_ID", u"1"}, {u"RQ_NO_OF_SONS", u"1"}});
  // The son counts match the tree: folder 1 has 2 and 4, requirement 2 has 3, and the others have
  // none. Within folder 1 the order ids put Logout (1) before Login (4), the reverse of their ids.
  const struct {
    long id;
    const char16_t* order;
    const char16_t* name;
    const char16_t* type;
    const char16_t* sons;
  } rows[] = {{1, u"2", u"Folder A", u"1", u"2"}, {2, u"4", u"Login", u"3", u"1"}, {3, u"1", u"Password", u"3", u"0"},
              {4, u"1", u"Logout", u"3", u"0"}};
  for (const auto& row : rows) {
    store_.Update(u"REQ", row.id, u"RQ_ORDER_ID", row.order);
    store_.Update(u"REQ", row.id, u"RQ_REQ_NAME", row.name);
    store_.Update(u"REQ", row.id, u"RQ_TYPE_ID", row.type);
    store_.Update(u"REQ", row.id, u"RQ_NO_OF_SONS", row.sons);
    store_.Update(u"REQ", row.id, u"COVER_COUNT", u"0");
  }
  requests_->ServePosts(gateway_, {});
  requests_->ServeRequirements(gateway_);
  RegisterFactoryClasses();
  InstallLinkFactoryClasses();
  requirements::RegisterReqFactory();
  // Installed through a free function and not on a fixture member, so TearDown has to reset it or
  // it would reach into the next test.
  SetReqCycleReleases(cycles_);
  CComPtr<IDispatch> factory;
  ASSERT_EQ(connectionObject_->Link().GetReqFactory(&factory), S_OK);
  ASSERT_EQ(factory->QueryInterface(IBaseFactory3::kIid, reinterpret_cast<void**>(&factory_)), S_OK);
}

void RequirementsAtTheGateway::TearDown() {
  // Entities go first and the factory next, while the classes and the base fixture they came from
  // are still in place.
  held_.clear();
  factory_ = CComPtr<IBaseFactory3>();
  SetReqCycleReleases(nullptr);
  requirements::UnregisterReqFactory();
  UninstallLinkFactoryClasses();
  UnregisterFactoryClasses();
  FactoryClassAtTheGateway::TearDown();
}

// Reaches the entity behind the automation layer, through the factory's core. Gives null when the
// factory lacks the template interface, the item can't be fetched or the entity is no CQvBaseReq.
requirements::CQvBaseReq* RequirementsAtTheGateway::Requirement(LONG id) {
  CComPtr<IFactoryTemplate> object;
  if (FAILED(factory_->QueryInterface(IFactoryTemplate::kIid, reinterpret_cast<void**>(&object)))) return nullptr;
  CQvBaseField* entity = nullptr;
  RefPtr<ICachedEntity> ref;
  VARIANT key = NumberArg(id);
  if (FAILED(object->Core().GetItem(key, &entity, &ref))) return nullptr;
  // The returned pointer is raw; this reference keeps its entity alive until TearDown clears
  // held_.
  held_.push_back(ref);
  return dynamic_cast<requirements::CQvBaseReq*>(entity);
}

// A failed fetch is recorded but doesn't stop the test, and the result is then an empty pointer.
CComPtr<IBaseField> RequirementsAtTheGateway::Item(LONG id) {
  CComPtr<IDispatch> item;
  EXPECT_EQ(factory_->get_Item(NumberArg(id), &item), S_OK);
  CComPtr<IBaseField> field;
  if (item) item->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&field));
  return field;
}

HRESULT RequirementsAtTheGateway::Put(IBaseField* item, const char16_t* field, const VARIANT& value) {
  BSTR name = qv::AllocBstr(field);
  // The name is freed whether or not the put succeeds; the value stays the caller's to clear.
  const HRESULT hr = item->put_Field(name, value);
  SysFreeString(name);
  return hr;
}

HRESULT RequirementsAtTheGateway::PutText(IBaseField* item, const char16_t* field, const char16_t* text) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BSTR;
  value.bstrVal = qv::AllocBstr(text);
  const HRESULT hr = Put(item, field, value);
  VariantClear(&value);
  return hr;
}

std::u16string RequirementsAtTheGateway::Read(IBaseField* item, const char16_t* field) {
  BSTR name = qv::AllocBstr(field);
  VARIANT value;
  VariantInit(&value);
  const HRESULT hr = item->get_Field(name, &value);
  SysFreeString(name);
  // The marker text lets a test tell a failed read from a field that is empty.
  if (FAILED(hr)) return u"(failed)";
  std::u16string text = CBstr::FromVariant(value);
  VariantClear(&value);
  return text;
}

}  // namespace qv::testing
