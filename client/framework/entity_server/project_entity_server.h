#pragma once
// The project's data cache and the server link of an open project, as an
// entity's fetch and lock reach them (IEntityServer), for the entities of
// one table, whose fetch is the given member of the server interface
// (GetBugValue for defects ...) and whose post is another (PostBug ...).
#include "client/core/link/server_link.h"
#include "client/core/project/project_data.h"
#include "client/core/values/ref_ptr.h"
#include "client/framework/entity_object/entity_server.h"

class CProjectEntityServer final : public IEntityServer {
 public:
  using FetchMember = HRESULT (IQvServerApi::*)(BSTR request, BSTR* answer);
  // A table whose fetch and post the server knows only by name: both go
  // through GenericFRecCall, the fetch naming the table (TABLE_NAME).
  struct NamedCalls {
    CBstr table;
    CBstr fetch;
    CBstr post;
  };

  // post: null for a table whose entities are not posted (Post fails with
  // E_NOTIMPL).
  CProjectEntityServer(RefPtr<CProjectData> project, CRemApiLinkXPtr link, FetchMember fetch,
                       FetchMember post = nullptr);
  CProjectEntityServer(RefPtr<CProjectData> project, CRemApiLinkXPtr link, NamedCalls calls);

  bool TakeCachedRecord(const CBstr& table, const CBstr& key, CBstr& record) override;
  void StoreCachedRecord(const CBstr& table, const CBstr& key, const CBstr& record) override;
  void DropCachedRecord(const CBstr& table, const CBstr& key, LONG maxAge) override;
  void StoreRelatedData(const CBstr& key, const CBstr& related) override;
  void Fetch(const CBstr& request, CBstr& answer) override;
  void Lock(LockCall call, const CBstr& request, CBstr& answer) override;
  void Post(const CBstr& request, CBstr& answer) override;
  void Mail(const CBstr& request, CBstr& answer) override;
  CBstr UserName() override;
  CBstr UserGroup() override;
  bool AsyncMailEnabled() override;

 private:
  void Call(FetchMember member, const CBstr& request, CBstr& answer);
  void CallNamed(const CBstr& function, const CBstr& request, CBstr& answer);

  const RefPtr<CProjectData> project_;
  const CRemApiLinkXPtr link_;
  const FetchMember fetch_;
  const FetchMember post_;
  const NamedCalls named_;
};
