// The factory's lock of a whole list of its entities with one server call.
#include "client/core/errors/global_errors.h"
#include "client/core/link/server_call_text.h"
#include "client/framework/factory/base_factory.h"
#include "client/framework/factory/batch_lock.h"
#include "client/idl/factory_base.h"
#include "platform/errors/com_error.h"

namespace {
constexpr LONG kNoSuchObject = 10750;
}  // namespace

HRESULT CBaseFactory::LockList(IList* entities) {
  return LockEntitiesOfList(TableName(), entities, [this](const CBstr& request, CBstr& answer) -> HRESULT {
    CRemApiLinkXPtr link;
    {
      const qv::sys::CriticalSectionLock guard(lock_);
      link = link_;
    }
    try {
      // The guarded access: a link without an open project throws here.
      IQvServerApi* server = link.operator->();
      const qv::core::InText sent(request);
      qv::core::OutText received;
      qv::ThrowIfFailed(server->ObjectLock(sent, received.Out()));
      received.MoveTo(answer);
      return S_OK;
    } catch (const qv::ComError& error) {
      if (HRESULT_CODE(error.Error()) == kNoSuchObject) return Fail(kNoSuchObject, u"The object does not exists.");
      const GUID source = typeInfo_ ? typeInfo_->typeGuid : GUID{};
      return Global::MakeQvError(error, source, IID_IBaseFactory);
    }
  });
}
