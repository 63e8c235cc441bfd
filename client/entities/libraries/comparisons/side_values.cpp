/*
 * Writes the record texts that tell the server what stands on each side of a comparison. Library
 * sides are read from an ILibraryInfo through one shared helper, while baseline and entity sides
 * are written from values the caller already has. LibraryEntitySide fills an EntitySide, which
 * EntitySideValue then turns into text.
 */
#include "client/entities/libraries/comparisons/side_values.h"

#include "client/core/records/frec.h"

namespace {

// Stops at the first getter that fails, so domain and project may already be filled when an error
// comes back.
HRESULT WhereItLives(ILibraryInfo* library, CBstr& domain, CBstr& project, LONG& id) {
  if (!library) return E_POINTER;
  HRESULT hr = library->get_Domain(domain.BstrOut());
  if (FAILED(hr)) return hr;
  domain.CommitBstrOut();
  if (FAILED(hr = library->get_Project(project.BstrOut()))) return hr;
  project.CommitBstrOut();
  return library->get_LibraryID(&id);
}

}  // namespace

HRESULT LibrarySideValue(ILibraryInfo* library, LONG baselineId, CBstr& text) {
  CBstr domain, project;
  LONG id = 0;
  const HRESULT hr = WhereItLives(library, domain, project, id);
  if (FAILED(hr)) return hr;
  CFrec value;
  value.Add(u"DOMAIN_ID", domain);
  value.Add(u"PROJECT_ID", project);
  value.AddLong(u"ENTITY_ID", id);
  value.Add(u"ENTITY_TYPE", u"LIBRARIES");
  // The baseline is a column of its own here because ENTITY_ID holds the library; in
  // BaselineSideValue the baseline is the entity and goes into ENTITY_ID.
  value.AddLong(u"BASELINE_ID", baselineId);
  text = value.WriteText();
  return S_OK;
}

CBstr BaselineSideValue(const CBstr& domain, const CBstr& project, LONG baselineId) {
  CFrec value;
  value.Add(u"DOMAIN_ID", domain);
  value.Add(u"PROJECT_ID", project);
  value.AddLong(u"ENTITY_ID", baselineId);
  value.Add(u"ENTITY_TYPE", u"BASELINES");
  return value.WriteText();
}

// All seven columns are written whatever the side holds, so a number left at its default goes out
// as -1.
CBstr EntitySideValue(const EntitySide& side) {
  CFrec value;
  value.Add(u"DOMAIN_ID", side.domain);
  value.Add(u"PROJECT_ID", side.project);
  value.AddLong(u"LIBRARY_ID", side.libraryId);
  value.AddLong(u"BASELINE_ID", side.baselineId);
  value.AddLong(u"ENTITY_ID", side.entityId);
  value.AddLong(u"VERSION_NUMBER", side.version);
  value.Add(u"ENTITY_TYPE", side.entityType);
  return value.WriteText();
}

HRESULT LibraryEntitySide(ILibraryInfo* library, LONG baselineId, LONG entityId, const CBstr& entityType,
                          EntitySide& side) {
  // The helper writes straight into side, so after a failure side may be partly changed and should
  // not be used.
  const HRESULT hr = WhereItLives(library, side.domain, side.project, side.libraryId);
  if (FAILED(hr)) return hr;
  side.baselineId = baselineId;
  side.entityId = entityId;
  side.version = -1;
  side.entityType = entityType;
  return S_OK;
}
