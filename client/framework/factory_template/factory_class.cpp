/*
 * Holds the factory classes in one constexpr array expanded from a .def list, and finds a row by
 * name or gives its index. Callers receive references and pointers into that array, which the
 * index calculation depends on. The face letters are checked while compiling.
 */
#include "client/framework/factory_template/factory_class.h"

#include <array>

namespace {

constexpr FactoryFamily P = FactoryFamily::kPlain;
constexpr FactoryFamily O = FactoryFamily::kOwned;
constexpr FactoryMainFace B = FactoryMainFace::kBaseFactory;
constexpr FactoryMainFace E = FactoryMainFace::kBaseFactoryEx;
using enum ParentBinding;

#define QV_FACTORY_CLASS(name, table, type, family, main, faces, flags, parent, fetch, ownerColumn, nameColumn) \
  FactoryClass{u## #name, u##table, type, family, main, u##faces, flags, parent, u##fetch, u##ownerColumn, u##nameColumn},
constexpr FactoryClass kClasses[] = {
#include "client/framework/factory_template/factory_classes.def"
};
#undef QV_FACTORY_CLASS

// Every face letter is known and every face comes once.
constexpr bool FacesAreValid() {
  for (const FactoryClass& row : kClasses) {
    for (std::size_t i = 0; i < row.faces.size(); ++i) {
      const char16_t face = row.faces[i];
      if (face != u'S' && face != u'M' && face != u'V') return false;
      // The search starts behind the current letter, so "SMS" fails at i = 0, where the second S
      // is found at 2.
      if (row.faces.find(face, i + 1) != std::u16string_view::npos) return false;
    }
  }
  return true;
}
static_assert(FacesAreValid(), "a factory class names an unknown face or one face twice");

constexpr int kCommonFaces = 4;

}  // namespace

// Positions follow the order of the letters in the row, after the common faces: with "MS", M gives
// 4, S gives 5 and V gives -1. Reordering a row's letters therefore moves its faces.
int FactoryClass::FacePosition(char16_t face) const {
  const std::size_t at = faces.find(face);
  return at == std::u16string_view::npos ? -1 : kCommonFaces + static_cast<int>(at);
}

std::span<const FactoryClass> FactoryClasses() { return kClasses; }

const FactoryClass* FindFactoryClass(std::u16string_view name) {
  for (const FactoryClass& row : kClasses) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

// The row must be an element of kClasses itself, as FindFactoryClass returns it; for a copy the
// pointer subtraction is undefined.
std::size_t FactoryClassIndex(const FactoryClass& row) { return static_cast<std::size_t>(&row - kClasses); }
