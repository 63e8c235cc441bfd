// Attachments named by their owner's table and key (the row of CROS_REF:
// CR_ENTITY, CR_KEY_1) and their identifier CR_REF_ID. The owner's
// attachment factory is found by AttachmentsOf. In legacy mode the first
// four go to the legacy server; the others are not supported there.
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "flatapi/entity_model/caller_text.h"
#include "flatapi/entity_model/entity_export.h"
#include "flatapi/entity_model/list_cursor.h"
#include "flatapi/frame/export_frame.h"
#include "flatapi/late_binding/late_call.h"
#include "flatapi/legacy/legacy_back_end.h"
#include "flatapi/legacy_calls/attachment_calls.h"
#include "flatapi/lookups/entity_lookup.h"
#include "flatapi/lookups/sql_text.h"
#include "flatapi/qvclient.h"
#include "flatapi/state/process_state.h"
#include "platform/files/files.h"
#include "platform/files/path_conversion.h"
#include "shared/text/dbcs.h"
#include "shared/text/exception.h"
#include "shared/text/translate.h"

using namespace qv::flatapi;

namespace qv::flatapi {
namespace {

// Kept untranslated, since both places that use it pass it through Translate.
constexpr char kWrongOwner[] = "Wrong TableName or Key";

// Signs and blanks are refused as well, so "-5" and " 5" fail, and an empty text is no number.
bool Digits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The owner's table and key as the object model names them: a table
// AttachmentsOf knows, and digits (two runs of digits joined by "~" for a
// test instance). The texts reach a statement and the object model, so
// nothing else passes.
bool KnownOwner(std::string_view table, std::string_view key) {
  // The table is compared in lower case, so "BUG" and "bug" name the same owner.
  const std::string lower = qv::shared::LowerCaseDBCS(table);
  if (lower == "testcycl") {
    // The first "~" divides the key: "12~3" passes, "12~" fails on its empty second half, and
    // "12~3~4" fails because "3~4" is not all digits.
    const std::size_t tilde = key.find('~');
    return tilde != std::string_view::npos && Digits(key.substr(0, tilde)) && Digits(key.substr(tilde + 1));
  }
  for (const char* known : {"bug", "req", "test", "all_lists", "run"}) {
    // These tables take a single number, so a key such as "12~3" is refused for them.
    if (lower == known) return Digits(key);
  }
  return false;
}

[[noreturn]] void WrongOwner() { throw qv::shared::Exception(qv::shared::Translate(kWrongOwner)); }

Variant FactoryOf(const char* table, const char* key) {
  // The texts are checked before AttachmentsOf sees them, and its result is checked afterwards, so
  // callers can use the factory's object without testing it for null. Both failures give the host
  // the same message.
  if (!KnownOwner(CallerText(table), CallerText(key))) WrongOwner();
  Variant factory;
  AttachmentsOf(CallerText(table), CallerText(key), factory);
  if (!factory.IsObject() || !factory.AsObject()) WrongOwner();
  return factory;
}

// The legacy server takes the key as a number. Another key is refused
// with the legacy back end's own last error, which a host reads in legacy
// mode.
bool LegacyKey(const char* key, int32_t& number) {
  const std::string_view text = CallerText(key);
  const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // Each test catches something different. Digits refuses "-5", which from_chars would accept; the
  // error code refuses "3000000000", which is all digits but too large for 32 bits; and the end
  // position requires the whole text to be used.
  if (Digits(text) && error == std::errc() && stop == text.data() + text.size()) return true;
  LegacyBackEnd::Instance().SetLastError(qv::shared::Translate(kWrongOwner));
  return false;
}

// The attachment is picked by its CR_REF_ID, not by its position in a list. A wrong owner raises
// in FactoryOf before the item is asked for.
Variant AttachmentOf(const char* table, const char* key, int32_t attachment) {
  const Variant factory = FactoryOf(table, key);
  return GetObjectProperty(factory.AsObject(), u"Item", {Variant::Int(attachment)});
}

}  // namespace
}  // namespace qv::flatapi

extern "C" {

// Like the next three exports, this gives RunEntity two bodies: the first for the legacy server,
// with the key as a number, the second for the object model, with the key as text. The force_copy
// flag goes to the legacy call only.
int32_t QvAPI_AddAttachment(const char* table_name, const char* key, const char* file_name, int32_t force_copy,
                            const char* description, int32_t* attachment_key) {
  return RunEntity(
      "QvAPI_AddAttachment",
      [&] {
        int32_t number = 0;
        // LegacyKey has already set the legacy error text, so only the result is returned here.
        if (!LegacyKey(key, number)) return kResultFailed;
        return legacy_calls::AddAttachment(table_name, number, file_name, force_copy, description, attachment_key);
      },
      [&](IDispatch*) -> int32_t {
        // Checked before the server is asked anything; the path is in the
        // object model's form (a drive and backslashes) or native.
        if (!qv::sys::FileExists(qv::sys::ToNativePath(CallerText(file_name)))) {
          SetTranslatedError("File not found");
          return kResultFailed;
        }
        const Variant factory = FactoryOf(table_name, key);
        const Variant made = CallMethod(factory.AsObject(), u"AddItem",
                                        {Variant::Array({Variant::Text(CallerText(file_name)), Variant::Int(1)})});
        // The description is put before Post so that it goes out with the new item, and the
        // identifier is read only after Post.
        PutProperty(made.AsObject(), u"Description", Variant::Text(CallerText(description)));
        CallMethod(made.AsObject(), u"Post");
        const std::string id = GetProperty(made.AsObject(), u"Field", {Variant::Text("CR_REF_ID")}).AsText();
        int32_t number = 0;
        const auto [stop, error] = std::from_chars(id.data(), id.data() + id.size(), number);
        // The identifier must be a whole number from its first to its last character: "17" gives
        // 17, while an empty text or "17a" fails. Post has already been called at this point, so
        // this failure concerns the identifier and not the adding.
        if (id.empty() || error != std::errc() || stop != id.data() + id.size()) return kResultFailed;
        SetOut(attachment_key, number);
        return kResultOk;
      });
}

int32_t QvAPI_DeleteAttachment(const char* table_name, const char* key, int32_t attachment_key) {
  return RunEntity(
      "QvAPI_DeleteAttachment",
      [&] {
        int32_t number = 0;
        if (!LegacyKey(key, number)) return kResultFailed;
        return legacy_calls::DeleteAttachment(table_name, number, attachment_key);
      },
      [&](IDispatch*) -> int32_t {
        const Variant factory = FactoryOf(table_name, key);
        // The factory removes the attachment by its identifier directly; the item is not fetched
        // first and no Post follows.
        CallMethod(factory.AsObject(), u"RemoveItem", {Variant::Int(attachment_key)});
        return kResultOk;
      });
}

int32_t QvAPI_SetAttachmentValue(const char* table_name, const char* key, int32_t attachment_key,
                                 const char* field_name, const char* value) {
  return RunEntity(
      "QvAPI_SetAttachmentValue",
      [&] {
        int32_t number = 0;
        if (!LegacyKey(key, number)) return kResultFailed;
        return legacy_calls::SetAttachmentValue(table_name, number, attachment_key, field_name, value);
      },
      [&](IDispatch*) -> int32_t {
        const Variant attachment = AttachmentOf(table_name, key, attachment_key);
        // Field is a property with an argument: the field's name selects it, and the value is
        // handed over as text whatever the field holds. Post must follow on the same object.
        PutProperty(attachment.AsObject(), u"Field", Variant::Text(CallerText(value)),
                    {Variant::Text(CallerText(field_name))});
        CallMethod(attachment.AsObject(), u"Post");
        return kResultOk;
      });
}

int32_t QvAPI_GetAttachmentValue(const char* table_name, const char* key, int32_t attachment_key,
                                 const char* field_name, int32_t size, char* value) {
  return RunEntity(
      "QvAPI_GetAttachmentValue",
      [&] {
        int32_t number = 0;
        if (!LegacyKey(key, number)) return kResultFailed;
        return legacy_calls::GetAttachmentValue(table_name, number, attachment_key, field_name, size, value);
      },
      [&](IDispatch*) -> int32_t {
        const Variant attachment = AttachmentOf(table_name, key, attachment_key);
        const std::string text =
            GetProperty(attachment.AsObject(), u"Field", {Variant::Text(CallerText(field_name))}).AsText();
        // The size counts the closing zero, so a buffer of 10 gets at most 9 characters. With a
        // size of 1 or less the buffer is left untouched and the result is still kResultOk.
        if (size > 1) CopyToCaller(value, text, static_cast<std::size_t>(size) - 1);
        return kResultOk;
      });
}

int32_t QvAPI_LoadAttachment(const char* table_name, const char* key, int32_t attachment_key, int32_t* size,
                             char* path) {
  static constexpr char kName[] = "QvAPI_LoadAttachment";
  // The outer guard covers the checks that need no connection; RunConnected is entered only once
  // they have passed.
  return RunGuarded(kName, [&]() -> int32_t {
    // Both pointers are dereferenced further down, so they are checked before anything else, in
    // legacy mode too. No error text is set for this case.
    if (!path || !size) return kResultFailed;
    if (Legacy()) {
      SetTranslatedError("QvAPI_LoadAttachment is not supported");
      return kResultFailed;
    }
    return RunConnected(kName, [&](IDispatch*) -> int32_t {
      const Variant attachment = AttachmentOf(table_name, key, attachment_key);
      // Downloaded now; the transfer slot of test loads is not involved.
      Variant root;
      const Variant synchronize = Variant::Bool(true);
      // Automation passes positional arguments last first, so args[0] is the last parameter of
      // Load and args[1] the one before it. They are plain VARIANTs that borrow from synchronize
      // and root, which must both live until Invoke returns.
      VARIANT args[2];
      args[0] = synchronize.Raw();
      VariantInit(&args[1]);
      // The parameter is passed by reference, so the server writes its answer straight into root;
      // the value is not used afterwards.
      args[1].vt = VT_VARIANT | VT_BYREF;
      args[1].pvarVal = root.Out();
      Invoke(attachment.AsObject(), u"Load", DISPATCH_METHOD, args);
      // The local file name is read after Load has returned.
      const std::string file = GetProperty(attachment.AsObject(), u"FileName").AsText();
      // The size is the buffer's length on entry and the needed length, with the closing zero, on
      // return, so the copy must come before it is overwritten. With 8 given and a name of 12
      // characters, at most 7 are copied and the host reads back 13, which tells it that the name
      // was cut.
      if (*size > 0) CopyToCaller(path, file, static_cast<std::size_t>(*size) - 1);
      *size = static_cast<int32_t>(file.size() + 1);
      return kResultOk;
    });
  });
}

int32_t QvAPI_CreateAttachmentList(const char* table_name, const char* key, int32_t* count) {
  static constexpr char kName[] = "QvAPI_CreateAttachmentList";
  if (Legacy()) {
    return RunGuarded(kName, [&] {
      ProcessState::Instance().SetLastErrorText("QvAPI_CreateAttachmentList is not supported");
      return kResultFailed;
    });
  }
  // The owner is checked in a guarded step of its own, because the work itself is handed to
  // another export once this guard has ended. This path does not go through FactoryOf, so it has
  // to make the same check before the texts go into the statement.
  const int32_t checked = RunGuarded(kName, [&]() -> int32_t {
    if (!KnownOwner(CallerText(table_name), CallerText(key))) WrongOwner();
    return kResultOk;
  });
  if (checked != kResultOk) return checked;
  // The newest attachment first.
  const std::string sql = "SELECT CR_REF_ID FROM CROS_REF WHERE CR_ENTITY = " + SqlLiteral(CallerText(table_name)) +
                          " AND CR_KEY_1 = " + SqlLiteral(CallerText(key)) + " ORDER BY CR_REF_ID desc";
  // CR_REF_ID is the only column selected, and it is the one QvAPI_GetAttachRefID reads from the
  // current list. The statement's text is a local and only has to last for this call.
  return QvAPI_CreateTestList(sql.c_str(), count);
}

// Works on whatever list is current, so a list with a CR_REF_ID column must have been opened
// first; without any list it raises.
int32_t QvAPI_GetAttachRefID(int32_t position, int32_t* attachment_key) {
  static constexpr char kName[] = "QvAPI_GetAttachRefID";
  if (Legacy()) {
    return RunGuarded(kName, [&] {
      SetTranslatedError("QvAPI_GetAttachRefID is not supported");
      return kResultFailed;
    });
  }
  return RunConnected(kName, [&](IDispatch*) -> int32_t {
    // The local reference keeps the list alive during the call, even if the process state should
    // let go of it.
    const CComPtr<IDispatch> list = ProcessState::Instance().CurrentList();
    if (!list) throw qv::shared::Exception(qv::shared::Translate("No list is open"));
    // Moves the shared current list to the wanted record. CurrentListValue takes no position, so
    // this must come before it, and the list stays at that record afterwards.
    PutProperty(list.get(), u"Position", Variant::Int(position));
    SetOut(attachment_key, CurrentListValue("CR_REF_ID").AsInt());
    return kResultOk;
  });
}

}  // extern "C"
