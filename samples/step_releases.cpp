// Step "releases and planning": a release with a cycle a defect targets, the
// release tree, a milestone and a scope item, and a KPI of the milestone
// with its threshold values.
#include "platform/system/local_time.h"
#include "samples/sample_calls.h"
#include "samples/session_steps.h"

namespace sample {
namespace {

// Today at midnight, local time, as a DATE, and days after it.
DATE TodayPlus(int days) {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  // The structure starts zeroed and only the year, month and day are copied in, so the hour,
  // minute, second and millisecond fields stay 0, which is what makes the result midnight.
  SYSTEMTIME midnight{};
  midnight.wYear = now.wYear;
  midnight.wMonth = now.wMonth;
  midnight.wDay = now.wDay;
  DATE date = 0;
  SystemTimeToVariantTime(&midnight, &date);
  // A DATE is a double that counts days, so adding a whole number moves the date and keeps the
  // time at midnight, across month and year ends too: 45000.0 plus 30 gives 45030.0.
  return date + days;
}

// Release R1 in the root folder with cycle C1, both over the next 30
// days; the first defect's target cycle set to C1 (which brings its target
// release along); then the release tree walked with the days left.
bool AddReleaseWithCycle(IQvConnection* connection) {
  VARIANT value;
  HRESULT got = Invoke(connection, u"ReleaseFolderFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> folders = ObjectOf(got, value);
  // The status has three outcomes: an object counts as S_OK, a failed call passes on its own
  // HRESULT, and a call that succeeded without giving an object becomes E_FAIL. The later steps of
  // this kind use the same choice.
  if (!Step("ReleaseFolderFactory", folders ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  got = Invoke(folders.get(), u"Root", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> root = ObjectOf(got, value);
  // When the previous object is null the call is skipped and got keeps its earlier value, so one
  // Step at the end of the chain can report a failure from the root folder, the release factory or
  // AddItem.
  got = root ? Invoke(root.get(), u"ReleaseFactory", DISPATCH_PROPERTYGET, {}, &value) : got;
  CComPtr<IDispatch> releases = ObjectOf(got, value);
  VARIANT none;
  VariantInit(&none);
  none.vt = VT_NULL;  // a new release in the factory's folder
  got = releases ? Invoke(releases.get(), u"AddItem", DISPATCH_METHOD, {none}, &value) : got;
  CComPtr<IDispatch> release = ObjectOf(got, value);
  if (!Step("AddItem release R1", release ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  // Names an entity, dates it from today to 30 days on and posts it. After a failure the remaining
  // calls are skipped and that HRESULT is returned, so nothing is posted with a name or a date
  // that was refused. The release and its cycle both go through here, which gives them the same
  // date range.
  const auto setDates = [](IDispatch* entity, const char16_t* name) {
    VARIANT text = TextArg(name);
    HRESULT hr = Invoke(entity, u"Name", DISPATCH_PROPERTYPUT, {text}, nullptr);
    VariantClear(&text);
    VARIANT date;
    VariantInit(&date);
    // A VT_DATE variant owns no memory, so this one is refilled for the end date and dropped
    // without VariantClear, unlike the string above it.
    date.vt = VT_DATE;
    date.date = TodayPlus(0);
    if (SUCCEEDED(hr)) hr = Invoke(entity, u"StartDate", DISPATCH_PROPERTYPUT, {date}, nullptr);
    date.date = TodayPlus(30);
    if (SUCCEEDED(hr)) hr = Invoke(entity, u"EndDate", DISPATCH_PROPERTYPUT, {date}, nullptr);
    if (SUCCEEDED(hr)) hr = Invoke(entity, u"Post", DISPATCH_METHOD, {}, nullptr);
    return hr;
  };
  if (!Step("Post release", setDates(release.get(), u"R1"))) return false;
  got = Invoke(release.get(), u"CycleFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> cycles = ObjectOf(got, value);
  // The null variant from the release is used again here; it holds nothing that would have to be
  // freed.
  got = cycles ? Invoke(cycles.get(), u"AddItem", DISPATCH_METHOD, {none}, &value) : got;
  CComPtr<IDispatch> cycle = ObjectOf(got, value);
  if (!Step("AddItem cycle C1", cycle ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  if (!Step("Post cycle", setDates(cycle.get(), u"C1"))) return false;
  VARIANT id;
  VariantInit(&id);
  Invoke(cycle.get(), u"ID", DISPATCH_PROPERTYGET, {}, &id);

  got = Invoke(connection, u"BugFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> bugs = ObjectOf(got, value);
  got = bugs ? Invoke(bugs.get(), u"Item", DISPATCH_PROPERTYGET, {NumberArg(1)}, &value) : got;
  CComPtr<IDispatch> defect = ObjectOf(got, value);
  // Field is a property indexed by the field's name, so the put below carries two arguments, the
  // name first and then the new value, which is the ID read from the cycle after its Post.
  VARIANT field = TextArg(u"BG_TARGET_RCYC");
  got = defect ? Invoke(defect.get(), u"Field", DISPATCH_PROPERTYPUT, {field, id}, nullptr) : got;
  VariantClear(&field);
  VariantClear(&id);
  if (SUCCEEDED(got)) got = Invoke(defect.get(), u"Post", DISPATCH_METHOD, {}, nullptr);
  if (!Step("defect 1 target cycle", got)) return false;

  // The tree below the root: each node's path, and a release's days left.
  got = Invoke(root.get(), u"Refresh", DISPATCH_METHOD, {}, nullptr);
  // Breadth-first walk with the vector as its queue: children are appended while the loop runs, so
  // a folder's releases are printed before the cycles of those releases. The loop goes by index
  // because push_back can move the elements and would invalidate iterators. The smart pointers
  // keep the nodes alive until the walk ends.
  std::vector<CComPtr<IDispatch>> nodes{root};
  for (std::size_t at = 0; at < nodes.size() && SUCCEEDED(got); ++at) {
    VARIANT path;
    VariantInit(&path);
    got = Invoke(nodes[at].get(), u"Path", DISPATCH_PROPERTYGET, {}, &path);
    if (FAILED(got)) break;
    std::string line = path.vt == VT_BSTR ? qv::text::Utf16ToUtf8(qv::BstrView(path.bstrVal)) : std::string();
    VariantClear(&path);
    VARIANT days;
    VariantInit(&days);
    VARIANT type;
    VariantInit(&type);
    // Only a node of type 2 is asked for DaysLeft, as the conditions stop at the first that is
    // false. Their results are not stored in got, so a node that cannot answer is still printed,
    // just without the days, and the walk goes on.
    if (SUCCEEDED(Invoke(nodes[at].get(), u"Type", DISPATCH_PROPERTYGET, {}, &type)) && type.vt == VT_I4 &&
        type.lVal == 2 && SUCCEEDED(Invoke(nodes[at].get(), u"DaysLeft", DISPATCH_METHOD, {}, &days)) &&
        days.vt == VT_I4) {
      line += ", " + std::to_string(days.lVal) + " days left";
    }
    std::printf("    %-20s %s\n", "release tree", line.c_str());
    got = Invoke(nodes[at].get(), u"NewList", DISPATCH_METHOD, {}, &value);
    CComPtr<IDispatch> children = ObjectOf(got, value);
    VARIANT count;
    // The count starts as VT_EMPTY, so without a child list the type test in the loop below fails
    // and the node is treated as having no children.
    VariantInit(&count);
    if (children) got = Invoke(children.get(), u"Count", DISPATCH_PROPERTYGET, {}, &count);
    // List positions start at 1, not 0. A failed Item call ends this loop and the outer one, since
    // both test got.
    for (LONG i = 1; SUCCEEDED(got) && count.vt == VT_I4 && i <= count.lVal; ++i) {
      got = Invoke(children.get(), u"Item", DISPATCH_PROPERTYGET, {NumberArg(i)}, &value);
      CComPtr<IDispatch> child = ObjectOf(got, value);
      if (child) nodes.push_back(child);
    }
  }
  return Step("release tree", got);
}

// Milestone Beta (from tomorrow to 20 days on) and scope item Login of
// release R1 (release 1), each posted; then both listed back from the
// release's factories with whether the release now has them. The milestone
// goes back to the caller.
bool AddMilestoneAndScopeItem(IQvConnection* connection, CComPtr<IDispatch>& posted) {
  VARIANT value;
  HRESULT got = Invoke(connection, u"ReleaseFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> releases = ObjectOf(got, value);
  got = releases ? Invoke(releases.get(), u"Item", DISPATCH_PROPERTYGET, {NumberArg(1)}, &value) : got;
  CComPtr<IDispatch> release = ObjectOf(got, value);
  if (!Step("release 1", release ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  // One null argument serves both AddItem calls below, for the milestone and for the scope item.
  VARIANT none = NullArg();
  got = Invoke(release.get(), u"MilestoneFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> milestones = ObjectOf(got, value);
  got = milestones ? Invoke(milestones.get(), u"AddItem", DISPATCH_METHOD, {none}, &value) : got;
  CComPtr<IDispatch> milestone = ObjectOf(got, value);
  if (!Step("AddItem milestone Beta", milestone ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  VARIANT text = TextArg(u"Beta");
  got = Invoke(milestone.get(), u"Name", DISPATCH_PROPERTYPUT, {text}, nullptr);
  VariantClear(&text);
  VARIANT date;
  VariantInit(&date);
  date.vt = VT_DATE;
  // Days 1 to 20 lie inside the release's own range of 0 to 30 days; keep that in mind when
  // changing either set of dates.
  date.date = TodayPlus(1);
  if (SUCCEEDED(got)) got = Invoke(milestone.get(), u"StartDate", DISPATCH_PROPERTYPUT, {date}, nullptr);
  date.date = TodayPlus(20);
  if (SUCCEEDED(got)) got = Invoke(milestone.get(), u"DueDate", DISPATCH_PROPERTYPUT, {date}, nullptr);
  if (SUCCEEDED(got)) got = Invoke(milestone.get(), u"Post", DISPATCH_METHOD, {}, nullptr);
  if (!Step("Post milestone", got)) return false;

  got = Invoke(release.get(), u"ScopeItemFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> scopeItems = ObjectOf(got, value);
  got = scopeItems ? Invoke(scopeItems.get(), u"AddItem", DISPATCH_METHOD, {none}, &value) : got;
  CComPtr<IDispatch> scopeItem = ObjectOf(got, value);
  if (!Step("AddItem scope item Login", scopeItem ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  // The variant can be assigned again because VariantClear above has already freed the first
  // string and left it empty.
  text = TextArg(u"Login");
  got = Invoke(scopeItem.get(), u"Name", DISPATCH_PROPERTYPUT, {text}, nullptr);
  VariantClear(&text);
  if (SUCCEEDED(got)) got = Invoke(scopeItem.get(), u"Post", DISPATCH_METHOD, {}, nullptr);
  if (!Step("Post scope item", got)) return false;

  // Both listed back: each item's name, a milestone's with its due date in
  // days from today.
  const struct {
    IDispatch* factory;
    const char* label;
  } lists[] = {{milestones.get(), "milestone"}, {scopeItems.get(), "scope item"}};
  for (const auto& listed : lists) {
    VARIANT all = TextArg(u"");
    got = Invoke(listed.factory, u"NewList", DISPATCH_METHOD, {all}, &value);
    VariantClear(&all);
    CComPtr<IDispatch> items = ObjectOf(got, value);
    VARIANT count;
    VariantInit(&count);
    if (items) got = Invoke(items.get(), u"Count", DISPATCH_PROPERTYGET, {}, &count);
    for (LONG i = 1; SUCCEEDED(got) && count.vt == VT_I4 && i <= count.lVal; ++i) {
      got = Invoke(items.get(), u"Item", DISPATCH_PROPERTYGET, {NumberArg(i)}, &value);
      CComPtr<IDispatch> item = ObjectOf(got, value);
      VARIANT name;
      VariantInit(&name);
      if (item) got = Invoke(item.get(), u"Name", DISPATCH_PROPERTYGET, {}, &name);
      // Leaves with got still failed, so the Step after the loop reports it.
      if (FAILED(got)) break;
      std::string line = name.vt == VT_BSTR ? qv::text::Utf16ToUtf8(qv::BstrView(name.bstrVal)) : std::string();
      VariantClear(&name);
      VARIANT due;
      VariantInit(&due);
      // The factory pointer tells the two lists apart, so scope items are never asked for a due
      // date. A milestone whose date cannot be read is printed by name alone, and got is left as
      // it was.
      if (listed.factory == milestones.get() &&
          SUCCEEDED(Invoke(item.get(), u"DueDate", DISPATCH_PROPERTYGET, {}, &due)) && due.vt == VT_DATE) {
        // The cast cuts off the fraction, so 0.5 is added first to round to the nearest day: a
        // difference of 19.9999 becomes 20.4999 and prints 20, where the cast alone would print
        // 19. This rounding fits dates from today onwards, because the cast cuts towards zero.
        line += ", due in " + std::to_string(static_cast<long>(due.date - TodayPlus(0) + 0.5)) + " days";
      }
      std::printf("    %-20s %s\n", listed.label, line.c_str());
    }
    // The label is compared through std::string because comparing two char pointers would compare
    // addresses, not text.
    if (!Step(listed.label == std::string("milestone") ? "milestone list" : "scope item list", got)) return false;
  }
  VARIANT has;
  VariantInit(&has);
  got = Invoke(release.get(), u"HasMilestones", DISPATCH_PROPERTYGET, {}, &has);
  // A successful call is not enough: the answer must be a VT_BOOL that is true. Otherwise the step
  // fails with E_FAIL, which also stands in for the HRESULT of a failed call.
  if (!Step("HasMilestones", SUCCEEDED(got) && has.vt == VT_BOOL && has.boolVal != VARIANT_FALSE ? S_OK : E_FAIL)) {
    return false;
  }
  // Set only once the whole step has succeeded; on an earlier return the caller's pointer is left
  // untouched.
  posted = milestone;
  return true;
}

// A KPI of the milestone on definition 1 ("Defects closed") with two
// threshold values, 50 in 10 days and 80 at the due date in 20 days, each
// with a tolerance of 5; then the KPI's threshold values listed back.
bool AddKpiWithThresholdValues(IDispatch* milestone) {
  VARIANT value;
  VARIANT none = NullArg();
  HRESULT got = Invoke(milestone, u"KPIFactory", DISPATCH_PROPERTYGET, {}, &value);
  CComPtr<IDispatch> kpis = ObjectOf(got, value);
  got = kpis ? Invoke(kpis.get(), u"AddItem", DISPATCH_METHOD, {none}, &value) : got;
  CComPtr<IDispatch> kpi = ObjectOf(got, value);
  if (!Step("AddItem KPI", kpi ? S_OK : FAILED(got) ? got : E_FAIL)) return false;
  got = Invoke(kpi.get(), u"KPIDefinitionId", DISPATCH_PROPERTYPUT, {NumberArg(1)}, nullptr);
  VARIANT text = TextArg(u"Defects closed by Beta");
  if (SUCCEEDED(got)) got = Invoke(kpi.get(), u"Name", DISPATCH_PROPERTYPUT, {text}, nullptr);
  VariantClear(&text);
  if (SUCCEEDED(got)) got = Invoke(kpi.get(), u"Post", DISPATCH_METHOD, {}, nullptr);
  if (!Step("Post KPI", got)) return false;

  CComPtr<IDispatch> values = ObjectStep("ThresholdValueFactory", kpi.get(), u"ThresholdValueFactory");
  if (!values) return false;
  // Day 20 matches the due date given to the milestone in the step before, and day 10 is a point
  // halfway there. If that due date changes, the second row has to follow it.
  const struct {
    int day;
    double target;
  } thresholds[] = {{10, 50}, {20, 80}};
  for (const auto& threshold : thresholds) {
    got = Invoke(values.get(), u"AddItem", DISPATCH_METHOD, {none}, &value);
    CComPtr<IDispatch> added = ObjectOf(got, value);
    // Turns success without an object into a failure, so the SUCCEEDED checks below also keep a
    // null pointer from being used.
    if (!added && SUCCEEDED(got)) got = E_FAIL;
    VARIANT number;
    VariantInit(&number);
    number.vt = VT_DATE;
    number.date = TodayPlus(threshold.day);
    if (SUCCEEDED(got)) got = Invoke(added.get(), u"DueDate", DISPATCH_PROPERTYPUT, {number}, nullptr);
    // The same variant now carries a plain number, so its type has to change along with its value.
    // The tolerance below is a VT_R8 as well and needs only the new value.
    number.vt = VT_R8;
    number.dblVal = threshold.target;
    if (SUCCEEDED(got)) got = Invoke(added.get(), u"TargetValue", DISPATCH_PROPERTYPUT, {number}, nullptr);
    number.dblVal = 5;
    if (SUCCEEDED(got)) got = Invoke(added.get(), u"Tolerance", DISPATCH_PROPERTYPUT, {number}, nullptr);
    if (SUCCEEDED(got)) got = Invoke(added.get(), u"Post", DISPATCH_METHOD, {}, nullptr);
    // Without this break the next pass would overwrite got with the result of its own AddItem, and
    // the failure would be lost.
    if (FAILED(got)) break;
  }
  if (!Step("Post threshold values", got)) return false;

  // Each threshold value: its day in days from today, its target and its
  // tolerance.
  VARIANT all = TextArg(u"");
  got = Invoke(values.get(), u"NewList", DISPATCH_METHOD, {all}, &value);
  VariantClear(&all);
  CComPtr<IDispatch> items = ObjectOf(got, value);
  VARIANT count;
  VariantInit(&count);
  if (items) got = Invoke(items.get(), u"Count", DISPATCH_PROPERTYGET, {}, &count);
  for (LONG i = 1; SUCCEEDED(got) && count.vt == VT_I4 && i <= count.lVal; ++i) {
    got = Invoke(items.get(), u"Item", DISPATCH_PROPERTYGET, {NumberArg(i)}, &value);
    CComPtr<IDispatch> item = ObjectOf(got, value);
    VARIANT fields[3];
    // Starting empty matters: if a read fails or there is no item, the unread fields can still be
    // tested for their type and cleared below.
    for (VARIANT& field : fields) VariantInit(&field);
    // The order here fixes what the indexes mean below: 0 is the date, 1 the target and 2 the
    // tolerance.
    const char16_t* names[] = {u"DueDate", u"TargetValue", u"Tolerance"};
    for (int f = 0; f < 3 && item && SUCCEEDED(got); ++f) {
      got = Invoke(item.get(), names[f], DISPATCH_PROPERTYGET, {}, &fields[f]);
    }
    const bool typed = fields[0].vt == VT_DATE && fields[1].vt == VT_R8 && fields[2].vt == VT_R8;
    if (SUCCEEDED(got) && typed) {
      char line[96];
      std::snprintf(line, sizeof line, "in %ld days, target %g, tolerance %g",
                    static_cast<long>(fields[0].date - TodayPlus(0) + 0.5), fields[1].dblVal, fields[2].dblVal);
      std::printf("    %-20s %s\n", "threshold value", line);
    } else if (SUCCEEDED(got)) {
      // A value of an unexpected type, or an item that is missing, counts as a failure and ends
      // the loop through its condition, after the fields have been cleared.
      got = E_FAIL;
    }
    for (VARIANT& field : fields) VariantClear(&field);
  }
  if (!Step("threshold value list", got)) return false;
  VARIANT has;
  VariantInit(&has);
  got = Invoke(milestone, u"HasKPIs", DISPATCH_PROPERTYGET, {}, &has);
  return Step("HasKPIs", SUCCEEDED(got) && has.vt == VT_BOOL && has.boolVal != VARIANT_FALSE ? S_OK : E_FAIL);
}

}  // namespace

bool ReleasesAndPlanning(const SessionArgs& session) {
  IQvConnection* connection = session.connection;
  if (!AddReleaseWithCycle(connection)) return false;
  CComPtr<IDispatch> milestone;
  // The order matters: the milestone step looks up release 1, which the first step is meant to
  // have made, and the KPI step needs the milestone handed back here. The && runs the KPI step
  // only after success, so milestone.get() is read once the pointer has been set, and the local
  // variable keeps the object alive during that call.
  return AddMilestoneAndScopeItem(connection, milestone) && AddKpiWithThresholdValues(milestone.get());
}

}  // namespace sample
