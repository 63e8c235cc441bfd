#pragma once
// CReleaseFactory: the factory of releases (RELEASES, 37): lists sorted by
// name and naming the owner folder, the forms of AddItem (a null argument:
// a new unposted release in the factory's folder; a folder's id, converted
// as any VARIANT converts to a long: a release created on the server in
// that folder), the tree root told of every addition and removal, the
// coverage graph of a release, the paste of a release copied as a
// template, and the releases a release tree field's text names
// (IFieldValueConversion, data types 15 and 16).
#include "client/entities/libraries/keyed_factory/keyed_factory.h"
#include "client/entities/releases/releases/release.h"
#include "client/framework/factory_mail/factory_clipboard.h"
#include "client/framework/field_values/value_conversion_face.h"

// NewList of the automation face (a BSTR) hides the factory base's own
// form of the name, as in the factory template; that is intended.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Woverloaded-virtual"
#endif
class CReleaseFactory : public CKeyedFactory<IReleaseFactory2, CQvBaseRelease, CRelease>,
                        public IFieldValueConversion {
 public:
  IUnknown* OwnFaceFor(REFIID iid);

  HRESULT AddItem(VARIANT ItemData, IDispatch** pItem) override;
  HRESULT RemoveItem(VARIANT ItemKey) override;
  HRESULT NewList(BSTR Filter, IList** pList) override;
  HRESULT BuildCoverageGraph(LONG ReleaseID, IDispatch** pGraph) override;
  HRESULT PasteReleaseFromTemplate(BSTR ClipboardData, BSTR targetParentId, IDispatch** pItem) override;
  HRESULT ConvertFieldValue(LONG dataType, BSTR text, VARIANT* value) override;

 protected:
  using CKeyedFactory::CKeyedFactory;
  HRESULT AddOwnerContext(CFrec& request, const CBstr& filter) override;

 private:
  CFactoryClipboard clipboard_{*this};
};
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

void RegisterReleaseFactory();
void UnregisterReleaseFactory();

// A coverage graph of one entity of the release module (7, releases; 8,
// cycles) through the connection's graph builder, its id given as the
// property (11, the release; 10, the cycle).
HRESULT BuildReleaseCoverageGraph(const CRemApiLinkXPtr& link, LONG module, LONG property, LONG id,
                                  IDispatch** graph);
