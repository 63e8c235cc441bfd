#pragma once
// Application areas are resources that clients see as components: a
// component id above its project's application-area offset is the
// resource of that id minus the offset. The service that knows the offsets
// and translates component requests into resource requests (and the
// answers back) belongs with the application areas; it is installed here
// when they load. While none is installed no id is an application area,
// and every component request goes to the component table as it is.
#include <memory>

#include "client/core/link/server_link.h"
#include "client/core/records/frec.h"
#include "client/core/text/cbstr.h"
#include "platform/automation/dispatch.h"

class IApplicationAreaService {
 public:
  virtual ~IApplicationAreaService() = default;

  // The offset of the project the link has open; 0 while it has not been
  // worked out (InitializeMaps does that).
  virtual LONG IdOffset(const CRemApiLinkXPtr& link) = 0;
  // Readies the offset and the folder maps for the link's project.
  virtual HRESULT InitializeMaps(const CRemApiLinkXPtr& link) = 0;

  // Whether a component list of the filter (of a factory of the folder,
  // -1: none) is a list of application areas, and the resource request
  // that lists them.
  virtual bool IsApplicationAreaQuery(const CRemApiLinkXPtr& link, const CBstr& filter, LONG ownerFolderId) = 0;
  virtual HRESULT BuildResourceListRequest(const CRemApiLinkXPtr& link, const CBstr& filter, LONG limit,
                                           CFrec& request) = 0;
  // Whether the filter asks for keyword-driven or scripted components,
  // whose lists name every application area too, and the request of all
  // of them.
  virtual bool IsScriptTypeQuery(const CBstr& filter) = 0;
  virtual HRESULT BuildAllApplicationAreasRequest(LONG limit, CFrec& request) = 0;
  // The resource request of the component key text of an application area.
  virtual HRESULT BuildResourceRequestByIds(const CRemApiLinkXPtr& link, const CBstr& keyText, CFrec& request) = 0;
  // The resource factory takes the resources' answer first; then it is
  // turned into component records (none for a resource that is no
  // application area).
  virtual HRESULT PassAnswerToResourceFactory(const CRemApiLinkXPtr& link, const CBstr& answer) = 0;
  virtual HRESULT ConvertResourceAnswer(const CRemApiLinkXPtr& link, const CBstr& answer, CBstr& converted) = 0;
  // Component ids to resource ids: true only when every id is above the
  // offset. Resource ids back to component ids.
  virtual bool ComponentIdsToResourceIds(const CRemApiLinkXPtr& link, const CBstr& ids, CBstr& resourceIds) = 0;
  virtual CBstr ResourceIdsToComponentIds(const CRemApiLinkXPtr& link, const CBstr& ids) = 0;
  // Whether every resource of the ids exists and is an application area:
  // only then do component ids above the offset stand for resources.
  virtual HRESULT AreApplicationAreas(const CRemApiLinkXPtr& link, const CBstr& resourceIds, bool& all) = 0;

  // The object that answers for a component whose id is an application
  // area, bound to the link and the component's automation object.
  virtual HRESULT MakeAdapter(const CRemApiLinkXPtr& link, IDispatch* component, IUnknown** adapter) = 0;
  // The id of the template resource keyword-driven and scripted components
  // are related to.
  virtual HRESULT FindTemplateResourceId(const CRemApiLinkXPtr& link, LONG* id) = 0;
};

// Installing null takes the service away again.
void SetApplicationAreaService(std::shared_ptr<IApplicationAreaService> service);
std::shared_ptr<IApplicationAreaService> ApplicationAreaService();

// The offset of the link's project, or nothing (false) while no service is
// installed.
bool ApplicationAreaOffset(const CRemApiLinkXPtr& link, LONG* offset);
