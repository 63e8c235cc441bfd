/*
 * Makes a read-only COM object from one test's status record. Create calls Fill before it hands
 * the object out, and Fill turns the two numeric fields into integers and keeps the others as
 * text. The text getters share TextOut, which copies a text under the object's lock.
 */
#include "client/entities/test_lab/execution_status/test_exec_status.h"

#include <charconv>
#include <mutex>
#include <string>

#include "client/core/errors/log_queue.h"
#include "client/core/errors/log_record.h"

namespace {

class ObjectLock {
 public:
  explicit ObjectLock(CTestExecStatus& status) : status_(status) {}
  void lock() { status_.Lock(); }
  void unlock() { status_.Unlock(); }

 private:
  CTestExecStatus& status_;
};

// The whole text as a 32-bit integer (blanks around it allowed); -1 when
// it is none.
LONG IntegerOrMinusOne(std::u16string_view text) {
  while (!text.empty() && text.front() == u' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == u' ') text.remove_suffix(1);
  std::string ascii;
  for (char16_t c : text) {
    // Without this check the cast below could turn a foreign character into a digit: 0x0131 would
    // be cut to 0x31, which is '1'.
    if (c > 0x7F) return -1;
    ascii.push_back(static_cast<char>(c));
  }
  LONG value = 0;
  const char* begin = ascii.data();
  // std::from_chars takes a minus sign but no plus sign, so a leading plus is stepped over here.
  if (!ascii.empty() && ascii.front() == '+') ++begin;
  const auto [end, error] = std::from_chars(begin, ascii.data() + ascii.size(), value);
  // The number must use up the whole text: " 42 " gives 42, while "12a", an empty text and the too
  // large "3000000000" all give -1.
  if (error != std::errc() || end != ascii.data() + ascii.size() || begin == end) return -1;
  return value;
}

}  // namespace

HRESULT CTestExecStatus::Create(const CFrec& record, IDispatch** status) {
  if (!status) return E_POINTER;
  *status = nullptr;
  CComObject<CTestExecStatus>* made = nullptr;
  const HRESULT hr = CComObject<CTestExecStatus>::CreateInstance(&made);
  if (FAILED(hr)) return hr;
  made->AddRef();
  try {
    made->Fill(record);
  } catch (...) {
    // Fill copies texts and may throw; this drops the only reference, and *status is still null.
    made->Release();
    return E_OUTOFMEMORY;
  }
  *status = static_cast<ITestExecStatus*>(made);
  return S_OK;
}

void CTestExecStatus::Fill(const CFrec& record) {
  const CBstr& testId = record.Get(u"status_test_id");
  const CBstr& tsTestId = record.Get(u"status_tstest_id");
  // A record that does not say which test it is about fills nothing.
  if (testId.IsEmpty() || tsTestId.IsEmpty()) return;
  testId_ = IntegerOrMinusOne(testId.View());
  // The instance number is not required: without one, testInstance_ is -1 while the other fields
  // are filled.
  testInstance_ = IntegerOrMinusOne(record.Get(u"status_test_instance").View());
  tsTestId_ = tsTestId;
  status_ = record.Get(u"status_status");
  message_ = record.Get(u"status_message");
}

HRESULT CTestExecStatus::TextOut(const CBstr& text, BSTR* out) {
  if (!out) return E_POINTER;
  ObjectLock lock(*this);
  const std::lock_guard guard(lock);
  *out = text.AllocSysString();
  // A null BSTR stands for an empty string, so null is a failed allocation only when there was
  // text to copy.
  return *out || text.IsEmpty() ? S_OK : E_OUTOFMEMORY;
}

HRESULT CTestExecStatus::get_TestId(LONG* pVal) {
  const CLogRecord trace("get_TestId", true, true, true, this, g_pLogMQ);
  if (!pVal) return E_POINTER;
  *pVal = testId_;
  return S_OK;
}

HRESULT CTestExecStatus::get_TestInstance(LONG* pVal) {
  const CLogRecord trace("get_TestInstance", true, true, true, this, g_pLogMQ);
  if (!pVal) return E_POINTER;
  *pVal = testInstance_;
  return S_OK;
}

HRESULT CTestExecStatus::get_TSTestId(VARIANT* pVal) {
  const CLogRecord trace("get_TSTestId", true, true, true, this, g_pLogMQ);
  if (!pVal) return E_POINTER;
  // The result is made VT_EMPTY first, so a failure in TextOut leaves the caller a valid VARIANT.
  // The type is set to VT_BSTR only once the text exists, and the caller then owns it.
  VariantInit(pVal);
  BSTR text = nullptr;
  const HRESULT hr = TextOut(tsTestId_, &text);
  if (FAILED(hr)) return hr;
  pVal->vt = VT_BSTR;
  pVal->bstrVal = text;
  return S_OK;
}

HRESULT CTestExecStatus::get_Status(BSTR* pVal) {
  const CLogRecord trace("get_Status", true, true, true, this, g_pLogMQ);
  return TextOut(status_, pVal);
}

HRESULT CTestExecStatus::get_Message(BSTR* pVal) {
  const CLogRecord trace("get_Message", true, true, true, this, g_pLogMQ);
  return TextOut(message_, pVal);
}
