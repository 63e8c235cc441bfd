#pragma once
// The inner entities of hosts ("HOSTS", 5, key HO_ID) and host groups
// ("HOST_GROUP", 6, key GH_ID). Both are fetched, listed and posted through
// the simple-key requests; a new one's post carries the table, then its
// description and name. A name holding a comma or an apostrophe is refused
// before a new one is sent (5100, 237), as the factories refuse it: such a
// name could not be told apart in the lists names travel in. Once the
// server made it, the factory's name table files the new key under the
// name, so that a name given before it existed no longer stands for its
// placeholder.
//
// A group's hosts live in the server's HOST_IN_GROUP table, which the
// client reaches only through AddHostToGroup, DeleteHostFromGroup and
// GetHostsInGroup.
#include <memory>
#include <vector>

#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"
#include "client/entities/test_lab/hosts/host_names.h"
#include "client/framework/key_entities/simple_key_entity.h"
#include "client/idl/list.h"
#include "platform/automation/safearray.h"

class CQvBaseHostEntity : public CQvBaseSimpleKeyField {
 public:
  CQvBaseHostEntity(std::shared_ptr<CItemBinding> binding, std::shared_ptr<CHostNames> names,
                    const OLECHAR* nameColumn, const OLECHAR* descriptionColumn);

  const CBstr& NameColumn() const { return nameColumn_; }
  // The description, then the name.
  HRESULT GetCreationColumns(std::vector<CBstr>& columns) override;

 protected:
  HRESULT BuildPostRecordLocked(const CBstr& inRecord, CBstr& record) override;
  HRESULT OnAfterCreate(const CFrec& answer) override;

 private:
  const std::shared_ptr<CHostNames> names_;
  const CBstr nameColumn_;
  const CBstr descriptionColumn_;
};

class CQvBaseHost final : public CQvBaseHostEntity {
 public:
  CQvBaseHost(std::shared_ptr<CItemBinding> binding, std::shared_ptr<CHostNames> names);
};

class CQvBaseHostGroup final : public CQvBaseHostEntity {
 public:
  CQvBaseHostGroup(std::shared_ptr<CItemBinding> binding, std::shared_ptr<CHostNames> names);

  // One record per host name ("ID" the group's number, "HOSTS" the name)
  // with AddHostToGroup or DeleteHostFromGroup, once the user may modify
  // host groups. The hosts: an IHost object (its Name), a name, or an
  // array of names (texts, or VARIANTs holding texts); anything else, or
  // no name at all, is E_INVALIDARG and nothing is sent.
  HRESULT AddHost(const VARIANT& hosts, const CRemApiLinkXPtr& link);
  HRESULT RemoveHost(const VARIANT& hosts, const CRemApiLinkXPtr& link);
  // The group's hosts (GetHostsInGroup): a host list whose items the
  // link's host factory makes from the names the answer's VALUE holds.
  HRESULT NewList(IList** list, const CRemApiLinkXPtr& link);

 private:
  HRESULT ChangeMembers(const VARIANT& hosts, const CRemApiLinkXPtr& link, bool add);
};

// The host names a value gives, as AddHost reads it (see there); with
// arrays false only an IHost object or a text (the group factory's
// RemoveHost).
HRESULT HostNamesOf(const VARIANT& value, bool arrays, std::vector<CBstr>& names);

// The texts of an array of texts (element VT_BSTR) or of VARIANTs that hold
// texts, added to texts: the host and group factories read the name arrays
// they are given alike. E_INVALIDARG without an array or for a VARIANT
// that holds anything but a text.
HRESULT HostTextsOfArray(SAFEARRAY* array, VARTYPE element, std::vector<CBstr>& texts);
