// Step "business components": components with their steps and parameters,
// the application areas, a flow test's parameters, iterations and
// components, and the business process models with their linked tests.
#include "samples/sample_calls.h"
#include "samples/session_steps.h"

namespace sample {
namespace {

// Component Login made in the components folder "Login flows" (4) by its
// folder and name, then the folder's components listed by name; the
// component is handed back in made when asked for.
bool AddAndListComponent(IQvConnection* connection, IDispatch** made = nullptr) {
  VARIANT value;
  HRESULT got = Invoke(connection, u"ComponentFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> components = ObjectOf(got, value);
  if (!Step("ComponentFactory", components ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  VARIANT item = ArrayArg({NumberArg(4), TextArg(u" Login ")});
  CComPtr<IDispatch> component =
      ObjectStep("AddItem component Login", components.get(), u"AddItem", DISPATCH_METHOD, {item});
  VariantClear(&item);
  if (!component) return false;
  if (made) {
    *made = component.get();
    (*made)->AddRef();
  }
  got = Invoke(components.get(), u"Filter", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> filter = ObjectOf(got, value);
  VARIANT field = TextArg(u"CO_FOLDER_ID");
  VARIANT folder = TextArg(u"4");
  if (filter) got = Invoke(filter.get(), u"Filter", DISPATCH_PROPERTYPUT, {field, folder}, nullptr);
  VariantClear(&field);
  VariantClear(&folder);
  VARIANT text;
  VariantInit(&text);
  if (filter && SUCCEEDED(got)) got = Invoke(filter.get(), u"Text", DISPATCH_PROPERTYGET, {}, &text);
  if (!Step("component filter", filter ? got : FAILED(got) ? got : E_FAIL)) return false;
  const std::u16string filterText = text.vt == VT_BSTR ? std::u16string(qv::BstrView(text.bstrVal)) : u"";
  VariantClear(&text);
  return PrintItemNames(components.get(), "component list", u"Name", "component", filterText.c_str());
}

// The application areas: resources of type "Application Area" shown as the
// components of the templates folder (2), each named by its resource
// folder's path and its own name.
bool ListApplicationAreas(IQvConnection* connection) {
  VARIANT value;
  HRESULT got = Invoke(connection, u"ComponentFolderFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> folders = ObjectOf(got, value);
  got = folders ? Invoke(folders.get(), u"Item", DISPATCH_PROPERTYGET, {NumberArg(2)}, &value) : got;
  CComPtr<IDispatch> templates = ObjectOf(got, value);
  got = templates ? Invoke(templates.get(), u"ComponentFactory", DISPATCH_PROPERTYGET, {}, &value) : got;
  CComPtr<IDispatch> areas = ObjectOf(got, value);
  if (!Step("Templates ComponentFactory", areas ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  return PrintItemNames(areas.get(), "application area list", u"Name", "application area");
}

// The business-process models: the model folders below the root "Models",
// each folder's models, and the tests linked to each model's
// representative requirement or to the requirements below it.
bool ListBPModels(IQvConnection* connection) {
  VARIANT value;
  HRESULT got = Invoke(connection, u"BPModelFolderFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> folders = ObjectOf(got, value);
  got = folders ? Invoke(folders.get(), u"Root", DISPATCH_PROPERTYGET, {}, &value) : got;
  CComPtr<IDispatch> root = ObjectOf(got, value);
  got = root ? Invoke(root.get(), u"BPModelFolderFactory", DISPATCH_PROPERTYGET, {}, &value) : got;
  CComPtr<IDispatch> below = ObjectOf(got, value);
  if (!Step("Models BPModelFolderFactory", below ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  VARIANT noFilter = TextArg(u"");
  got = Invoke(below.get(), u"NewList", DISPATCH_METHOD, {noFilter}, &value);
  CComPtr<IDispatch> listed = ObjectOf(got, value);
  CComPtr<IList> list;
  if (listed) got = listed->QueryInterface(IID_IList, reinterpret_cast<void**>(&list));
  if (!Step("model folder list", list ? S_OK : FAILED(got) ? got : E_FAIL)) {
    VariantClear(&noFilter);
    return false;
  }
  const auto nameOf = [](IDispatch* object) {
    VARIANT name;
    std::string text;
    if (SUCCEEDED(Invoke(object, u"Name", DISPATCH_PROPERTYGET, {}, &name)) && name.vt == VT_BSTR) {
      text = qv::text::Utf16ToUtf8(qv::BstrView(name.bstrVal));
    }
    VariantClear(&name);
    return text;
  };
  const auto each = [](IList* items, const auto& visit) {
    LONG count = 0;
    items->get_Count(&count);
    for (LONG i = 1; i <= count; ++i) {
      VARIANT item;
      VariantInit(&item);
      if (SUCCEEDED(items->get_Item(i, &item)) && item.vt == VT_DISPATCH && item.pdispVal && !visit(item.pdispVal)) {
        VariantClear(&item);
        return false;
      }
      VariantClear(&item);
    }
    return true;
  };
  const bool done = each(list.get(), [&](IDispatch* folder) {
    std::printf("    %-20s %s\n", "model folder", nameOf(folder).c_str());
    VARIANT made;
    HRESULT hr = Invoke(folder, u"BPModelFactory", DISPATCH_PROPERTYGET, {}, &made);
    CComPtr<IDispatch> models = ObjectOf(hr, made);
    hr = models ? Invoke(models.get(), u"NewList", DISPATCH_METHOD, {noFilter}, &made) : hr;
    CComPtr<IDispatch> modelList = ObjectOf(hr, made);
    CComPtr<IList> modelItems;
    if (modelList) hr = modelList->QueryInterface(IID_IList, reinterpret_cast<void**>(&modelItems));
    if (!Step("model list", modelItems ? S_OK : FAILED(hr) ? hr : E_FAIL)) return false;
    return each(modelItems.get(), [&](IDispatch* model) {
      std::printf("    %-20s %s\n", "process model", nameOf(model).c_str());
      VARIANT indirect, children;
      VariantInit(&indirect);
      VariantInit(&children);
      indirect.vt = children.vt = VT_BOOL;
      indirect.boolVal = VARIANT_FALSE;
      children.boolVal = VARIANT_TRUE;
      VARIANT tests;
      HRESULT linked = Invoke(model, u"GetLinkedTests", DISPATCH_METHOD, {indirect, children, noFilter}, &tests);
      CComPtr<IDispatch> testList = ObjectOf(linked, tests);
      CComPtr<IList> testItems;
      if (testList) linked = testList->QueryInterface(IID_IList, reinterpret_cast<void**>(&testItems));
      if (!Step("GetLinkedTests", testItems ? S_OK : FAILED(linked) ? linked : E_FAIL)) return false;
      return each(testItems.get(), [&](IDispatch* test) {
        std::printf("    %-20s %s\n", "linked test", nameOf(test).c_str());
        return true;
      });
    });
  });
  VariantClear(&noFilter);
  return done;
}

// Two steps added to component Login (the first one posts its manual
// facet), then its step table written (the component made manual first)
// and posted, and printed row by row.
bool AddStepsAndPrintStepTable(IDispatch* component) {
  VARIANT value;
  HRESULT got = Invoke(component, u"ComponentStepFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> steps = ObjectOf(got, value);
  if (!Step("ComponentStepFactory", steps ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  for (const char16_t* text : {u"Open the login page", u"Sign in as <b>user</b>"}) {
    VARIANT description = TextArg(text);
    CComPtr<IDispatch> step =
        ObjectStep("AddItem component step", steps.get(), u"AddItem", DISPATCH_METHOD, {description});
    VariantClear(&description);
    if (!step) return false;
  }
  // Only a component of a subtype takes its step table: a manual one.
  VARIANT subtypeField = TextArg(u"CO_SUBTYPE_ID");
  VARIANT manual = TextArg(u"ks.nb.component.manual");
  got = Invoke(component, u"Field", DISPATCH_PROPERTYPUT, {subtypeField, manual}, nullptr);
  VariantClear(&subtypeField);
  VariantClear(&manual);
  if (SUCCEEDED(got)) got = Invoke(component, u"SetStepsData", DISPATCH_METHOD, {}, nullptr);
  if (SUCCEEDED(got)) got = Invoke(component, u"Post", DISPATCH_METHOD, {}, nullptr);
  if (!Step("SetStepsData", got)) return false;
  VARIANT field = TextArg(u"CO_STEPS_DATA");
  got = Invoke(component, u"Field", DISPATCH_PROPERTYGET, {field}, &value);
  VariantClear(&field);
  if (!Step("step table", SUCCEEDED(got) && value.vt != VT_BSTR ? E_FAIL : got)) return false;
  // The table's rows, one line each.
  const std::string table = qv::text::Utf16ToUtf8(qv::BstrView(value.bstrVal));
  VariantClear(&value);
  for (std::size_t row = table.find("<tr>"); row != std::string::npos; row = table.find("<tr>", row + 4)) {
    const std::size_t end = table.find("</tr>", row);
    if (end == std::string::npos) break;
    std::printf("    step row %s\n", table.substr(row, end + 5 - row).c_str());
  }
  return true;
}

// Component Checkout made in the components folder found by its path
// "Components\Login flows", given one input parameter, card, which is
// posted; then the component's parameters listed by name.
bool AddComponentWithParameter(IQvConnection* connection) {
  VARIANT value;
  HRESULT got = Invoke(connection, u"ComponentFolderFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> folders = ObjectOf(got, value);
  VARIANT path = TextArg(u"Components\\Login flows");
  got = folders ? Invoke(folders.get(), u"FolderByPath", DISPATCH_METHOD, {path}, &value) : got;
  VariantClear(&path);
  CComPtr<IDispatch> folder = ObjectOf(got, value);
  if (!Step("FolderByPath Components\\Login flows", folder ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  got = Invoke(folder.get(), u"ComponentFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> components = ObjectOf(got, value);
  VARIANT name = TextArg(u"Checkout");
  got = components ? Invoke(components.get(), u"AddItem", DISPATCH_METHOD, {name}, &value) : got;
  VariantClear(&name);
  CComPtr<IDispatch> component = ObjectOf(got, value);
  if (!Step("AddItem component Checkout", component ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  got = Invoke(component.get(), u"ComponentParamFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> params = ObjectOf(got, value);
  VARIANT none;
  VariantInit(&none);
  none.vt = VT_NULL;  // a new parameter of the component
  got = params ? Invoke(params.get(), u"AddItem", DISPATCH_METHOD, {none}, &value) : got;
  CComPtr<IDispatch> param = ObjectOf(got, value);
  if (!Step("AddItem parameter", param ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  VARIANT card = TextArg(u"card");
  got = Invoke(param.get(), u"Name", DISPATCH_PROPERTYPUT, {card}, nullptr);
  VariantClear(&card);
  if (SUCCEEDED(got)) got = Invoke(param.get(), u"IsOut", DISPATCH_PROPERTYPUT, {NumberArg(0)}, nullptr);
  if (SUCCEEDED(got)) got = Invoke(param.get(), u"Post", DISPATCH_METHOD, {}, nullptr);
  if (!Step("Post parameter card", got)) return false;
  return PrintItemNames(params.get(), "parameter list", u"Name", "parameter");
}

// Row 11 of the business-process flow of test 5: its flow parameters in
// their places (inputs by their component parameters' orders, then the
// output) with the component parameter each stands for, then an iteration
// added after its last one.
bool ListFlowParametersAndAddIteration(IQvConnection* connection) {
  VARIANT value;
  HRESULT got = Invoke(connection, u"BPComponentFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> rows = ObjectOf(got, value);
  if (!Step("BPComponentFactory", rows ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  CComPtr<IDispatch> row = ObjectStep("flow row 11", rows.get(), u"Item", DISPATCH_PROPERTYGET, {NumberArg(11)});
  if (!row) return false;
  CComPtr<IDispatch> params = ObjectStep("BPParams", row.get(), u"BPParams");
  if (!params) return false;
  long count = 0;
  if (FAILED(got = CountOf(params.get(), count))) return Step("Count", got);
  for (long i = 1; i <= count; ++i) {
    CComPtr<IDispatch> param =
        ObjectOf(Invoke(params.get(), u"Item", DISPATCH_PROPERTYGET, {NumberArg(i)}, &value), value);
    VARIANT name;
    VariantInit(&name);
    if (param) Invoke(param.get(), u"ComponentParamName", DISPATCH_PROPERTYGET, {}, &name);
    std::printf("    flow parameter %s\n",
                TextOf(name).c_str());
    VariantClear(&name);    // The business component's own parameter behind it, where it names one.
    CComPtr<IDispatch> componentParam;
    if (param) {
      componentParam = ObjectOf(Invoke(param.get(), u"ComponentParam", DISPATCH_PROPERTYGET, {}, &value), value);
    }
    if (componentParam && SUCCEEDED(Invoke(componentParam.get(), u"Name", DISPATCH_PROPERTYGET, {}, &name))) {
      std::printf("    instance of component parameter %s\n",
                  TextOf(name).c_str());
      VariantClear(&name);
    }
  }
  CComPtr<IDispatch> iteration = ObjectStep("AddIteration", row.get(), u"AddIteration", DISPATCH_METHOD);
  if (!iteration) return false;
  VARIANT order;
  VariantInit(&order);
  got = Invoke(iteration.get(), u"Order", DISPATCH_PROPERTYGET, {}, &order);
  VariantChangeType(&order, &order, 0, VT_I4);
  std::printf("    %-20s %ld\n", "iteration order", order.vt == VT_I4 ? static_cast<long>(order.lVal) : -1L);
  VariantClear(&order);
  return Step("iteration Order", got);
}

// Test Search (3), a flow, through its business-process face: the first two
// components of the project (Login and Checkout, made above in the first
// run) placed in its flow, an iteration added to the first new row, then
// the flow's components printed in flow order.
bool BuildFlowTest(IQvConnection* connection) {
  VARIANT value;
  HRESULT got = Invoke(connection, u"TestFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> tests = ObjectOf(got, value);
  got = tests ? Invoke(tests.get(), u"Item", DISPATCH_PROPERTYGET, {NumberArg(3)}, &value) : got;
  CComPtr<IDispatch> test = ObjectOf(got, value);
  got = test ? Invoke(test.get(), u"QueryBusinessProcessInterface", DISPATCH_PROPERTYGET, {}, &value) : got;
  CComPtr<IDispatch> flow;
  if (SUCCEEDED(got) && value.vt == VT_UNKNOWN && value.punkVal) {
    got = value.punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&flow));
  }
  VariantClear(&value);
  if (!Step("business process Search", flow ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  got = Invoke(connection, u"ComponentFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> components = ObjectOf(got, value);
  VARIANT all = TextArg(u"");
  got = components ? Invoke(components.get(), u"NewList", DISPATCH_METHOD, {all}, &value) : got;
  VariantClear(&all);
  CComPtr<IDispatch> list = ObjectOf(got, value);
  if (!Step("components to place", list ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  CComPtr<IDispatch> firstRow;
  for (long i = 1; i <= 2; ++i) {
    CComPtr<IDispatch> component =
        ObjectOf(Invoke(list.get(), u"Item", DISPATCH_PROPERTYGET, {NumberArg(i)}, &value), value);
    VARIANT placed;
    VariantInit(&placed);
    placed.vt = VT_DISPATCH;
    placed.pdispVal = component.get();
    got = component ? Invoke(flow.get(), u"AddBPComponent", DISPATCH_METHOD, {placed}, &value) : E_FAIL;
    CComPtr<IDispatch> row = ObjectOf(got, value);
    if (!Step("AddBPComponent", row ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
    if (!firstRow) firstRow = row;
  }
  CComPtr<IDispatch> iteration =
      ObjectStep("AddIteration of the new row", firstRow.get(), u"AddIteration", DISPATCH_METHOD);
  if (!iteration) return false;
  CComPtr<IDispatch> rows = ObjectStep("BPComponents", flow.get(), u"BPComponents");
  if (!rows) return false;
  long count = 0;
  if (FAILED(got = CountOf(rows.get(), count))) return Step("Count", got);
  for (long i = 1; i <= count; ++i) {
    CComPtr<IDispatch> row = ObjectOf(Invoke(rows.get(), u"Item", DISPATCH_PROPERTYGET, {NumberArg(i)}, &value), value);
    CComPtr<IDispatch> component =
        row ? ObjectOf(Invoke(row.get(), u"Component", DISPATCH_PROPERTYGET, {}, &value), value) : nullptr;
    VARIANT name;
    VariantInit(&name);
    if (component) Invoke(component.get(), u"Name", DISPATCH_PROPERTYGET, {}, &name);
    std::printf("    flow component %s\n",
                TextOf(name).c_str());
    VariantClear(&name);
  }
  return true;
}

}  // namespace

bool BusinessComponents(const SessionArgs& session) {
  IQvConnection* connection = session.connection;
  CComPtr<IDispatch> login;
  return AddAndListComponent(connection, &login) && AddStepsAndPrintStepTable(login.get()) &&
         AddComponentWithParameter(connection) && ListApplicationAreas(connection) &&
         ListFlowParametersAndAddIteration(connection) && BuildFlowTest(connection) && ListBPModels(connection);
}

}  // namespace sample
