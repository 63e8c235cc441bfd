#pragma once
// What a factory and its items ask of the subsystems built on top of the
// framework: a table's history object (the history and audit subsystem;
// an entity's own goes through the shared entity faces' attachment
// service), the related data the project keeps of its items, and the
// session's workflow mode, which the customization's workflow sets, and
// the application areas the business components show. Those subsystems install
// one answerer for the process; until then there is no history object
// (CLASS_E_CLASSNOTAVAILABLE) and no workflow. Related data is the
// project's own: every answerer reads it from the project unless it
// overrides that.
#include <memory>

#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/hresult.h"
#include "platform/automation/unknown.h"

class CProjectData;

class IEntitySubsystems {
 public:
  virtual ~IEntitySubsystems() = default;
  // A new history object of the table's item of the key text (empty: of
  // the whole table), bound to a copy of the link; its dispatch face.
  virtual HRESULT CreateHistory(const CRemApiLinkXPtr& link, const CBstr& table, const CBstr& keyText,
                                IDispatch** history) = 0;
  // The related data the project keeps of the item of the key text under
  // a code (its related-data cache, filled from the server's answers): a
  // record text; S_FALSE and an empty text when it keeps none under the
  // code, E_NOTIMPL when it keeps no related data of the item at all.
  virtual HRESULT RelatedData(CProjectData& project, const CBstr& keyText, LONG code, CBstr& text);
  // The session of the link runs the project's workflow scripts.
  virtual bool WorkflowMode(const CRemApiLinkXPtr& link) = 0;
  // The same at one index of the code (-1: all the code's indexed data
  // together, in index order).
  virtual HRESULT RelatedDataAt(CProjectData& project, const CBstr& keyText, LONG code, LONG index, CBstr& text);
  // Application areas are resources that the business-component subsystem
  // also shows as components, under ids shifted by a fixed offset. S_OK
  // and that offset when the entity is such a component (the adapter
  // class), whose baseline and asset questions then go to the resource
  // behind it (table RESOURCES, the id less the offset); S_FALSE and 0
  // for any other entity. Until that subsystem answers, no entity is one.
  virtual HRESULT ApplicationAreaOffset(IUnknown* entity, LONG& offset);
};

// The process's answerer; never null.
std::shared_ptr<IEntitySubsystems> EntitySubsystems();
// Installs one for the process; null puts back the one that has nothing.
void InstallEntitySubsystems(std::shared_ptr<IEntitySubsystems> subsystems);
