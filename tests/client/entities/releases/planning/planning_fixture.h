#pragma once
// Release planning at the loopback gateway: the libraries' set-up
// (libraries_fixture.h) with the release tree and the planning tables
// declared and served through the simple-key requests:
//
//   release folder 1 "Releases"; releases 2 "R1" (2024-03-01 to
//   2024-03-31, no milestones or scope items counted) and 7 "Undated" in it
//   milestones, scope items, milestone scope items, KPIs, KPI milestone
//   scope items, threshold values: none (tests add them)
//   KPI definition 3 "Defects closed" (BUG, percent, grows)
//   task 4 (RUNNING) with log entry 1 (INFO)
//
// The release folder, release and planning factory classes are
// registered; the process clock is left alone.
#include <string>
#include <vector>

#include "client/idl/release_planning.h"
#include "client/idl/releases.h"
#include "tests/client/entities/libraries/support/libraries_fixture.h"

namespace qv::testing {

class PlanningAtTheGateway : public LibrariesAtTheGateway {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The project's store carries the subscription registry through which
  // a child's creation and removal reach its owner.
  void BeforeOpeningProject() override;

  CComPtr<IBaseFactory> Releases();
  CComPtr<IRelease2> Release(LONG id);
  // A new factory of a release's milestones or scope items, or a
  // milestone's, as its property makes it.
  template <class I>
  static CComPtr<IBaseFactory> FactoryOf(I* owner, HRESULT (I::*getter)(IDispatch**)) {
    CComPtr<IDispatch> made;
    if (!owner || FAILED((owner->*getter)(&made)) || !made) return {};
    CComPtr<IBaseFactory> factory;
    made->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&factory));
    return factory;
  }
  // The new item AddItem(Null) gives, as its face I.
  template <class I>
  static CComPtr<I> Added(IBaseFactory* factory, HRESULT* result = nullptr) {
    VARIANT none;
    VariantInit(&none);
    none.vt = VT_NULL;
    CComPtr<IDispatch> made;
    const HRESULT hr = factory ? factory->AddItem(none, &made) : E_POINTER;
    if (result) *result = hr;
    CComPtr<I> face;
    if (made) made->QueryInterface(I::kIid, reinterpret_cast<void**>(&face));
    return face;
  }
  // The id of an item as a number; -1 when it has none.
  static LONG IdOf(IBaseField* item);
};

DATE Date(int year, int month, int day);
VARIANT Number(LONG value);
// The first entries of a record, as "NAME=value".
std::vector<std::u16string> Head(const Entries& entries, std::size_t count);
constexpr HRESULT Product(unsigned code) { return static_cast<HRESULT>(0x80040000u + code); }
inline constexpr char16_t kNoPermission[] = u"You do not have the required permissions to execute this action.";

}  // namespace qv::testing
