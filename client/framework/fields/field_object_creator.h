#pragma once
// How the field metadata makes the field objects of its automation field
// lists: the field object's own library installs the creator.
#include <functional>
#include <memory>

#include "client/core/text/cbstr.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/hresult.h"

class CRemApiLinkXPtr;
class CSystemFields;

// A new field object of a column: the link the metadata works with, the
// column, its data type code, whether the list mixes several tables'
// columns, and the metadata it came from. The metadata caches the lists
// it makes, so a field object must not keep the metadata alive: it gets
// a weak reference.
using FieldObjectCreator =
    std::function<HRESULT(const CRemApiLinkXPtr& link, const CBstr& column, LONG dataType, bool crossTable,
                          std::weak_ptr<CSystemFields> metadata, IDispatch** field)>;

// Replaces the creator; an empty one removes it.
void SetFieldObjectCreator(FieldObjectCreator creator);
// REGDB_E_CLASSNOTREG without a creator.
HRESULT CreateFieldObject(const CRemApiLinkXPtr& link, const CBstr& column, LONG dataType, bool crossTable,
                          std::weak_ptr<CSystemFields> metadata, IDispatch** field);
