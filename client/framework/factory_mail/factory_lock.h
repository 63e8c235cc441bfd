#pragma once
// The factory's lock for the length of a scope.
#include "client/framework/factory/base_factory.h"

class CFactoryLock {
 public:
  explicit CFactoryLock(CBaseFactory& factory) : factory_(factory) { factory_.Lock(); }
  ~CFactoryLock() { factory_.Unlock(); }
  CFactoryLock(const CFactoryLock&) = delete;
  CFactoryLock& operator=(const CFactoryLock&) = delete;

 private:
  CBaseFactory& factory_;
};
