// Step "test plan": a test made in a folder and the manual tests listed; a
// test's parameter and design steps; one test made to use another (asset
// relations); a resource's file up and back.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "samples/sample_calls.h"
#include "samples/session_steps.h"

namespace sample {
namespace {

// A new test in a folder of the test plan, made from its name, type,
// designer and folder, then the manual tests through the test factory's
// filter, each by its name.
bool AddAndListFolderTests(IQvConnection* connection) {
  VARIANT value;
  CComPtr<IDispatch> factory = ObjectStep("TestFactory", connection, u"TestFactory");
  if (!factory) return false;
  SAFEARRAY* data = SafeArrayCreateVector(VT_VARIANT, 0, 4);
  VARIANT parts[4] = {TextArg(u"Checkout"), TextArg(u"MANUAL"), TextArg(u"alice"), {}};
  parts[3].vt = VT_I4;
  parts[3].lVal = 3;
  for (LONG i = 0; i < 4; ++i) {
    SafeArrayPutElement(data, &i, &parts[i]);
    VariantClear(&parts[i]);
  }
  VARIANT item;
  VariantInit(&item);
  item.vt = VT_ARRAY | VT_VARIANT;
  item.parray = data;
  const HRESULT added = Invoke(factory.get(), u"AddItem", DISPATCH_METHOD, {item}, &value);
  VariantClear(&item);
  CComPtr<IDispatch> test = ObjectOf(added, value);
  // A run before this one made it: the folder holds the name already.
  constexpr HRESULT kTestExists = static_cast<HRESULT>(0x80040000u + 1055);
  if (added == kTestExists) {
    std::printf("%-28s exists\n", "AddItem Checkout");
  } else if (!Step("AddItem Checkout", test ? S_OK : FAILED(added) ? added : E_FAIL)) {
    return false;
  }
  CComPtr<IDispatch> filter = ObjectStep("test Filter", factory.get(), u"Filter");
  if (!filter) return false;
  VARIANT field = TextArg(u"TS_TYPE");
  VARIANT type = TextArg(u"MANUAL");
  const HRESULT set = Invoke(filter.get(), u"Filter", DISPATCH_PROPERTYPUT, {field, type}, nullptr);
  VariantClear(&field);
  VariantClear(&type);
  if (!Step("Filter TS_TYPE = MANUAL", set)) return false;
  CComPtr<IDispatch> list = ObjectStep("NewList of tests", filter.get(), u"NewList", DISPATCH_METHOD);
  if (!list) return false;
  long count = 0;
  if (!Step("Count", CountOf(list.get(), count))) return false;
  for (long i = 1; i <= count; ++i) {
    VARIANT index = NumberArg(i);
    CComPtr<IDispatch> listed = ObjectOf(Invoke(list.get(), u"Item", DISPATCH_PROPERTYGET, {index}, &value), value);
    VARIANT name;
    VariantInit(&name);
    if (listed) Invoke(listed.get(), u"Name", DISPATCH_PROPERTYGET, {}, &name);
    std::printf("    planned test %s\n",
                TextOf(name).c_str());
    VariantClear(&name);
  }
  return true;
}

// The test "Sign in" gets a parameter, user, and two design steps: one
// added from its name and description, one made and posted by the client,
// whose description uses the parameter. Then its steps and parameters,
// each by its name.
bool AddStepsWithParameter(IQvConnection* connection) {
  CComPtr<IDispatch> tests = ObjectStep("TestFactory", connection, u"TestFactory");
  if (!tests) return false;
  CComPtr<IDispatch> test = ObjectStep("Item 1 (Sign in)", tests.get(), u"Item", DISPATCH_PROPERTYGET, {NumberArg(1)});
  if (!test) return false;

  CComPtr<IDispatch> parameters = ObjectStep("TestParameterFactory", test.get(), u"TestParameterFactory");
  if (!parameters) return false;
  VARIANT none = NullArg();
  CComPtr<IDispatch> parameter = ObjectStep("AddItem parameter", parameters.get(), u"AddItem", DISPATCH_METHOD, {none});
  if (!parameter) return false;
  VARIANT name = TextArg(u"user");
  HRESULT hr = Invoke(parameter.get(), u"Name", DISPATCH_PROPERTYPUT, {name}, nullptr);
  VariantClear(&name);
  if (!Step("Name user", hr)) return false;
  hr = Invoke(parameter.get(), u"Post", DISPATCH_METHOD, {}, nullptr);
  // A run before this one declared it: the test holds the name already.
  constexpr HRESULT kParameterExists = static_cast<HRESULT>(0x80040000u + 8203);
  if (hr == kParameterExists) {
    std::printf("%-28s exists\n", "Post parameter user");
  } else if (!Step("Post parameter user", hr)) {
    return false;
  }

  CComPtr<IDispatch> steps = ObjectStep("DesignStepFactory", test.get(), u"DesignStepFactory");
  if (!steps) return false;
  VARIANT item = ArrayArg({TextArg(u"Open the sign-in page"), TextArg(u"Browse to the sign-in form")});
  CComPtr<IDispatch> first = ObjectStep("AddItem step", steps.get(), u"AddItem", DISPATCH_METHOD, {item});
  VariantClear(&item);
  if (!first) return false;
  CComPtr<IDispatch> second = ObjectStep("AddItem new step", steps.get(), u"AddItem", DISPATCH_METHOD, {none});
  if (!second) return false;
  VARIANT stepName = TextArg(u"Type the user name");
  hr = Invoke(second.get(), u"StepName", DISPATCH_PROPERTYPUT, {stepName}, nullptr);
  VariantClear(&stepName);
  if (!Step("StepName", hr)) return false;
  VARIANT description = TextArg(u"Type <<<user>>> into the name box");
  hr = Invoke(second.get(), u"StepDescription", DISPATCH_PROPERTYPUT, {description}, nullptr);
  VariantClear(&description);
  if (!Step("StepDescription", hr)) return false;
  if (!Step("Post step", Invoke(second.get(), u"Post", DISPATCH_METHOD, {}, nullptr))) return false;
  if (!PrintItemNames(steps.get(), "NewList of steps", u"StepName", "design step")) return false;
  return PrintItemNames(parameters.get(), "NewList of parameters", u"Name", "test parameter");
}

// Prints each relation of a list as "<label> <type> <id>", read from the
// columns given.
bool PrintRelations(IList* relations, const char* label, const char16_t* typeColumn, const char16_t* idColumn) {
  LONG count = 0;
  relations->get_Count(&count);
  for (LONG i = 1; i <= count; ++i) {
    VARIANT item, type, id;
    VariantInit(&item);
    VariantInit(&type);
    VariantInit(&id);
    VARIANT typeName = TextArg(typeColumn);
    VARIANT idName = TextArg(idColumn);
    if (SUCCEEDED(relations->get_Item(i, &item)) && item.vt == VT_DISPATCH && item.pdispVal &&
        SUCCEEDED(Invoke(item.pdispVal, u"Field", DISPATCH_PROPERTYGET, {typeName}, &type)) &&
        SUCCEEDED(Invoke(item.pdispVal, u"Field", DISPATCH_PROPERTYGET, {idName}, &id))) {
      VariantChangeType(&type, &type, 0, VT_BSTR);
      VariantChangeType(&id, &id, 0, VT_BSTR);
      if (type.vt == VT_BSTR && id.vt == VT_BSTR) {
        std::printf("    %-20s %s %s\n", label, qv::text::Utf16ToUtf8(qv::BstrView(type.bstrVal)).c_str(),
                    qv::text::Utf16ToUtf8(qv::BstrView(id.bstrVal)).c_str());
      }
    }
    VariantClear(&typeName);
    VariantClear(&idName);
    VariantClear(&id);
    VariantClear(&type);
    VariantClear(&item);
  }
  return true;
}

// The list of an object's list property, as IList.
CComPtr<IList> ListProperty(IDispatch* object, const char16_t* name, HRESULT& got) {
  VARIANT value;
  got = Invoke(object, name, DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> listed = ObjectOf(got, value);
  CComPtr<IList> list;
  if (listed) got = listed->QueryInterface(IID_IList, reinterpret_cast<void**>(&list));
  return list;
}

// Sign out made to use Sign in: a relation added through Sign out's own
// relation factory (its owner taken from the factory), the assets Sign out
// uses and whether one of them is broken, the assets that use Sign in,
// then Sign out's relations removed again, so that every run starts from
// none.
bool RelateTestAssets(IQvConnection* connection) {
  VARIANT value;
  HRESULT got = Invoke(connection, u"TestFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> tests = ObjectOf(got, value);
  got = tests ? Invoke(tests.get(), u"Item", DISPATCH_PROPERTYGET, {NumberArg(2)}, &value) : got;
  CComPtr<IDispatch> signOut = ObjectOf(got, value);
  got = tests ? Invoke(tests.get(), u"Item", DISPATCH_PROPERTYGET, {NumberArg(1)}, &value) : got;
  CComPtr<IDispatch> signIn = ObjectOf(got, value);
  if (!Step("Items Sign out, Sign in", signOut && signIn ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  CComPtr<IDispatch> relations = ObjectStep("AssetRelationFactory", signOut.get(), u"AssetRelationFactory");
  if (!relations) return false;
  VARIANT none;
  VariantInit(&none);
  none.vt = VT_NULL;  // a new relation of Sign out
  CComPtr<IDispatch> relation = ObjectStep("AddItem relation", relations.get(), u"AddItem", DISPATCH_METHOD, {none});
  if (!relation) return false;
  for (const auto& [column, text] : {std::pair{u"ASR_RELATED_TYPE", u"TEST"}, std::pair{u"ASR_RELATED_ID", u"1"}}) {
    VARIANT field = TextArg(column);
    VARIANT data = TextArg(text);
    got = Invoke(relation.get(), u"Field", DISPATCH_PROPERTYPUT, {field, data}, nullptr);
    VariantClear(&field);
    VariantClear(&data);
    if (FAILED(got)) break;
  }
  if (SUCCEEDED(got)) got = Invoke(relation.get(), u"Post", DISPATCH_METHOD, {}, nullptr);
  if (!Step("Post relation", got)) return false;

  CComPtr<IList> uses = ListProperty(signOut.get(), u"Using", got);
  if (!Step("Using", uses ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  PrintRelations(uses.get(), "Sign out uses", u"ASR_RELATED_TYPE", u"ASR_RELATED_ID");
  got = Invoke(signOut.get(), u"ContainsBrokenRelation", DISPATCH_PROPERTYGET, {}, &value);
  if (!Step("ContainsBrokenRelation", got)) return false;
  std::printf("    %-20s %s\n", "broken relation", value.vt == VT_BOOL && value.boolVal ? "yes" : "none");
  VariantClear(&value);
  CComPtr<IList> users = ListProperty(signIn.get(), u"UsedBy", got);
  if (!Step("UsedBy", users ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  PrintRelations(users.get(), "Sign in used by", u"ASR_OWNER_TYPE", u"ASR_OWNER_ID");

  VARIANT ownedOnly = BoolArg(false);
  VARIANT owner = NumberArg(-1);  // the factory's owner
  VARIANT ownerType = TextArg(u"");
  got = Invoke(relations.get(), u"RemoveRelations", DISPATCH_METHOD, {ownedOnly, owner, ownerType}, nullptr);
  VariantClear(&ownerType);
  return Step("RemoveRelations", got);
}

// A resource made in the root of the resource tree by name and type, its
// file named and posted; the file uploaded from a folder of its own and
// downloaded into a new folder, and the two compared.
bool UploadAndDownloadResource(IQvConnection* connection) {
  VARIANT value;
  const HRESULT open = Invoke(connection, u"ExtendedStorage", DISPATCH_PROPERTYGET, {}, &value);
  VariantClear(&value);
  if (FAILED(open)) {
    std::printf("%-28s skipped: the repository is closed\n", "resource files");
    return true;
  }
  HRESULT got = Invoke(connection, u"NBResourceFolderFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> folders = ObjectOf(got, value);
  got = folders ? Invoke(folders.get(), u"Root", DISPATCH_PROPERTYGET, {}, &value) : got;
  CComPtr<IDispatch> root = ObjectOf(got, value);
  got = root ? Invoke(root.get(), u"NBResourceFactory", DISPATCH_PROPERTYGET, {}, &value) : got;
  CComPtr<IDispatch> resources = ObjectOf(got, value);
  if (!Step("NBResourceFactory", resources ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  // [name, type]: made on the server at once.
  VARIANT made;
  VariantInit(&made);
  made.vt = VT_ARRAY | VT_VARIANT;
  made.parray = SafeArrayCreateVector(VT_VARIANT, 0, 2);
  const char16_t* const parts[] = {u"Users", u"Data Table"};
  for (LONG i = 0; i < 2; ++i) {
    VARIANT part = TextArg(parts[i]);
    SafeArrayPutElement(made.parray, &i, &part);
    VariantClear(&part);
  }
  CComPtr<IDispatch> resource = ObjectStep("AddItem resource", resources.get(), u"AddItem", DISPATCH_METHOD, {made});
  VariantClear(&made);
  if (!resource) return false;
  VARIANT fileName = TextArg(u" users.csv ");
  got = Invoke(resource.get(), u"FileName", DISPATCH_PROPERTYPUT, {fileName}, nullptr);
  VariantClear(&fileName);
  if (!Step("FileName", got) || !Step("Post resource", Invoke(resource.get(), u"Post", DISPATCH_METHOD, {}, nullptr))) {
    return false;
  }
  std::string pattern = (std::filesystem::temp_directory_path() / "qv-demo-resource-XXXXXX").string();
  if (!Step("resource folder", mkdtemp(pattern.data()) ? S_OK : E_FAIL)) return false;
  const std::filesystem::path folder(pattern);
  const std::string text = "name,role\nalice,tester\nbob,developer\n";
  std::error_code error;
  std::filesystem::create_directories(folder / "up", error);
  std::filesystem::create_directories(folder / "down", error);
  std::ofstream(folder / "up" / "users.csv", std::ios::binary) << text;
  // (folder, synchronize): both wait until the file has moved.
  const auto transfer = [&](const char16_t* member, const char* where, VARIANT* result) {
    VARIANT path = TextArg(qv::text::Utf8ToUtf16((folder / where).string()).c_str());
    VARIANT synchronize = BoolArg(true);
    const HRESULT done = Invoke(resource.get(), member, DISPATCH_METHOD, {path, synchronize}, result);
    VariantClear(&path);
    return done;
  };
  bool same = Step("UploadResource", transfer(u"UploadResource", "up", nullptr));
  if (same) {
    same = Step("DownloadResource", transfer(u"DownloadResource", "down", &value));
    VariantClear(&value);
  }
  if (same) {
    std::ifstream in(folder / "down" / "users.csv", std::ios::binary);
    same = std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()) == text;
  }
  std::filesystem::remove_all(folder, error);
  if (!Step("resource file compared", same ? S_OK : E_FAIL)) return false;
  std::printf("    %-20s Users: users.csv uploaded, downloaded into a new folder and the same\n", "resource");
  return true;
}

}  // namespace

bool TestPlan(const SessionArgs& session) {
  IQvConnection* connection = session.connection;
  return AddAndListFolderTests(connection) && AddStepsWithParameter(connection) && RelateTestAssets(connection) &&
         UploadAndDownloadResource(connection);
}

}  // namespace sample
