#pragma once
// AnalysisItemFileBase: a file kept with an analysis item
// (ANALYSIS_ITEM_FILES, 106), owned by the item of AIFL_AI_ID. A new file
// uploads the local file SetFilePath named when it is posted; the server
// names it (AIFL_FILE_NAME) and the create follows. A posted file is never
// changed; it is downloaded into a folder of the entity's own that only
// this user can enter, under the last part of the server's name, and the
// folder goes with the entity.
#include <memory>
#include <string_view>
#include <vector>

#include "client/core/link/server_link.h"
#include "client/framework/key_entities/dependent_entity.h"
#include "platform/files/private_folder.h"
#include "platform/locks/ranked.h"

class AnalysisItemFileBase final : public CQvBaseDependentField {
 public:
  AnalysisItemFileBase(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link, CBstr)
      : CQvBaseDependentField(std::move(binding), true), link_(std::move(link)) {}

  CBstr GetOwnerIdColumn() override { return CBstr(u"AIFL_AI_ID"); }
  bool GetOwnerTypeValue(CBstr& table) override;
  // AIFL_FILE_NAME.
  HRESULT GetCreationColumns(std::vector<CBstr>& columns) override;

  // A posted file refuses every write; a new one's writes need no right of
  // its item (the factory asked it when the file was added).
  HRESULT put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                    PutOrigin origin = PutOrigin::kClient) override;

  // The local file a new file uploads when it is posted.
  HRESULT SetFilePath(const CBstr& path);
  // Downloads the file; its local path.
  HRESULT Download(CBstr& path);

 protected:
  // Under the entity's lock: the upload ("UploadAnalysisItemFile"), the
  // server's name for the file taken, then the create's record.
  HRESULT BuildPostRecordLocked(const CBstr& inRecord, CBstr& record) override;

 private:
  HRESULT RefusePosted();
  // A failed transfer: the error the server link raised, else the result's
  // code with the text.
  HRESULT CallFailure(HRESULT result, std::u16string_view text);
  // The upload of a new file; its failure ends the post unsent.
  HRESULT Upload();

  const CRemApiLinkXPtr link_;
  qv::locks::Mutex pathLock_{qv::locks::Rank::kLeaf, "analysis item file path"};
  CBstr filePath_;
  // Made on the first download, under the entity's lock.
  qv::sys::PrivateFolder downloads_;
};
