#pragma once
// Small files that carry a version stamp as the deliverables do: the
// smallest ELF image with the stamp's note, its four numbers chosen by the
// test, and padding to give two files of one version different sizes.
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/test_paths.h"

namespace qv::setup::test {

inline std::filesystem::path WriteStampedFile(const std::filesystem::path& path, std::array<std::uint16_t, 4> version,
                                              std::size_t padding = 0) {
  std::ifstream sample(QV_STAMP_SAMPLE, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(sample)), std::istreambuf_iterator<char>());
  // The note's four numbers end the sample.
  const std::size_t at = bytes.size() - 8;
  for (std::size_t i = 0; i < 4; ++i) {
    bytes[at + 2 * i] = static_cast<char>(version[i] & 0xFF);
    bytes[at + 2 * i + 1] = static_cast<char>(version[i] >> 8);
  }
  bytes.append(padding, '\0');
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  return path;
}

}  // namespace qv::setup::test
