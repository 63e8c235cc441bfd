#pragma once
// The download of the pictures of a flow's components into the project's
// local cache ("<cache>\<project>\components", where the components' own
// storages keep their files), running in the background
// through one storage object kept with the test entity until the download
// ends or is stopped. One download per test at a time.
//
// Locks: the entity's slots ("test part values", a leaf).
#include "client/core/link/server_link.h"
#include "client/entities/test_plan/tests/test_entity.h"

namespace bp_tests {

// Starts the download; E_FAIL "Download is in process" (source
// "CQvBaseBusinessProcess::DownloadPictures") while the test's last one
// still runs (busy is then set: that error keeps its own source). A flow
// without pictures to load starts nothing.
HRESULT DownloadPictures(CQvBaseBusinessProcess& test, const CRemApiLinkXPtr& link, bool& busy);
// The counts of the running download (0 and 0 without one); once the
// storage reports it ended, current equals total and the download is let
// go.
HRESULT DownloadPicturesProgress(CQvBaseBusinessProcess& test, LONG& total, LONG& current);
// Stops the running download; it is let go once the storage stopped it.
HRESULT CancelDownloadPictures(CQvBaseBusinessProcess& test);

}  // namespace bp_tests
