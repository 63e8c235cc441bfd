// Cookies come from Set-Cookie lines of any server and from the cookie
// file another program leaves for us: storing, reading back and judging
// their dates must hold on any text. The first byte picks the way in.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/scratch_file.h"
#include "platform/text/utf.h"
#include "transport/http/cookie_jar.h"
#include "transport/http/cookie_store.h"
#include "transport/http/cookie_text.h"

namespace {

constexpr char16_t kUrl[] = u"https://qv.example:8443/qv/servlet";

const std::string& CookieFilePath() { return qv::fuzz::ScratchFile("qv_cookie_fuzz"); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qv::transport;
  if (size == 0) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::u16string text = qv::text::Utf8ToUtf16(bytes);
  TCookieStore store(false);
  switch (data[0] % 3) {
    case 0: {  // Set-Cookie lines of an answer
      std::vector<std::u16string> headers;
      std::size_t start = 0;
      for (std::size_t at = text.find(u'\n'); start <= text.size() && headers.size() < 8;
           at = text.find(u'\n', start)) {
        headers.push_back(text.substr(start, at == std::u16string::npos ? std::u16string::npos : at - start));
        if (at == std::u16string::npos) break;
        start = at + 1;
      }
      store.SetCookieFromHeadersToStore(headers, kUrl);
      for (const std::u16string& header : headers) {
        (void)InternetSetCookie(kUrl, header);
        for (const std::u16string& part : SplitCookieParts(header))
          (void)ExpiresBefore(CookieValue(part), 2021, 6, 9);
      }
      break;
    }
    case 1: {  // the cookie file
      const std::string path = CookieFilePath();
      std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
      const auto fromFile = ReadCookieFile(path);
      if (!fromFile) __builtin_trap();  // the fuzzer's own file
      store.SetCookieToStore(*fromFile, kUrl);
      break;
    }
    default:
      (void)ExpiresBefore(text, 2021, 6, 9);
      (void)MaskCookieValues(text);
      break;
  }
  (void)store.GetStoredCookie(kUrl);
  (void)store.CookieText(kUrl);
  (void)InternetGetCookie(kUrl);
  ClearProcessCookieJar();
  return 0;
}
