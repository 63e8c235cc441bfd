/*
 * Turns the file version text of a version block into four numbers for COM callers. Both NBVersion
 * methods zero their outputs and call ReadVersion, which returns the kept numbers or asks the
 * source for a block, tries its translations in order and parses the text found. lock_ guards the
 * source, its generation count and the kept numbers, but is not held while the source is called or
 * the text parsed.
 */
#include "client/core/helpers/product_info.h"

#include <string>

#include "client/core/errors/global_errors.h"
#include "client/core/errors/log_queue.h"
#include "client/core/errors/log_record.h"
#include "client/core/text/value_text.h"
#include "platform/com/com_ptr.h"
#include "platform/system/debug_output.h"

namespace {

constexpr LONG kFileVersionError = 16389;
constexpr LONG kFlowComponentsVersion = 4;
constexpr std::u16string_view kSeparators = u".,-;";

std::u16string_view Trimmed(std::u16string_view text) {
  const auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

// Cuts the text at its first three separators and writes the outputs only after the checks have
// passed. "12.55.1234.0" gives 12, 5, 5 and 1234; "12.5.1234.0" gives 12, 0, 5 and 1234. What
// follows the third separator is ignored.
HRESULT ParseFileVersion(std::u16string_view text, LONG* major, LONG* minor, LONG* minorMinor, LONG* build) {
  const std::u16string_view version = Trimmed(text);
  const std::size_t first = version.find_first_of(kSeparators);
  if (first == std::u16string_view::npos) return E_FAIL;
  const std::u16string_view rest = version.substr(first + 1);
  const std::size_t second = rest.find_first_of(kSeparators);
  // Without a second separator this is the whole rest, so "12.345" ends in the length error, while
  // "12.34" passes that test and ends in E_FAIL.
  const std::u16string_view mm = rest.substr(0, second);
  if (mm.size() != 1 && mm.size() != 2) {
    const std::u16string message =
        u"Error while parsing file version.\r\nExpected RR.Mm.bbbb.0, instead got " + std::u16string(version);
    return Global::MakeQvError(kFileVersionError, message.c_str(), CLSID_ProductInfo, IID_IProductInfo2);
  }
  if (second == std::u16string_view::npos) return E_FAIL;
  const std::u16string_view tail = rest.substr(second + 1);
  const std::size_t third = tail.find_first_of(kSeparators);
  if (third == std::u16string_view::npos) return E_FAIL;

  *major = StrToLong(version.substr(0, first));
  *minor = mm.size() == 2 ? StrToLong(mm.substr(0, 1)) : 0;
  *minorMinor = StrToLong(mm.substr(mm.size() - 1));
  *build = StrToLong(tail.substr(0, third));
  return S_OK;
}

ProductVersionQuery ProductVersionQueryOf(IProductInfo2* info) {
  // The returned function holds this counted reference, which keeps the object alive as long as a
  // copy of the function exists.
  CComPtr<IProductInfo2> held(info);
  return [held](LONG* major, LONG* minor, LONG* sub, LONG* build) -> HRESULT {
    if (!held) return E_POINTER;
    return held->NBVersionEx(major, minor, sub, build);
  };
}

HRESULT CProductInfo::CreateProductInfo(IProductInfo2** info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  return qv::com::CreateObject<CProductInfo>(nullptr, IID_IProductInfo2, reinterpret_cast<void**>(info));
}

void CProductInfo::SetVersionSource(VersionSource source) {
  const std::lock_guard lock(lock_);
  source_ = std::move(source);
  // A read already under way compares this count and then does not keep the old source's numbers;
  // the -1 below makes the next call read afresh.
  ++sourceGeneration_;
  major_ = -1;
}

HRESULT CProductInfo::ReadVersion(LONG* major, LONG* minor, LONG* minorMinor, LONG* build) {
  VersionSource source;
  unsigned generation = 0;
  {
    const std::lock_guard lock(lock_);
    if (major_ >= 0) {
      *major = major_;
      *minor = minor_;
      *minorMinor = minorMinor_;
      *build = build_;
      return S_OK;
    }
    // Copied so that SetVersionSource can replace source_ while the copy is being called.
    source = source_;
    generation = sourceGeneration_;
  }
  // Read and parsed with the lock let go: a bad version text raises an
  // error, which looks up the class's name under locks of its own.
  const CVersionBlock* block = source ? source() : nullptr;
  if (!block) return E_FAIL;
  const std::u16string* text = nullptr;
  // The first translation that has a string wins; those without one are passed over.
  for (const VersionTranslation& translation : block->translations) {
    OutputDebugStringA("Getting version :\n");
    text = block->Query(FileVersionKey(translation));
    if (text) break;
  }
  if (!text) return E_FAIL;
  LONG v[4] = {0, 0, 0, 0};
  const HRESULT hr = ParseFileVersion(*text, &v[0], &v[1], &v[2], &v[3]);
  if (FAILED(hr)) return hr;
  *major = v[0];
  *minor = v[1];
  *minorMinor = v[2];
  *build = v[3];
  // Kept unless the source changed meanwhile.
  const std::lock_guard lock(lock_);
  // On a mismatch the caller still gets the numbers just read, but they are not kept for later
  // calls.
  if (generation == sourceGeneration_) {
    major_ = v[0];
    minor_ = v[1];
    minorMinor_ = v[2];
    build_ = v[3];
  }
  return S_OK;
}

HRESULT CProductInfo::NBVersion(LONG* major, LONG* minor, LONG* build) {
  CLogRecord trace("CProductInfo::get_NBVersion", true, true, true, this, g_pLogMQ);
  if (!major || !minor || !build) return E_POINTER;
  *major = *minor = *build = 0;
  // Filled and then dropped, as this form has no output for it.
  LONG minorMinor = 0;
  return ReadVersion(major, minor, &minorMinor, build);
}

HRESULT CProductInfo::NBVersionEx(LONG* major, LONG* minor, LONG* minorMinor, LONG* build) {
  CLogRecord trace("CProductInfo::get_NBVersion", true, true, true, this, g_pLogMQ);
  if (!major || !minor || !minorMinor || !build) return E_POINTER;
  *major = *minor = *minorMinor = *build = 0;
  return ReadVersion(major, minor, minorMinor, build);
}

HRESULT CProductInfo::get_FLCVersion(LONG* version) {
  CLogRecord trace("CProductInfo::get_FLCVersion", true, true, true, this, g_pLogMQ);
  if (!version) return E_POINTER;
  *version = kFlowComponentsVersion;
  return S_OK;
}
