#pragma once
// The operating-system record that tells the server where a run took place.
#include <string>

#include "client/core/text/cbstr.h"
#include "platform/automation/hresult.h"

struct OsVersionInfo {
  std::u16string name;
  std::u16string servicePack;
  std::u16string build;
};

// The running system: its name and release, no service pack, and "Build "
// with the kernel's version text. False when the system cannot be asked.
bool QueryOsVersion(OsVersionInfo& info);

// The record text of RN_OS_NAME, RN_OS_SP and RN_OS_BUILD, each value cut to
// its first 70 characters.
CBstr OsInfoRecordText(const OsVersionInfo& info);

// The record of the running system; a failing query raises the system error
// and returns its HRESULT.
HRESULT GetOsInfoRecord(CBstr& record);
