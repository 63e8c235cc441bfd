#pragma once
// The version control of any entity of a versioned table, as the entity's
// version-control object (CVersionControl) hands each member here: one
// server call per member with the request head TABLE_NAME and OBJKEY, and
// the answer's fields kept in the project's data cache under the entity's
// versioned and plain keys. The gateway decides who may do what; the only
// client-side check is the one before undoing another user's check-out.
#include "client/framework/version_control/version_control.h"

class CVersionControlService final : public IVersionControlService {
 public:
  HRESULT CheckIn(const VersionControlBinding& bound, const CBstr& comment) override;
  HRESULT CheckOut(const VersionControlBinding& bound, const CBstr& comment) override;
  HRESULT UndoCheckout(const VersionControlBinding& bound) override;
  HRESULT Versions(const VersionControlBinding& bound, IList** versions) override;
  HRESULT CheckInAndOverrideLastVersion(const VersionControlBinding& bound, const CBstr& comment) override;
  HRESULT VersionsRelationsToBaselines(const VersionControlBinding& bound, CBstr& text) override;

  // The answer's FIELDS stored under the versioned key of the answer's id
  // and version and under the entity's plain key; the last store's result.
  static HRESULT ApplyAnswer(const VersionControlBinding& bound, const CBstr& answer);
  // Whether the connected user may undo another user's check-out; a
  // question that cannot be answered is a no.
  static bool CanForceUndoCheckout(const CRemApiLinkXPtr& link);
};
