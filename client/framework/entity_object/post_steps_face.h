#pragma once
// What an automation object's _IBaseFieldPost hands its entity: the COM
// arguments made the entity's, out texts cleared first (a null one is
// E_POINTER), and E_UNEXPECTED for an object not attached to an entity.
#include "client/framework/entity_object/qv_base_field.h"
#include "platform/automation/bstr.h"

namespace post_steps {

HRESULT BeforePost(CQvBaseField* entity, BSTR inRecord, BSTR* record, IDispatch* wrapper, LONG flag);
// The entity's record appended to the records: the whole text comes back,
// unchanged when there is nothing to post (S_FALSE).
HRESULT BuildPostRecord(CQvBaseField* entity, BSTR records, BSTR* appended);
HRESULT DoPost(CQvBaseField* entity, BSTR record, BSTR* answer, LONG flag);
HRESULT AfterPost(CQvBaseField* entity, BSTR answer, IDispatch* wrapper, LONG flag);

}  // namespace post_steps
