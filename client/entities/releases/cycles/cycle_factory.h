#pragma once
// CCycleFactory: the factory of cycles (RELEASE_CYCLES, 38): lists sorted
// by name and naming the owner release, the forms of AddItem (a null
// argument: a new unposted cycle of the factory's release; a release's
// id: a cycle created on the server in that release), the tree root told
// of every addition and removal, the coverage graph of a cycle, pastes
// only from this project and only into the cycles' own release, the
// cycles a cycle tree field's text names (IFieldValueConversion, data
// types 17 and 18) and the release of a cycle (_ICycleReleaseService).
#include "client/entities/libraries/keyed_factory/keyed_factory.h"
#include "client/entities/releases/cycles/cycle.h"
#include "client/framework/field_values/value_conversion_face.h"
#include "client/idl/defects.h"

#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Woverloaded-virtual"
#endif
class CCycleFactory : public CKeyedFactory<ICycleFactory, CQvBaseCycle, CCycle>,
                      public IFieldValueConversion,
                      public _ICycleReleaseService {
 public:
  IUnknown* OwnFaceFor(REFIID iid);

  HRESULT AddItem(VARIANT ItemData, IDispatch** pItem) override;
  HRESULT RemoveItem(VARIANT ItemKey) override;
  HRESULT NewList(BSTR Filter, IList** pList) override;
  HRESULT BuildCoverageGraph(LONG CycleID, IDispatch** pGraph) override;
  HRESULT PasteFromClipBoard(BSTR ClipboardData, BSTR TargetID, LONG mode, LONG OrderID) override;
  HRESULT PasteFromClipBoardEx(BSTR ClipboardData, BSTR TargetID, LONG mode, LONG OrderID, BSTR* pVal) override;
  HRESULT ConvertFieldValue(LONG dataType, BSTR text, VARIANT* value) override;
  // E_POINTER for a null out pointer and for a cycle that cannot be had.
  HRESULT GetReleaseIdOfCycle(LONG CycleId, LONG* ReleaseId) override;

 protected:
  using CKeyedFactory::CKeyedFactory;
  HRESULT AddOwnerContext(CFrec& request, const CBstr& filter) override;

 private:
  // The checks of a paste in front of the framework's: the same project,
  // and every cycle copied from the target release.
  HRESULT CheckPaste(BSTR ClipboardData, BSTR TargetID);
};
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

void RegisterCycleFactory();
void UnregisterCycleFactory();
// The requirements' question of the release of a cycle, answered through
// the connection's cycle factory (SetReqCycleReleases); Remove gives it
// back.
void InstallCycleReleasesForRequirements();
void RemoveCycleReleasesForRequirements();
