#pragma once
// What the entities of business-process models share: the child factories
// made anew on every request, the connection's factory of a table, and the
// requirement that represents a model, a path or an element (its link
// factory, whether links hang on it, the tests linked to it).
#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"
#include "client/framework/entity_object/qv_base_field.h"
#include "client/idl/factory_base.h"
#include "client/entities/defects/alerts/alert_list.h"
#include "client/idl/list.h"

namespace qv::bp_models {

inline constexpr LONG kSubFolderRelation = 72;
inline constexpr LONG kModelRelation = 73;
inline constexpr LONG kPartLinkRelation = 93;
inline constexpr LONG kLockOwner = 14;
inline constexpr LONG kUnlockOwner = 15;

// A new factory of the class owned by the entity (its key text and whether
// it is new), bound with the relation code; nothing is handed out on a
// failure.
HRESULT MakeChildFactory(const char16_t* factoryClass, LONG relation, CQvBaseField& owner, const CRemApiLinkXPtr& link,
                         IDispatch** factory);

// The connection's factory of the table as IBaseFactory.
HRESULT ConnectionFactoryOf(const CRemApiLinkXPtr& link, const char16_t* table, IBaseFactory** factory);

// The factory of the links of the requirement whose id the column holds.
// A model's owner key is its own key text naming that requirement in
// "REQ"; a path's or an element's the requirement's id alone. The column
// is read under the entity's lock, the factory made without it.
HRESULT MakeLinkFactory(CQvBaseField& entity, const char16_t* repColumn, bool ofModel, const CRemApiLinkXPtr& link,
                        IDispatch** factory);

// HAS_BPM_LINKAGE is "Y", whatever its case.
HRESULT HasLinkage(CQvBaseField& entity, VARIANT_BOOL* linked);

// The tests linked to the requirement the column names. Any non-zero flag
// counts as set: a script's true of 1 asks what VARIANT_TRUE asks.
HRESULT LinkedTests(CQvBaseField& entity, const char16_t* repColumn, VARIANT_BOOL indirect, VARIANT_BOOL children,
                    VARIANT_BOOL linkage, const CBstr& filter, const CRemApiLinkXPtr& link, IList** tests);

// The alerts the server delivers with a model, path or element
// (ALERT_DATA), loaded into its alert list under its table and id. Runs as
// the list's load hook: the entity's lock is taken after the list's.
HRESULT LoadAlertData(CQvBaseField& entity, qv::alerts::CBaseAlertAndFollowUpManager& alerts, const char16_t* table);

}  // namespace qv::bp_models
