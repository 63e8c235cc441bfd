// The "Test Type" records (the remote agent and the execution
// configuration of each test type met) and the "Host Group" records (the
// "<Any Host>" group and every group in use).
#include <set>
#include <string>

#include "client/core/settings/common_settings.h"
#include "client/core/text/value_text.h"
#include "client/entities/test_lab/scheduler_stream/late_calls.h"
#include "client/entities/test_lab/scheduler_stream/remote_agent.h"
#include "client/entities/test_lab/scheduler_stream/stream_builder.h"
#include "client/idl/hosts.h"
#include "platform/text/case.h"

namespace qv::test_lab {
namespace {

using stream::LateCall;
using stream::LateGet;
using stream::TextArg;
using stream::Var;

// The project's shared settings, opened on "TestTypes"; null when that
// cannot be had (each type's configuration is then left out).
CComPtr<ISettings2> TestTypeSettings(const CRemApiLinkXPtr& link) {
  CComPtr<ISettings2> settings;
  // An error from Create and a success that leaves the pointer null are treated alike: the caller
  // gets a null pointer and no error code.
  if (FAILED(CQvCommonSettings::Create(link, CBstr(), nullptr, &settings)) || !settings) return {};
  BSTR category = SysAllocString(u"TestTypes");
  const HRESULT hr = settings->Open(category);
  // Freed before the result is looked at, so the category text is released whether or not Open
  // succeeded.
  SysFreeString(category);
  // Settings that could not be opened are dropped here, so a non-null result is one that Open
  // accepted.
  return SUCCEEDED(hr) ? settings : CComPtr<ISettings2>();
}

// The names of the hosts of a list that answer IHost and whose names can
// be read, in order.
void AddHostNames(IList* list, CFrec& record) {
  LONG count = 0;
  // A null list or an unreadable count adds no names, and the caller is not told.
  if (!list || FAILED(list->get_Count(&count))) return;
  // The list counts from 1, so the last index is count itself.
  for (LONG i = 1; i <= count; ++i) {
    Var item;
    CComPtr<IHost> host;
    // A host that cannot be had is passed over and the rest are still read, unlike a group in
    // AddHostGroupRecords, where the first failure ends the walk.
    if (FAILED(list->get_Item(i, &item)) || !item.Object() ||
        FAILED(item.Object()->QueryInterface(IHost::kIid, reinterpret_cast<void**>(&host))) || !host) {
      continue;
    }
    BSTR name = nullptr;
    const HRESULT hr = host->get_Name(&name);
    const CBstr text(name, false);
    if (SUCCEEDED(hr)) record.Add(u"host_name", text);
  }
}

// Calls NewList by name, so one helper serves both the host factory and the host group factory. An
// answer that holds no object, or one that is not an IList, becomes E_FAIL; the call's own error
// is passed on as it is.
HRESULT AllOf(IDispatch* factory, CComPtr<IList>& list) {
  Var made;
  TextArg all(u"");
  const VARIANT args[] = {all.get()};
  const HRESULT hr = LateCall(factory, u"NewList", args, &made);
  if (FAILED(hr)) return hr;
  if (!made.Object() || FAILED(made.Object()->QueryInterface(IList::kIid, reinterpret_cast<void**>(&list)))) {
    return E_FAIL;
  }
  return S_OK;
}

}  // namespace

// Answers two values as the text of one record: the agent's CLSID first, then the configuration.
// AddTestTypeRecords reads them back by position, so the order of the two Add calls must not
// change. A type without an agent or a configuration still gives S_OK; E_FAIL comes from an
// exception.
HRESULT CSchedulerStreamBuilder::ResolveTestType(CTSScheduler& scheduler, const std::u16string& type,
                                                 IDispatch* typeSettings, CBstr& data) {
  data = CBstr();
  try {
    std::u16string clsid;
    // The registry is asked when the subtype gives anything but S_OK, so S_FALSE counts as not
    // found too. When both fail the text is emptied, and the field is still written so that
    // position 0 stays taken.
    if (RemoteAgentClsidFromSubtype(scheduler.Link(), type, clsid) != S_OK) {
      if (RemoteAgentClsidFromRegistry(type, clsid) != S_OK) clsid.clear();
    }
    CFrec record;
    record.Add(u"remote_agent_clsid", clsid);
    if (typeSettings) {
      Var configuration;
      TextArg name(type);
      const VARIANT index[] = {name.get()};
      if (SUCCEEDED(LateGet(typeSettings, u"Value", &configuration, index))) {
        record.Add(u"test_type_exec_configuration", configuration.Text());
      }
    }
    data = record.WriteText();
    return S_OK;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT CSchedulerStreamBuilder::AddTestTypeRecords(CTSScheduler& scheduler, CFrec& stream) {
  try {
    const CComPtr<ISettings2> settings = TestTypeSettings(scheduler.Link());
    CComPtr<IDispatch> typeSettings;
    // The result needs no check: a failure leaves typeSettings null, which ResolveTestType takes
    // as having no configuration to add.
    if (settings) settings->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&typeSettings));
    for (const auto& [type, unused] : scheduler.TestTypes()) {
      CBstr data;
      const HRESULT hr = ResolveTestType(scheduler, type, typeSettings.get(), data);
      if (FAILED(hr)) return hr;
      CFrec typeData(data);
      typeData.ReadRecord();
      stream.Add(u"Record_Type", u"Test Type");
      stream.Add(u"test_type", type);
      stream.Add(u"remote_agent_clsid", typeData.GetValueAt(0));
      stream.Add(u"test_type_exec_configuration", typeData.GetValueAt(1));
      stream.EndRecord();
    }
    if (settings) settings->Close();
    return S_OK;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT CSchedulerStreamBuilder::AddAnyHostRecord(CTSScheduler& scheduler, CFrec& stream) {
  CRemApiLinkXPtr link = scheduler.Link();
  CComPtr<IDispatch> factory;
  HRESULT hr = link.GetHostFactory(&factory);
  if (FAILED(hr)) return hr;
  CComPtr<IList> hosts;
  if (FAILED(hr = AllOf(factory.get(), hosts))) return hr;
  stream.Add(u"Record_Type", u"Host Group");
  stream.Add(u"hgroup_name", u"<Any Host>");
  LONG count = 0;
  if (FAILED(hr = hosts->get_Count(&count))) return hr;
  // The choice goes by the list's count, not by the names written: hosts that are listed but
  // unreadable do not bring in qvHostName.
  if (count == 0) {
    stream.Add(u"host_name", scheduler.CurrentSettings().qvHostName);
  } else {
    AddHostNames(hosts.get(), stream);
  }
  stream.EndRecord();
  return S_OK;
}

HRESULT CSchedulerStreamBuilder::AddHostGroupRecords(CTSScheduler& scheduler, CFrec& stream) {
  std::set<std::u16string> used;
  // Many instances can share one host value; the set keeps it once for the lookup below.
  for (const auto& [instance, host] : scheduler.RunOnHostTable()) used.insert(host);
  const CBstr qvHostName = scheduler.CurrentSettings().qvHostName;
  CRemApiLinkXPtr link = scheduler.Link();
  CComPtr<IDispatch> factory;
  HRESULT hr = link.GetHostGroupFactory(&factory);
  if (FAILED(hr)) return hr;
  CComPtr<IList> groups;
  if (FAILED(hr = AllOf(factory.get(), groups))) return hr;
  LONG count = 0;
  if (FAILED(hr = groups->get_Count(&count))) return hr;
  for (LONG i = 1; i <= count; ++i) {
    Var item;
    if (FAILED(hr = groups->get_Item(i, &item))) return hr;
    CComPtr<IHostGroup> group;
    // Anything else ends the groups here, without an error.
    if (!item.Object() || FAILED(item.Object()->QueryInterface(IHostGroup::kIid, reinterpret_cast<void**>(&group))) ||
        !group) {
      // S_FALSE passes a FAILED check, so a caller testing that way goes on with the groups
      // written so far.
      return S_FALSE;
    }
    BSTR name = nullptr;
    hr = group->get_Name(&name);
    const CBstr groupName(name, false);
    if (FAILED(hr)) return hr;
    // The two tests differ in case: a table entry "Lab" keeps the group "Lab" but not "LAB", while
    // a qvHostName of "Lab" keeps both.
    if (used.count(groupName.Str()) == 0 && !qv::text::EqualsNoCase(groupName.View(), qvHostName.View())) continue;
    CComPtr<IList> hosts;
    if (FAILED(hr = group->NewList(&hosts))) return hr;
    // The record is begun only once the host list is at hand, so a failing NewList leaves no
    // half-written group.
    stream.Add(u"Record_Type", u"Host Group");
    stream.Add(u"hgroup_name", groupName);
    AddHostNames(hosts.get(), stream);
    stream.EndRecord();
  }
  return S_OK;
}

}  // namespace qv::test_lab
