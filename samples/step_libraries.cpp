// Step "libraries and versions": a library folder and a library, a baseline
// captured and compared, the library's information; a test checked out,
// changed and checked in, and its versions.
#include "samples/sample_calls.h"
#include "samples/session_steps.h"

namespace sample {
namespace {

// The project's library tree: a folder made under the root from its
// parent's id and its name, a library made in it by the folder's own
// library factory, then the tree from the root down, each folder's
// sub-folders before its libraries.
bool AddLibraryTree(IQvConnection* connection) {
  VARIANT value;
  HRESULT got = Invoke(connection, u"LibraryFolderFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> folders = ObjectOf(got, value);
  if (!Step("LibraryFolderFactory", folders ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  SAFEARRAYBOUND bound{2, 0};
  VARIANT data;
  VariantInit(&data);
  data.vt = VT_ARRAY | VT_VARIANT;
  data.parray = SafeArrayCreate(VT_VARIANT, 1, &bound);
  VARIANT element;
  VariantInit(&element);
  element.vt = VT_I4;
  element.lVal = 1;  // the root folder
  LONG at = 0;
  SafeArrayPutElement(data.parray, &at, &element);
  element = TextArg(u"Shared steps");
  at = 1;
  SafeArrayPutElement(data.parray, &at, &element);
  VariantClear(&element);
  CComPtr<IDispatch> folder = ObjectStep("AddItem folder", folders.get(), u"AddItem", DISPATCH_METHOD, {data});
  VariantClear(&data);
  if (!folder) return false;
  got = Invoke(folder.get(), u"LibraryFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> libraries = ObjectOf(got, value);
  VARIANT none;
  VariantInit(&none);
  none.vt = VT_NULL;  // a new library in the factory's folder
  got = libraries ? Invoke(libraries.get(), u"AddItem", DISPATCH_METHOD, {none}, &value) : got;
  CComPtr<IDispatch> library = ObjectOf(got, value);
  if (!Step("AddItem library in it", library ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  VARIANT name = TextArg(u"Login flows");
  got = Invoke(library.get(), u"Name", DISPATCH_PROPERTYPUT, {name}, nullptr);
  VariantClear(&name);
  if (SUCCEEDED(got)) got = Invoke(library.get(), u"Post", DISPATCH_METHOD, {}, nullptr);
  if (!Step("Post library", got)) return false;
  // The kinds of entities a library can hold.
  got = Invoke(libraries.get(), u"LibraryPartsEntitiesTables", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> tables = ObjectOf(got, value);
  CComPtr<IList> tableList;
  if (tables) got = tables->QueryInterface(IID_IList, reinterpret_cast<void**>(&tableList));
  if (!Step("LibraryPartsEntitiesTables", tableList ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  LONG tableCount = 0;
  tableList->get_Count(&tableCount);
  std::string tableNames;
  for (LONG i = 1; i <= tableCount; ++i) {
    VARIANT item, tableName;
    VariantInit(&item);
    VariantInit(&tableName);
    if (SUCCEEDED(tableList->get_Item(i, &item)) && item.vt == VT_DISPATCH &&
        SUCCEEDED(Invoke(item.pdispVal, u"Name", DISPATCH_PROPERTYGET, {}, &tableName)) && tableName.vt == VT_BSTR) {
      tableNames += (tableNames.empty() ? "" : ", ") + qv::text::Utf16ToUtf8(qv::BstrView(tableName.bstrVal));
    }
    VariantClear(&tableName);
    VariantClear(&item);
  }
  std::printf("    %-20s %s\n", "library content", tableNames.c_str());

  got = Invoke(folders.get(), u"Root", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> root = ObjectOf(got, value);
  CComPtr<ISysTreeNode2> top;
  if (root) got = root->QueryInterface(ISysTreeNode2::kIid, reinterpret_cast<void**>(&top));
  if (!Step("library tree", top ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  // Prints a node by its path and, for a folder (type 6), its children.
  const auto print = [](const auto& self, ISysTreeNode2* node) -> void {
    Text path;
    LONG type = 0;
    node->get_Path(path.Out());
    node->get_Type(&type);
    std::printf("    %-20s %s %s\n", "library tree", type == 6 ? "folder" : "library", path.Utf8().c_str());
    CComPtr<IList> children;
    if (type != 6 || FAILED(node->NewList(&children)) || !children) return;
    LONG count = 0;
    children->get_Count(&count);
    for (LONG i = 1; i <= count; ++i) {
      VARIANT item;
      VariantInit(&item);
      CComPtr<ISysTreeNode2> child;
      if (SUCCEEDED(children->get_Item(i, &item)) && item.vt == VT_DISPATCH && item.pdispVal &&
          SUCCEEDED(item.pdispVal->QueryInterface(ISysTreeNode2::kIid, reinterpret_cast<void**>(&child)))) {
        self(self, child.get());
      }
      VariantClear(&item);
    }
  };
  print(print, top.get());
  return true;
}

// A baseline of the library the tree step made: found by name among the
// project's libraries, made through the library's own baseline factory,
// captured on the server and read again, then the library's baselines as
// its children in the library tree, each with its capture state (3:
// complete). The library is handed on to the sharing step.
bool CaptureLibraryBaseline(IQvConnection* connection, CComPtr<IDispatch>& found) {
  VARIANT value;
  HRESULT got = Invoke(connection, u"LibraryFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> libraries = ObjectOf(got, value);
  VARIANT all = TextArg(u"");
  got = libraries ? Invoke(libraries.get(), u"NewList", DISPATCH_METHOD, {all}, &value) : got;
  VariantClear(&all);
  CComPtr<IDispatch> listed = ObjectOf(got, value);
  CComPtr<IList> list;
  if (listed) got = listed->QueryInterface(IID_IList, reinterpret_cast<void**>(&list));
  if (!Step("LibraryFactory NewList", list ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  CComPtr<IDispatch> library;
  LONG count = 0;
  list->get_Count(&count);
  for (LONG i = 1; i <= count && !library; ++i) {
    VARIANT item, name;
    VariantInit(&item);
    VariantInit(&name);
    if (SUCCEEDED(list->get_Item(i, &item)) && item.vt == VT_DISPATCH && item.pdispVal &&
        SUCCEEDED(Invoke(item.pdispVal, u"Name", DISPATCH_PROPERTYGET, {}, &name)) && name.vt == VT_BSTR &&
        qv::BstrView(name.bstrVal) == u"Login flows") {
      library = item.pdispVal;
    }
    VariantClear(&name);
    VariantClear(&item);
  }
  if (!Step("library Login flows", library ? S_OK : E_FAIL)) return false;

  got = Invoke(library.get(), u"BaselineFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> baselines = ObjectOf(got, value);
  VARIANT none;
  VariantInit(&none);
  none.vt = VT_NULL;  // a new baseline of the library
  got = baselines ? Invoke(baselines.get(), u"AddItem", DISPATCH_METHOD, {none}, &value) : got;
  CComPtr<IDispatch> baseline = ObjectOf(got, value);
  if (!Step("AddItem baseline", baseline ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  VARIANT name = TextArg(u"Sprint 1");
  got = Invoke(baseline.get(), u"Name", DISPATCH_PROPERTYPUT, {name}, nullptr);
  VariantClear(&name);
  if (SUCCEEDED(got)) got = Invoke(baseline.get(), u"Post", DISPATCH_METHOD, {}, nullptr);
  if (!Step("Post baseline", got)) return false;
  if (!Step("Capture", Invoke(baseline.get(), u"Capture", DISPATCH_METHOD, {}, nullptr))) return false;
  if (!Step("Refresh baseline", Invoke(baseline.get(), u"Refresh", DISPATCH_METHOD, {}, nullptr))) return false;

  CComPtr<ISysTreeNode2> node;
  got = library->QueryInterface(ISysTreeNode2::kIid, reinterpret_cast<void**>(&node));
  CComPtr<IList> children;
  if (node) got = node->NewList(&children);
  if (!Step("library baselines", children ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  children->get_Count(&count);
  for (LONG i = 1; i <= count; ++i) {
    VARIANT item, state;
    VariantInit(&item);
    VariantInit(&state);
    CComPtr<ISysTreeNode2> child;
    if (SUCCEEDED(children->get_Item(i, &item)) && item.vt == VT_DISPATCH && item.pdispVal &&
        SUCCEEDED(item.pdispVal->QueryInterface(ISysTreeNode2::kIid, reinterpret_cast<void**>(&child))) &&
        SUCCEEDED(Invoke(item.pdispVal, u"CaptureState", DISPATCH_PROPERTYGET, {}, &state)) && state.vt == VT_I4) {
      Text path;
      child->get_Path(path.Out());
      std::printf("    %-20s %s captured %ld\n", "baseline", path.Utf8().c_str(), static_cast<long>(state.lVal));
    }
    VariantClear(&state);
    VariantClear(&item);
  }
  found = library;
  return true;
}

// The library the baseline step captured (handed on, not looked up
// again), shared: where it lives and
// which baseline it was last captured at, a comparison of that baseline
// with itself (nothing changed: its roots, one counter and no next
// change), and whether another baseline of it could be captured now.
bool CompareAndShareLibrary(IQvConnection* connection, IDispatch* libraryObject) {
  CComPtr<ILibrary> library;
  HRESULT got = libraryObject ? libraryObject->QueryInterface(ILibrary::kIid, reinterpret_cast<void**>(&library))
                              : E_POINTER;
  if (FAILED(got)) return Step("shared library", got);
  VARIANT value;
  CComPtr<IDispatch> infoObject;
  got = library->get_LibraryInfo(&infoObject);
  CComPtr<ILibraryInfo> info;
  if (infoObject) got = infoObject->QueryInterface(ILibraryInfo::kIid, reinterpret_cast<void**>(&info));
  if (!Step("LibraryInfo", info ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  Text domain, project, libraryName, baselineName;
  LONG baseline = 0;
  info->get_Domain(domain.Out());
  info->get_Project(project.Out());
  info->get_LibraryName(libraryName.Out());
  info->get_BaselineName(baselineName.Out());
  info->get_BaselineId(&baseline);
  std::printf("    %-20s %s/%s %s at %s\n", "library info", domain.Utf8().c_str(), project.Utf8().c_str(),
              libraryName.Utf8().c_str(), baselineName.Utf8().c_str());

  got = Invoke(connection, u"ComparisonFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> comparisons = ObjectOf(got, value);
  VARIANT none;
  VariantInit(&none);
  none.vt = VT_NULL;  // a new comparison
  got = comparisons ? Invoke(comparisons.get(), u"AddItem", DISPATCH_METHOD, {none}, &value) : got;
  CComPtr<IDispatch> made = ObjectOf(got, value);
  CComPtr<IComparison> comparison;
  if (made) got = made->QueryInterface(IComparison::kIid, reinterpret_cast<void**>(&comparison));
  if (!Step("AddItem comparison", comparison ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  BSTR name = SysAllocString(u"Sprint 1 against itself");
  got = comparison->put_Name(name);
  SysFreeString(name);
  if (SUCCEEDED(got)) got = comparison->Post();
  if (!Step("Post comparison", got)) return false;
  CComPtr<IComparisonNode> left, right;
  if (!Step("CompareBaselines", comparison->CompareBaselines(baseline, baseline, nullptr, &left, &right))) return false;
  Text rootName;
  if (left) left->get_EntityName(rootName.Out());
  LONG changed = -1;
  BSTR folderType = SysAllocString(u"LIBRARIES");
  comparison->GetComparisonStatistics(VARIANT_TRUE, folderType, 2, &changed);
  SysFreeString(folderType);
  std::printf("    %-20s %s, %ld modified\n", "compared root", left ? rootName.Utf8().c_str() : "(none)",
              static_cast<long>(changed));
  CComPtr<IComparisonNode> next;
  got = left ? left->NextChange(&next) : E_FAIL;
  if (!Step("NextChange", got)) return false;
  std::printf("    %-20s %s\n", "next change", next ? "found" : "none");

  CComPtr<ILibraryOperationResult> verified;
  if (!Step("CreateBaselineVerification", library->CreateBaselineVerification(&verified))) return false;
  VARIANT_BOOL passed = VARIANT_FALSE;
  verified->get_IsPassed(&passed);
  std::printf("    %-20s %s\n", "capture check", passed != VARIANT_FALSE ? "may run" : "refused");
  return true;
}

// The steps between binding and letting go; false at the first failure.
// The test "Sign in" under the project's version control: checked out,
// its description written and posted, checked in, then the names of its
// versions printed.
bool CheckOutAndInTest(IQvConnection* connection) {
  VARIANT value;
  HRESULT got = Invoke(connection, u"TestFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> tests = ObjectOf(got, value);
  if (!Step("TestFactory", tests ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  CComPtr<IDispatch> test = ObjectStep("Item 1 (Sign in)", tests.get(), u"Item", DISPATCH_PROPERTYGET, {NumberArg(1)});
  if (!test) return false;
  CComPtr<IDispatch> vcs = ObjectStep("VCS", test.get(), u"VCS");
  if (!vcs) return false;
  const auto flag = [](bool on) {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BOOL;
    value.boolVal = on ? VARIANT_TRUE : VARIANT_FALSE;
    return value;
  };
  // Version (any), comment, read-only check, read-only, and an unused flag.
  std::vector<VARIANT> args = {TextArg(u""), TextArg(u"Describe the sign-in"), flag(false), flag(false), flag(true)};
  HRESULT hr = Invoke(vcs.get(), u"CheckOut", DISPATCH_METHOD, args, nullptr);
  for (VARIANT& arg : args) VariantClear(&arg);
  if (!Step("CheckOut Sign in", hr)) return false;
  VARIANT field = TextArg(u"TS_DESCRIPTION");
  VARIANT text = TextArg(u"Signs a user in with a name and a password");
  hr = Invoke(test.get(), u"Field", DISPATCH_PROPERTYPUT, {field, text}, nullptr);
  VariantClear(&field);
  VariantClear(&text);
  if (!Step("Field TS_DESCRIPTION", hr)) return false;
  if (!Step("Post test", Invoke(test.get(), u"Post", DISPATCH_METHOD, {}, nullptr))) return false;
  args = {TextArg(u""), TextArg(u"Description written"), flag(true), flag(true)};
  hr = Invoke(vcs.get(), u"CheckIn", DISPATCH_METHOD, args, nullptr);
  for (VARIANT& arg : args) VariantClear(&arg);
  if (!Step("CheckIn Sign in", hr)) return false;
  got = Invoke(vcs.get(), u"Versions", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> versions = ObjectOf(got, value);
  CComPtr<IList> names;
  if (versions) versions->QueryInterface(IID_IList, reinterpret_cast<void**>(&names));
  if (!Step("Versions", names ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  LONG count = 0;
  names->get_Count(&count);
  for (LONG i = 1; i <= count; ++i) {
    VARIANT name;
    VariantInit(&name);
    if (SUCCEEDED(names->get_Item(i, &name)) && name.vt == VT_BSTR) {
      std::printf("    test version %s\n", qv::text::Utf16ToUtf8(qv::BstrView(name.bstrVal)).c_str());
    }
    VariantClear(&name);
  }
  return true;
}

}  // namespace

bool LibrariesAndVersions(const SessionArgs& session) {
  IQvConnection* connection = session.connection;
  if (!AddLibraryTree(connection)) return false;
  CComPtr<IDispatch> library;
  return CaptureLibraryBaseline(connection, library) && CompareAndShareLibrary(connection, library.get()) &&
         CheckOutAndInTest(connection);
}

}  // namespace sample
