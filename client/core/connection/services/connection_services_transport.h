#pragma once
// The connection's transport-setting members: each value is stored in the
// connection settings first, so that every server link made later gets it,
// and then handed to the live server link when there is one. A stored value
// stays stored when the live link refuses it.
#include "client/idl/zeph.h"
#include "platform/automation/hresult.h"
#include "platform/automation/types.h"
#include "platform/automation/variant.h"
#include "transport/idl/server_api.h"

// `live` may be null: then only the settings change.
HRESULT StoreServerCredentials(IConnectionSettings& settings, IQvServerApi4* live, BSTR user, BSTR password);
HRESULT StoreProxyCredentials(IConnectionSettings& settings, IQvServerApi4* live, BSTR host, LONG port, BSTR user,
                              BSTR password);
HRESULT StoreClientCert(IConnectionSettings& settings, IQvServerApi4* live, const VARIANT& certificate);
HRESULT StoreExecutionMode(IConnectionSettings& settings, IQvServerApi4* live, LONG mode);
HRESULT StoreCookie(IConnectionSettings& settings, IQvServerApi4* live, BSTR cookie);
HRESULT StoreBasicAuthHeaderMode(IConnectionSettings& settings, IQvServerApi4* live, LONG mode);
// Reaches only links made later.
HRESULT StoreUseInstanceCache(IConnectionSettings& settings);
