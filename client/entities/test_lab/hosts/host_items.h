#pragma once
// The automation objects of hosts (IHost) and host groups (IHostGroup).
// Their ID is their name: get_ID answers the name column as get_Field
// would, traced "get_Field"; the numeric key stays reachable through
// get_Field ("HO_ID", "GH_ID"), which is how their factories read an
// item's key. A group adds and removes hosts and lists them through its
// entity, with the object's server link.
#include "client/entities/test_lab/hosts/host_entities.h"
#include "client/framework/automation_wrappers/simple_key_field.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/hosts.h"

inline constexpr CLSID kHostClsid = EntityClasses::Host.clsid;
inline constexpr CLSID kHostGroupClsid = EntityClasses::HostGroup.clsid;

class CHost : public CQvSimpleKeyField<CHost, CQvBaseHost, IHost, &kHostClsid> {
 public:
  HRESULT get_ID(VARIANT* id) override;
  HRESULT get_Name(BSTR* pVal) override;
  HRESULT get_Description(BSTR* pVal) override;
  HRESULT put_Description(BSTR newVal) override;
  HRESULT get_RexServer(BSTR* pVal) override;
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;
};

class CHostGroup : public CQvSimpleKeyField<CHostGroup, CQvBaseHostGroup, IHostGroup, &kHostGroupClsid> {
 public:
  HRESULT get_ID(VARIANT* id) override;
  HRESULT get_Name(BSTR* pVal) override;
  HRESULT AddHost(VARIANT Val) override;
  HRESULT RemoveHost(VARIANT Val) override;
  HRESULT NewList(IList** pList) override;
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;
};
