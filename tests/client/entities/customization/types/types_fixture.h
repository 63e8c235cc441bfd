#pragma once
// What the tests of the customization's kinds of entities share: a
// customization whose server answers from the gateway's customization
// sections and types questions in process, with this library's sections
// and a "Fields" section whose automation object answers the fields of the
// REQ and TEST tables (made again, as new objects, at each load of it).
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/entities/customization/customization.h"
#include "client/entities/customization/customization_section.h"
#include "platform/com/com_ptr.h"
#include "tests/client/support/scripted_object.h"
#include "tests/gateway/customization/customization_server.h"
#include "tests/gateway/customization/types_fixture.h"
#include "tests/gateway/customization/types_operations.h"

namespace qv::testing {

struct FakeFieldShape {
  std::u16string table, column;
  bool system = false, active = true, crossSubtype = false;
};

// The customization's "Fields" section as the types see it.
class FakeFieldsSection final : public customization::CCustomizationSection {
 public:
  explicit FakeFieldsSection(std::vector<FakeFieldShape> shapes);
  HRESULT QueryDispatch(IDispatch** object) override;
  // The field object of a column as the current load made it.
  IDispatch* FieldOf(const std::u16string& table, const std::u16string& column);
  int loads = 0;

 protected:
  void Clear() override {}
  HRESULT LoadRows(customization::SectionData&) override;

 private:
  void Build();
  std::vector<FakeFieldShape> shapes_;
  std::map<std::pair<std::u16string, std::u16string>, CComPtr<IDispatch>> fields_;
  CComPtr<IDispatch> object_;
};

class TypesTest : public ::testing::Test {
 protected:
  TypesTest();
  ~TypesTest() override;
  // Makes and loads the customization over the sections set so far.
  void Load();
  // The automation object of a section.
  CComPtr<IDispatch> Section(const char16_t* name);
  template <class Face>
  CComPtr<Face> SectionAs(const char16_t* name) {
    CComPtr<Face> face;
    const CComPtr<IDispatch> object = Section(name);
    if (object) object->QueryInterface(Face::kIid, reinterpret_cast<void**>(&face));
    return face;
  }
  // A product error's code and description (taken off the thread).
  static std::pair<unsigned, std::u16string> Error(HRESULT hr);
  // Sets a "Fields" section text of a digest, to be loaded by the next Load
  // or Reload.
  void SetFieldsDigest(const std::u16string& digest);
  HRESULT Reload();

  gateway::CustomizationServer sections_;
  gateway::TypesOperations operations_;
  std::shared_ptr<customization::CCustomization> core_;
  std::shared_ptr<FakeFieldsSection> fields_;
};

// Field shapes of the sample tables.
std::vector<FakeFieldShape> SampleFields();

}  // namespace qv::testing
