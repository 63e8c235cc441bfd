/*
 * Turns a mail request and its attachments into the record the server reads. The attachments
 * become a record of their own first, and its text is then nested as the single ATTACHMENT item.
 * Element conversion and array access are the steps that can fail, and both happen before the
 * outer record is touched.
 */
#include "client/core/connection/mail/connection_mail_record.h"

#include "client/core/errors/global_errors.h"
#include "client/core/text/value_text.h"
#include "platform/automation/safearray.h"

namespace {

constexpr LONG kWrongElementCount = 5103;     // QvOLE_INVALID_PARAM_NUM
constexpr UINT kWrongElementCountMessage = 228;
constexpr UINT kInvalidParameterTypeMessage = 234;
// The largest span of indices an array of attachments may have.
constexpr unsigned long kMaxIndexSpan = 2147483646UL;

// The array of VARIANTs that `value` holds, directly or through one
// reference; null when it holds something else.
SAFEARRAY* VariantArrayOf(const VARIANT& value) {
  // The type has to match exactly: an array of BSTR, for example, is not taken and ends up as an
  // empty attachment record.
  if (value.vt == (VT_ARRAY | VT_VARIANT)) return value.parray;
  if (value.vt == (VT_ARRAY | VT_VARIANT | VT_BYREF)) return value.pparray ? *value.pparray : nullptr;
  return nullptr;
}

}  // namespace

HRESULT BuildMailAttachmentRecord(const VARIANT& attachments, CBstr& recordText) {
  const VARIANT* value = &attachments;
  // One level of reference is unwrapped here; VariantArrayOf then handles an array that is itself
  // passed by reference.
  if (attachments.vt == (VT_VARIANT | VT_BYREF)) {
    if (!attachments.pvarVal) return E_POINTER;
    value = attachments.pvarVal;
  }
  CFrec record;
  SAFEARRAY* array = VariantArrayOf(*value);
  if (array) {
    LONG lower = 0;
    LONG upper = -1;
    HRESULT hr = SafeArrayGetLBound(array, 1, &lower);
    if (SUCCEEDED(hr)) hr = SafeArrayGetUBound(array, 1, &upper);
    if (FAILED(hr)) return hr;
    // An empty array (upper bound just below the lower one) means no
    // attachments; scripts build it for "none".
    if (upper >= lower) {
      // Unsigned subtraction keeps a wide range from overflowing LONG. Bounds -1 and 1 give 2,
      // which stands for three elements, as the span is one less than the count.
      const unsigned long span = static_cast<unsigned long>(upper) - static_cast<unsigned long>(lower);
      if (span > kMaxIndexSpan) {
        return Global::MakeQvError(kWrongElementCount, kWrongElementCountMessage, GUID_NULL, GUID_NULL);
      }
      // The loop ends from inside, before the increment, so an upper bound at the largest LONG
      // does not overflow the index. Bounds 1 and 2 give items named 1 and 2.
      for (LONG index = lower;; ++index) {
        VARIANT element;
        VariantInit(&element);
        hr = SafeArrayGetElement(array, &index, &element);
        VARIANT text;
        VariantInit(&text);
        if (SUCCEEDED(hr)) hr = VariantChangeType(&text, &element, 0, VT_BSTR);
        // The element is cleared before the result is looked at, so the failure path has only the
        // text left to release.
        VariantClear(&element);
        if (FAILED(hr)) {
          VariantClear(&text);
          return Global::MakeError(hr, kInvalidParameterTypeMessage, GUID_NULL, GUID_NULL);
        }
        record.Add(CBstr(index), CBstr(text.bstrVal));
        VariantClear(&text);
        if (index == upper) break;
      }
    }
  }
  recordText = record.WriteText();
  return S_OK;
}

HRESULT BuildMailRecord(const CMailRequest& request, const VARIANT& attachments, CFrec& record) {
  CBstr attachmentText;
  // Built first, so a bad attachment leaves the caller's record without any of the items below.
  const HRESULT hr = BuildMailAttachmentRecord(attachments, attachmentText);
  if (FAILED(hr)) return hr;
  record.Add(u"TO", request.to);
  record.Add(u"CC", request.cc);
  record.Add(u"FROM", request.from);
  record.Add(u"SUBJECT", request.subject);
  record.Add(u"MESSAGE", request.message);
  record.Add(u"ATTACHMENT", attachmentText);
  record.Add(u"ASYNC_MAIL_ENABLED", BoolToYN(request.asyncMailEnabled));
  if (request.option & QvMAIL_SEND_TO_OWNER_ON_ASYNC_FAIL) record.Add(u"SEND_TO_OWNER_ON_ASYNC_FAIL", u"Y");
  return S_OK;
}
