#pragma once
// CReqFactory's object as the requirements subsystem makes it: the factory
// template over REQ whose entities are requirements (CQvBaseReq), each
// with the extension objects of kind 7 and, once the template set it up,
// bound to the link and given a new requirement's place and type. Its
// items stay the template's, with the wrapper extensions of kind 7.
#include <memory>

#include "client/framework/factory_template/qv_base_factory.h"

namespace qv::requirements {

class CReqFactory : public CQvBaseFactory<IBaseFactoryEx> {
 public:
  using OwnFace = IBaseFactoryEx;

 protected:
  explicit CReqFactory(const FactoryClass& row) : CQvBaseFactory(row) {}
  HRESULT CreateItemObject(RefPtr<ICachedEntity>& item) override;
  HRESULT InitItemSubtype(CQvBaseField& item, const VARIANT& key, const CRemApiLinkXPtr& link) override;
};

// Makes CReqFactory's objects in place of the template's
// (SetFactoryObjectMaker); Unregister gives the row back to the template.
void RegisterReqFactory();
void UnregisterReqFactory();

}  // namespace qv::requirements
