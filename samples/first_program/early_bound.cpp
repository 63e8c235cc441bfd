// A first program, early bound: the connection object made by its program
// identifier, bound to the server, logged in, a project opened and its open
// defects listed through the defect factory's Filter, each read through the
// defect's own interface. The set-up program (QvConnectivity) has registered
// the client on this machine.
//
// The password comes from the environment, where no process list shows it.
//
//   QV_PASSWORD=... first_program_early SERVER-URL USER DOMAIN PROJECT
#include <cstdio>

#include "client/idl/connection.h"
#include "client/idl/defects.h"
#include "client/idl/factory_base.h"
#include "client/idl/filter.h"
#include "platform/automation/variant.h"
#include "platform/com/activation.h"
#include "platform/com/com_ptr.h"
#include "platform/com/progid.h"
#include "samples/first_program/first_program.h"

namespace {

// [readme]
// The session, open defects listed through the defect factory's Filter.
bool Session(const char* server, const char* user, const char* password, const char* domain, const char* project) {
  CLSID clsid{};
  CComPtr<IQvConnection> connection;
  if (!Worked("ReRezIre80.QvConnection", CLSIDFromProgID(u"ReRezIre80.QvConnection", &clsid)) ||
      !Worked("create", CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IQvConnection::kIid,
                                         reinterpret_cast<void**>(&connection))) ||
      !Worked("InitConnectionEx", connection->InitConnectionEx(Text(server))))
    return false;
  CComPtr<IDispatch> bugs, filterObject;
  CComPtr<IBaseFactory> factory;
  CComPtr<IQvFilter> filter;
  CComPtr<IList> list;
  const bool opened =
      Worked("Login", connection->Login(Text(user), Text(password))) &&
      Worked("Connect", connection->Connect(Text(domain), Text(project))) &&
      Worked("BugFactory", connection->get_BugFactory(&bugs)) &&
      Worked("IBaseFactory", bugs->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&factory))) &&
      Worked("Filter", factory->get_Filter(&filterObject)) &&
      Worked("IQvFilter", filterObject->QueryInterface(IQvFilter::kIid, reinterpret_cast<void**>(&filter))) &&
      Worked("Filter BG_STATUS", filter->put_Filter(Text(u"BG_STATUS"), Text(u"Open"))) &&
      Worked("NewList", filter->NewList(&list));
  LONG count = 0;
  if (opened) list->get_Count(&count);
  for (LONG i = 1; i <= count; ++i) {
    VARIANT item, id;
    VariantInit(&item);
    VariantInit(&id);
    CComPtr<IBug> bug;
    Text summary;
    if (SUCCEEDED(list->get_Item(i, &item)) && item.vt == VT_DISPATCH &&
        SUCCEEDED(item.pdispVal->QueryInterface(IBug::kIid, reinterpret_cast<void**>(&bug))) &&
        SUCCEEDED(bug->get_ID(&id)) && SUCCEEDED(VariantChangeType(&id, &id, 0, VT_I4)) &&
        SUCCEEDED(bug->get_Summary(summary.Out())))
      std::printf("open defect %ld %s\n", static_cast<long>(id.lVal), summary.Utf8().c_str());
    VariantClear(&id);
    VariantClear(&item);
  }
  const bool closed = opened && Worked("Disconnect", connection->Disconnect()) && Worked("Logout", connection->Logout());
  // A bound connection lets go of the server only when told to.
  return Worked("ReleaseConnection", connection->ReleaseConnection()) && closed;
}
// [end readme]

}  // namespace

int main(int argc, char** argv) { return RunSession(argc, argv, "first_program_early", Session); }
