#pragma once
// The translation between component requests and answers and the resource
// requests and answers that serve application areas: whether a component
// query is about application areas, component filters turned into resource
// filters, the resource requests, resource records turned into component
// records, id lists between the two numberings, asset-relation records
// and the relation text of a download.
#include "client/core/link/server_link.h"
#include "client/core/records/frec.h"
#include "client/core/text/cbstr.h"

namespace qv::areas {

// A query of the templates folder's factory, or one whose filter asks for
// that folder or for an id above the offset.
bool IsApplicationAreaQuery(const CBstr& filter, LONG ownerFolderId, LONG offset);
// The filter asks for the script types "BR-KW Or BR-SCRIPTED" in one
// condition.
bool IsScriptTypeQuery(const CBstr& filter);

// The resource conditions (record texts, one after another) of a component
// filter, starting with the application-area type. The folder path and
// name taken from a component name are always quoted; every id of a
// condition on component ids is shifted (DISP_E_OVERFLOW for one that does
// not fit).
HRESULT ConvertComponentFilter(const CRemApiLinkXPtr& link, const CBstr& filter, CBstr& conditions);
HRESULT BuildResourceListRequest(const CRemApiLinkXPtr& link, const CBstr& filter, LONG limit, CFrec& request);
void BuildAllApplicationAreasRequest(LONG limit, CFrec& request);
// The request of the resource behind a component key text (with its
// version or baseline); it also asks for the resource's type, so that a
// resource that is no application area is not shown as one.
void BuildResourceRequestByIds(const CBstr& keyText, LONG offset, CFrec& request);

// Resource records to component records. A record whose type is read and
// is not an application area is left out. An id that does not fit once
// shifted is refused (DISP_E_OVERFLOW). On failure the answer is not
// changed.
HRESULT ConvertResourceAnswer(const CRemApiLinkXPtr& link, const CBstr& answer, CBstr& converted);

// True only when every id is above the offset; the ids less the offset.
bool ComponentIdsToResourceIds(const CBstr& ids, LONG offset, CBstr& resourceIds);
// The ids plus the offset; false and empty for an empty list or one with an
// id that does not fit once shifted.
bool ResourceIdsToComponentIds(const CBstr& ids, LONG offset, CBstr& componentIds);

// An asset-relation record about to be posted: a side that is a component
// above the offset becomes the resource it stands for.
void ConvertRelationRecord(CFrec& record, LONG offset);
// The relation text of a resource's download, with every application area
// in it shown as a component; an id that does not fit once shifted is
// refused (DISP_E_OVERFLOW) and the text left as it came.
HRESULT ConvertRelationsXml(std::u16string& text, LONG offset);

}  // namespace qv::areas
