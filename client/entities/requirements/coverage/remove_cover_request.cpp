/*
 * Builds the record for a removal; a path given with the test side is dropped, as RECURSIVE
 * belongs to the requirement side.
 */
#include "client/entities/requirements/coverage/remove_cover_request.h"

CFrec RemoveCoverRequest(bool requirementSide, const CBstr& requirementIds, const CBstr& testIds,
                         const CBstr* recursivePath) {
  CFrec request;
  request.Add(u"REQ", requirementSide ? u"Y" : u"N");
  request.Add(u"ID", requirementIds);
  request.Add(u"TESTID", testIds);
  if (requirementSide && recursivePath) request.Add(u"RECURSIVE", *recursivePath);
  return request;
}
