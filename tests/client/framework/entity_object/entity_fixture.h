/*
 * Supplies the entity tests with a ready type, fake services and two field groups. The constructor
 * fills the server's records and properties, Make builds an entity over them, and Text and Put
 * read and write its fields by name. Tests adjust type and services, usually before Make.
 */
#pragma once
// A defect-like entity on the server whose fields arrive when their group
// is fetched, over fake services.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/framework/entity_object/qv_base_field.h"
#include "tests/client/framework/entity_object/fake_entity_services.h"
#include "tests/client/support/thread_error.h"

namespace qv::testing {

class EntityTest : public ::testing::Test {
 protected:
  EntityTest() {
    type.typeNumber = 1;
    type.tableName = u"BUG";
    type.attachmentColumn = u"BG_ATTACHMENT";
    // The estimate 5000000000 is too large for a 32-bit LONG, whose limit is 2147483647, while
    // BG_SMALL's 42 fits; both are declared as numbers.
    services.groupRecords[0] =
        u"{BG_STATUS:New,BG_SUMMARY:Crash,BG_ESTIMATE:5000000000,BG_SMALL:42,BG_ATTACHMENT:N}";
    services.groupRecords[1] = u"{BG_USER_01:u1}";
    services.properties[u"BG_ESTIMATE"][u"SF_DATA_TYPE"] = u"number";
    services.properties[u"BG_SMALL"][u"SF_DATA_TYPE"] = u"number";
  }

  // A new entity of the type; id 7 unless virtual.
  std::unique_ptr<CQvBaseField> Make(bool isVirtual = false) {
    auto entity = std::make_unique<CQvBaseField>(type, services);
    // A virtual entity does not report this 7: its get_ID gives a negative number.
    VARIANT id;
    VariantInit(&id);
    id.vt = VT_I4;
    id.lVal = 7;
    entity->InitializeState(isVirtual, false, false, id, true);
    entity->SetFieldGroup(&group0, 1, 0);
    entity->SetFieldGroup(&group1, 1, 1);
    return entity;
  }

  static CBstr Text(CQvBaseField& entity, const CBstr& name) {
    CBstr text;
    // A failed read marks the test as failed but does not stop it; the caller still gets whatever
    // text holds.
    EXPECT_TRUE(SUCCEEDED(entity.GetFieldString(name, text)));
    return text;
  }
  static HRESULT Put(CQvBaseField& entity, const CBstr& name, const CBstr& text, IDispatch* wrapper = nullptr,
                     PutOrigin origin = PutOrigin::kClient) {
    VARIANT value;
    VariantInit(&value);
    text.CopyToVariant(&value);
    const HRESULT hr = entity.put_Field(name, value, wrapper, origin);
    VariantClear(&value);
    return hr;
  }
  // The error a failure left, as its product code and text.
  static std::pair<unsigned, std::u16string> Error(HRESULT hr) {
    return {HRESULT_CODE(hr), TakeThreadErrorDescription()};
  }

  // An entity goes on using this type after Make: setting tableName to CYCLE later makes its next
  // Mail fail with 1081.
  EntityTypeInfo type;
  FakeEntityServices services;
  std::vector<CBstr> group0{u"BG_STATUS", u"BG_SUMMARY", u"BG_ESTIMATE", u"BG_SMALL", u"BG_ATTACHMENT"};
  std::vector<CBstr> group1{u"BG_USER_01"};
};

}  // namespace qv::testing
