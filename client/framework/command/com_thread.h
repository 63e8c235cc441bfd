#pragma once
// The COM initialisation of a worker thread (the multi-threaded apartment)
// for as long as the worker runs.
#include "platform/com/activation.h"
#include "platform/com/class_factory.h"

class ComThread {
 public:
  ComThread() : hr_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
  ComThread(const ComThread&) = delete;
  ComThread& operator=(const ComThread&) = delete;
  ~ComThread() {
    if (SUCCEEDED(hr_)) CoUninitialize();
  }

 private:
  HRESULT hr_;
};
