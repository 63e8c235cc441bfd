#pragma once
// The classes of the items the link and trace factories hand out. The
// entity subsystem that brings the link and trace entities and their
// automation objects installs them when it loads (the factories sit below
// it and cannot name them); until then a link factory makes its own link
// entity (CLinkEntity) and a trace factory the template's entity, each
// wrapped in the template's generic item.
#include <memory>

#include "client/core/link/server_link.h"
#include "client/core/project/cached_entity.h"
#include "client/core/text/cbstr.h"
#include "client/core/values/ref_ptr.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/variant.h"

class CFactoryTemplateCore;
class CQvBaseField;
struct CItemBinding;

struct LinkItemClass {
  // A new entity object over the factory's item binding.
  HRESULT (*makeEntity)(const std::shared_ptr<CItemBinding>& binding, const CRemApiLinkXPtr& link,
                        RefPtr<ICachedEntity>& item);
  // The automation object over an entity the factory made.
  HRESULT (*wrap)(CFactoryTemplateCore& factory, const std::shared_ptr<CQvBaseField>& entity, IDispatch** item);
  // Tells a new item its owner: the owner's key text and what else the
  // factory gives its items (a trace factory's direction). Null: the
  // factory's own set-up.
  HRESULT (*attach)(CQvBaseField& item, const CBstr& ownerKey, const VARIANT& detail);
};

// The classes live as long as the process (static storage); null gives the
// factories their own items back.
void SetLinkItemClass(const LinkItemClass* links);
void SetTraceItemClass(const LinkItemClass* traces);
const LinkItemClass* LinkItems();
const LinkItemClass* TraceItems();
