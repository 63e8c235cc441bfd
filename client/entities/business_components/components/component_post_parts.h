#pragma once
// What a component's post drives besides its own row: its facets (the
// facet of its script type, the facets a keyword-driven component turns
// into scripted ones), its relation to the application-area template, its
// version control around those automatic changes, and the owner id of its
// parameters' factory once a new component has its id.
//
// The component asks for them through these narrow faces, so that its
// post does not depend on how facets, relations and versions are made.
// The parts installed by default reach the real objects through their
// automation faces (component_post_parts.cpp); nothing else is installed
// in the module.
#include <memory>
#include <vector>

#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"
#include "platform/automation/dispatch.h"

class CQvBaseComponent;

// A facet or a relation of the component.
class IComponentPart {
 public:
  virtual ~IComponentPart() = default;
  virtual HRESULT GetText(const CBstr& column, CBstr& value) = 0;
  virtual HRESULT PutText(const CBstr& column, const CBstr& value) = 0;
  virtual HRESULT Post() = 0;
};
using ComponentPartList = std::vector<std::shared_ptr<IComponentPart>>;

// The factory of a component's facets or relations.
class IComponentPartFactory {
 public:
  virtual ~IComponentPartFactory() = default;
  // The items whose column holds the value, in the factory's order.
  virtual HRESULT ListWhere(const CBstr& column, const CBstr& value, ComponentPartList& items) = 0;
  // The items of a filter text.
  virtual HRESULT ListOfFilter(const CBstr& filterText, ComponentPartList& items) = 0;
  // A new item, not posted.
  virtual HRESULT AddNew(std::shared_ptr<IComponentPart>& item) = 0;
};

// The version control of one component.
class IComponentVersions {
 public:
  virtual ~IComponentVersions() = default;
  // Whether the component's project keeps versions.
  virtual bool InUse() = 0;
  virtual HRESULT IsCheckedOut(bool& checkedOut) = 0;
  virtual HRESULT CheckInComment(CBstr& comment) = 0;
  virtual HRESULT CheckOut(const CBstr& comment) = 0;
  virtual HRESULT CheckIn(const CBstr& comment) = 0;
  virtual HRESULT CheckInAndOverrideLastVersion(const CBstr& comment) = 0;
  virtual HRESULT UndoCheckout() = 0;
};

class IComponentPostParts {
 public:
  virtual ~IComponentPostParts() = default;
  // The facets of the component (facetFactory: its kept facet factory).
  virtual HRESULT Facets(CQvBaseComponent& component, IDispatch* facetFactory,
                         std::shared_ptr<IComponentPartFactory>& facets) = 0;
  // The component's asset relations (wrapper: its automation object).
  virtual HRESULT Relations(CQvBaseComponent& component, IDispatch* wrapper,
                            std::shared_ptr<IComponentPartFactory>& relations) = 0;
  virtual HRESULT Versions(CQvBaseComponent& component, std::shared_ptr<IComponentVersions>& versions) = 0;
  // Points the kept parameter factory of a new component at its id.
  virtual HRESULT UpdateParamOwner(IDispatch* paramFactory, LONG componentId) = 0;
};

// Installing null brings the automation parts back.
void SetComponentPostParts(std::shared_ptr<IComponentPostParts> parts);
std::shared_ptr<IComponentPostParts> ComponentPostParts();
