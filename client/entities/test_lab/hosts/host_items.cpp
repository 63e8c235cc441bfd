/*
 * Implements the automation objects of hosts and host groups as thin layers over their inner
 * entities. Text properties go through the wrapper's helpers with a fixed column, while a group's
 * membership calls are traced and handed to its entity together with the server link. Code here
 * that uses the inner entity directly first checks that one is attached.
 */
#include "client/entities/test_lab/hosts/host_items.h"

#include "client/core/factories/table_names.h"

namespace {

// get_ID of either class: the name column's value, exactly as get_Field
// answers it, under get_Field's trace name.
template <class W>
HRESULT NameAsId(W& self, const OLECHAR* column, VARIANT* id) {
  const CLogRecord trace = WrapperTrace("get_Field", &self);
  if (!id) return E_POINTER;
  // Done before the attachment check, so that the caller gets an empty VARIANT along with
  // kNotAttached.
  VariantInit(id);
  if (!self.InnerEntity()) return W::kNotAttached;
  return self.InnerEntity()->get_Field(CBstr(column), id, self.AutomationObject());
}

}  // namespace

HRESULT CHost::get_ID(VARIANT* id) { return NameAsId(*this, HOST_NAME, id); }

HRESULT CHost::get_Name(BSTR* pVal) { return GetTextProperty("get_Name", CBstr(HOST_NAME), pVal); }

HRESULT CHost::get_Description(BSTR* pVal) {
  return GetTextProperty("get_Description", CBstr(HOST_DESCRIPTION), pVal);
}

HRESULT CHost::put_Description(BSTR newVal) {
  return PutTextProperty("put_Description", CBstr(HOST_DESCRIPTION), newVal);
}

HRESULT CHost::get_RexServer(BSTR* pVal) {
  return GetTextProperty("get_RexServer", CBstr(HOST_REX_SERVER), pVal);
}

HRESULT CHost::InterfaceSupportsErrorInfo(REFIID riid) {
  // Only the object's own interface is answered here; the base decides about the others.
  return riid == IHost::kIid ? S_OK : CQvSimpleKeyField::InterfaceSupportsErrorInfo(riid);
}

HRESULT CHostGroup::get_ID(VARIANT* id) { return NameAsId(*this, HOSTGROUP_NAME, id); }

HRESULT CHostGroup::get_Name(BSTR* pVal) { return GetTextProperty("get_Name", CBstr(HOSTGROUP_NAME), pVal); }

HRESULT CHostGroup::AddHost(VARIANT Val) {
  const CLogRecord trace = WrapperTrace("AddHost", this);
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->AddHost(Val, ServerLink());
}

HRESULT CHostGroup::RemoveHost(VARIANT Val) {
  const CLogRecord trace = WrapperTrace("RemoveHost", this);
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->RemoveHost(Val, ServerLink());
}

// The out pointer is checked and nulled before the attachment check, so a detached object also
// leaves the caller a null list.
HRESULT CHostGroup::NewList(IList** pList) {
  const CLogRecord trace = WrapperTrace("NewList", this);
  if (!pList) return E_POINTER;
  *pList = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->NewList(pList, ServerLink());
}

HRESULT CHostGroup::InterfaceSupportsErrorInfo(REFIID riid) {
  return riid == IHostGroup::kIid ? S_OK : CQvSimpleKeyField::InterfaceSupportsErrorInfo(riid);
}
