// The owner's grant of dependent entities: a change of a note needs the
// modify grant on its owner's table when its type asks for it.
#include <gtest/gtest.h>

#include "tests/client/framework/key_entities/key_entities_fixture.h"
#include "tests/client/support/thread_error.h"

namespace qv::testing {
namespace {

// Both codes add a number to the interface-facility base 0x80040000: 6100 gives 0x800417D4 and
// 1421 gives 0x8004058D. They differ on purpose: the customization fails with kRefused while the
// put must return kNoPermission, so passing its failure straight through would not satisfy the
// test.
constexpr HRESULT kNoPermission = static_cast<HRESULT>(0x80040000u + 6100);
constexpr HRESULT kRefused = static_cast<HRESULT>(0x80040000u + 1421);

class DependentEntities : public KeyEntitiesAtTheGateway {};

TEST_F(DependentEntities, PutNeedsTheOwnersModifyGrant) {
  struct Case {
    const char* what;
    bool typeChecksOwner;
    bool granted;
    HRESULT expected;
    bool asked;
  };
  const Case cases[] = {
      {"owner's grant refused", true, false, kNoPermission, true},
      {"owner's grant held", true, true, S_OK, true},
      {"type without the owner check", false, false, S_OK, false},
  };
  for (const Case& c : cases) {
    customization_->grantTables.clear();
    // The third case leaves this failure armed although it expects S_OK, so its put can only
    // succeed if the grant is not asked at all.
    customization_->failing = c.granted ? "" : "CheckCanModifyItem";
    customization_->failOn = kRefused;
    CComPtr<IBaseFactory> notes = Factory(kNoteType, 7);
    ASSERT_TRUE(notes) << c.what;
    // A copy, because the table's record is static and shared: clearing the flag there would
    // change later cases and tests.
    EntityTypeInfo unchecked = *ObjectTypeTable()->FindByNumber(kNoteType);
    unchecked.checkOwnerPermission = false;
    auto* object = static_cast<KeyFactoryObject*>(static_cast<IBaseFactory3*>(notes.get()));
    if (!c.typeChecksOwner) object->factory->SetFieldType(&unchecked);
    // A new note: the put of a posted one also asks the field's permission.
    const std::shared_ptr<CQvBaseField> note = Entity(notes.get(), 0);
    ASSERT_TRUE(note) << c.what;
    EXPECT_EQ(note->PutFieldString(u"NT_TEXT", u"changed"), c.expected) << c.what;
    if (c.expected == kNoPermission) {
      EXPECT_EQ(TakeThreadErrorDescription(), u"You do not have the required permissions to execute this action.");
      // A refused put must also leave the field as it was, which for a new note is empty.
      CBstr text;
      note->GetFieldString(u"NT_TEXT", text);
      EXPECT_TRUE(text.IsEmpty()) << c.what;
    }
    EXPECT_EQ(customization_->grantTables, c.asked ? std::vector<std::u16string>{u"BUG"} : std::vector<std::u16string>{})
        << c.what;
  }
}

TEST_F(DependentEntities, OwnerTypeIsResolvedFromTheOwnersTable) {
  CComPtr<IBaseFactory> notes = Factory(kNoteType, 7);
  // The store has no BUG table, only the type table has a BUG record, so the owner's type must be
  // found without reading the owner's row.
  auto note = std::dynamic_pointer_cast<CQvBaseDependentField>(Entity(notes.get(), 1));
  ASSERT_TRUE(note);
  EXPECT_EQ(note->OwnerTable(), u"BUG");
  EXPECT_EQ(note->OwnerTypeCode(), kBugType);
}

}  // namespace
}  // namespace qv::testing
