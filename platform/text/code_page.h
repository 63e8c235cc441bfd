#pragma once
// Byte text written under the Western Windows code page (1252): the names
// older peers store in archives and that files carry when another system
// named them. Decoding never fails; the five bytes the code page leaves
// undefined stand for the control characters of the same number, which
// every name check refuses.
#include <string>
#include <string_view>

namespace qv::text {

std::string Windows1252ToUtf8(std::string_view bytes);

}  // namespace qv::text
