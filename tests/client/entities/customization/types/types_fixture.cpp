/*
 * Runs a real customization core against an in-process server, so that the types sections can be
 * loaded and reloaded without a network. TypesTest first registers the section makers and fills
 * the sample sections; Load then builds the core over a TypesServer, which passes data requests to
 * sections_ and named calls to operations_. The "Fields" section is a fake whose scripted objects
 * are built from a table of shapes and replaced at each load. The makers sit in a registry that
 * outlives a single test, so the destructor stops the core and then takes them out again.
 */
#include "tests/client/entities/customization/types/types_fixture.h"

#include "client/core/errors/global_errors.h"
#include "client/core/values/variant_list.h"
#include "client/entities/customization/section_registry.h"
#include "client/entities/customization/types/install.h"
#include "tests/client/support/thread_error.h"

namespace qv::testing {
namespace {

using customization::ICustomizationServer;

// The server of the tests: data requests to the sections, named calls to
// the types questions.
class TypesServer final : public ICustomizationServer {
 public:
  // Only references are kept, so both stores must outlive the server and its clones; in TypesTest
  // the destructor stops and drops core_ while they still exist.
  TypesServer(gateway::CustomizationServer& sections, gateway::TypesOperations& operations)
      : sections_(sections), operations_(operations) {}
  HRESULT GetData(const CBstr& request, CBstr& answer) override {
    try {
      answer = CBstr(sections_.Answer(request.Str()));
      return S_OK;
    } catch (const std::exception&) {
      return E_FAIL;
    }
  }
  // A ServedError keeps its code and description by way of Global::MakeError, which is what lets
  // tests compare both. Other standard exceptions shrink to a bare E_FAIL, so that none crosses
  // the HRESULT interface.
  HRESULT Call(const CBstr& operation, const CBstr& request, CBstr& answer) override {
    try {
      answer = CBstr(operations_.Answer(operation.Str(), request.Str()));
      return S_OK;
    } catch (const gateway::TypesOperations::ServedError& error) {
      return Global::MakeError(static_cast<HRESULT>(error.code), error.description.c_str(), IID_NULL, IID_NULL);
    } catch (const std::exception&) {
      return E_FAIL;
    }
  }
  // The copy shares the same two stores, so it also sees sections that a test sets later.
  HRESULT Clone(std::unique_ptr<ICustomizationServer>& copy) override {
    copy = std::make_unique<TypesServer>(sections_, operations_);
    return S_OK;
  }

 private:
  gateway::CustomizationServer& sections_;
  gateway::TypesOperations& operations_;
};

// A value the member answers copies of; the object owns it.
struct Kept {
  VARIANT value;
  // Takes the VARIANT over bit by bit without copying its content, so the caller must not clear it
  // afterwards. Copies of Kept are forbidden because two owners would free the same string.
  explicit Kept(VARIANT taken) : value(taken) {}
  ~Kept() { VariantClear(&value); }
  Kept(const Kept&) = delete;
  Kept& operator=(const Kept&) = delete;
};

// Takes ownership of value. The lambda shares one Kept, so it can be copied although Kept cannot,
// and the value is cleared when the last copy of the lambda goes.
void Put(ScriptedObject& object, const std::u16string& name, VARIANT value) {
  auto kept = std::make_shared<Kept>(value);
  object.members[name] = [kept](const std::vector<VARIANT>&, VARIANT* result) {
    // Each reader gets its own copy to clear. VariantCopy clears the target first, so result has
    // to be an initialised VARIANT.
    return VariantCopy(result, &kept->value);
  };
}

VARIANT Text(const std::u16string& text) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BSTR;
  value.bstrVal = CBstr(text).AllocSysString();
  return value;
}

VARIANT Flag(bool flag) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BOOL;
  value.boolVal = flag ? VARIANT_TRUE : VARIANT_FALSE;
  return value;
}

std::u16string TextArg(const VARIANT& value) { return CBstr::FromVariant(value); }

}  // namespace

// The flags stand in the order system, active, cross-subtype. RQ_REQ_NAME is the inactive one, and
// TS_STEPS belongs only to the subtypes that list it.
std::vector<FakeFieldShape> SampleFields() {
  return {
      {u"REQ", u"RQ_REQ_STATUS", true, true, false},   {u"REQ", u"RQ_REQ_TYPE", true, true, false},
      {u"REQ", u"RQ_REQ_PRIORITY", true, true, false}, {u"REQ", u"RQ_USER_01", false, true, false},
      {u"REQ", u"RQ_REQ_NAME", true, false, false},    {u"TEST", u"TS_NAME", true, true, true},
      {u"TEST", u"TS_STEPS", false, true, false},      {u"TEST", u"TS_SUBJECT", true, true, true},
  };
}

FakeFieldsSection::FakeFieldsSection(std::vector<FakeFieldShape> shapes)
    : CCustomizationSection(*customization::FindSection(u"Fields")), shapes_(std::move(shapes)) {
  Build();
}

// Makes new objects for the same shapes. A field object handed out earlier lives on with its
// holder but is no longer the one FieldOf returns.
void FakeFieldsSection::Build() {
  fields_.clear();
  for (const FakeFieldShape& shape : shapes_) {
    auto* field = new ScriptedObject();
    // Holds the object while its members are set; the map takes its own reference before the
    // Release below drops this one.
    field->AddRef();
    Put(*field, u"TableName", Text(shape.table));
    Put(*field, u"ColumnName", Text(shape.column));
    Put(*field, u"IsSystem", Flag(shape.system));
    Put(*field, u"IsActive", Flag(shape.active));
    Put(*field, u"IsCrossSubtype", Flag(shape.crossSubtype));
    fields_[{shape.table, shape.column}] = field;
    field->Release();
  }
  auto* object = new ScriptedObject();
  object->AddRef();
  // The members look fields up through the section when called, so an automation object from
  // before a reload answers the current fields. It must not be called after the section is gone.
  auto* self = this;
  object->members[u"FieldExists"] = [self](const std::vector<VARIANT>& args, VARIANT* result) {
    *result = Flag(self->FieldOf(TextArg(args.at(0)), TextArg(args.at(1))) != nullptr);
    return S_OK;
  };
  object->members[u"Field"] = [self](const std::vector<VARIANT>& args, VARIANT* result) {
    IDispatch* field = self->FieldOf(TextArg(args.at(0)), TextArg(args.at(1)));
    if (!field) return E_INVALIDARG;
    result->vt = VT_DISPATCH;
    result->pdispVal = field;
    // FieldOf lends its pointer, while the VARIANT handed back owns a reference.
    field->AddRef();
    return S_OK;
  };
  object->members[u"Fields"] = [self](const std::vector<VARIANT>& args, VARIANT* result) {
    CComPtr<IList> list;
    CVariantList::CreateList(&list);
    // The map is keyed by table and column, so a table's fields come sorted by column: REQ starts
    // with RQ_REQ_NAME although its shape is listed last. An unknown table gives an empty list.
    for (const auto& [key, field] : self->fields_) {
      if (key.first != TextArg(args.at(0))) continue;
      VARIANT item;
      VariantInit(&item);
      item.vt = VT_DISPATCH;
      // The item borrows the map's reference and so is not cleared; clearing it would release a
      // reference the map still counts on.
      item.pdispVal = field.get();
      list->Add(item);
    }
    result->vt = VT_DISPATCH;
    result->pdispVal = list.Detach();
    return S_OK;
  };
  object_ = object;
  object->Release();
}

HRESULT FakeFieldsSection::LoadRows(customization::SectionData&) {
  ++loads;
  Build();
  return S_OK;
}

HRESULT FakeFieldsSection::QueryDispatch(IDispatch** object) {
  *object = CComPtr<IDispatch>(object_).Detach();
  return S_OK;
}

// The pointer is borrowed and null for an unknown column; a caller that keeps it past the next
// Build needs its own reference.
IDispatch* FakeFieldsSection::FieldOf(const std::u16string& table, const std::u16string& column) {
  const auto found = fields_.find({table, column});
  return found == fields_.end() ? nullptr : found->second.get();
}

TypesTest::TypesTest() {
  customization::types::InstallTypesSections();
  // The maker captures this and leaves the section just made in fields_, where a test can reach
  // it.
  customization::RegisterSectionMaker(u"Fields", [this]() {
    fields_ = std::make_shared<FakeFieldsSection>(SampleFields());
    return fields_;
  });
  SetFieldsDigest(u"f1");
  gateway::SetSampleTypesSections(sections_);
}

TypesTest::~TypesTest() {
  // A test may end without Load, which leaves core_ null.
  if (core_) core_->Stop(1000);
  core_.reset();
  for (const char16_t* name : {u"Types", u"Relations", u"EntitiesMetadata", u"EntityAttributes",
                               u"ReportProjectTemplates", u"Fields"}) {
    // An empty maker removes the entry; the "Fields" one would otherwise keep a pointer to this
    // destroyed fixture.
    customization::RegisterSectionMaker(name, {});
  }
}

void TypesTest::SetFieldsDigest(const std::u16string& digest) { sections_.SetSection(u"Fields", digest, u""); }

void TypesTest::Load() {
  customization::CustomizationSetup setup;
  // Tests read the sections as soon as Load returns, so the load must not be left to the
  // background.
  setup.backgroundLoad = false;
  core_ = std::make_shared<customization::CCustomization>(std::make_unique<TypesServer>(sections_, operations_), setup);
  ASSERT_EQ(core_->InitSections(), S_OK);
  const HRESULT hr = core_->StartAsyncLoad();
  ASSERT_EQ(hr, S_OK) << TakeThreadErrorDescription().size();
}

// Loads into the same core_, so objects taken before can be compared with those after.
HRESULT TypesTest::Reload() { return core_->Load(); }

CComPtr<IDispatch> TypesTest::Section(const char16_t* name) {
  CComPtr<IDispatch> object;
  EXPECT_EQ(core_->GetSection(name, name, &object), S_OK) << std::u16string(name).size();
  return object;
}

std::pair<unsigned, std::u16string> TypesTest::Error(HRESULT hr) { return ProductErrorOf(hr); }

}  // namespace qv::testing
