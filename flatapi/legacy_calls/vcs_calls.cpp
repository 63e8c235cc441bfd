/*
 * Runs the version control calls over the legacy back end's 5.5 link. Most go through one of three
 * wrappers around Forward: Vcs passes on just the server's code, VcsSized also copies out a text,
 * and WithCheckOut parses the check-out record and hands it to a callback. In each wrapper Check
 * takes the call's own return value, while the server's code arrives separately in `ret`, and
 * texts or records are used only when `ret` is 0. Outputs that must hold a value after a failure
 * are therefore set before the wrapper runs.
 */
#include "flatapi/legacy_calls/vcs_calls.h"

#include <string>

#include "flatapi/legacy_calls/forwarder.h"
#include "platform/text/case.h"
#include "shared/frec/file_rec.h"

namespace qv::flatapi::legacy_calls {
namespace {

// GetTestVersionsEx has no size argument, so this fixed size is its contract with the host; 255 is
// the limit passed to the copy.
constexpr std::size_t kVersionsExBytes = 256;

// WithCheckOut can turn these codes into success. 35 is not among them and reaches the caller
// unchanged.
bool NoVersionControl(LONG ret) { return ret == 33 || ret == 34 || ret == 36; }

template <typename Call>
int32_t Vcs(Call&& call) {
  return Forward(Pre::kExtensionProbe, kVcsInitial, [&](LegacyBackEnd& back_end) {
    // Starts at 0, so a call that passes Check without writing `ret` counts as success.
    LONG ret = 0;
    Check(call(back_end.Link55(), &ret));
    return ret;
  });
}

// A text answer into the caller's sized buffer.
template <typename Call>
int32_t VcsSized(char* buffer, int32_t* size, Call&& call) {
  return Forward(Pre::kExtensionProbe, kVcsInitial, [&](LegacyBackEnd& back_end) {
    OutText answer;
    LONG ret = 0;
    Check(call(back_end.Link55(), &answer, &ret));
    // On any other code neither the buffer nor *size is written, so the host must look at the
    // result before reading them.
    if (ret == 0) {
      const std::string text = answer.Utf8();
      // The capacity has to be read before the next line overwrites *size with the full length.
      // With *size 10 and a text of 25 bytes, 9 bytes and the NUL are copied and *size becomes 25.
      // Lengths count UTF-8 bytes, not characters.
      CopySized(buffer, text, size ? *size : 0);
      SetOut(size, static_cast<int32_t>(text.size()));
    }
    return ret;
  });
}

// The attributes stay texts because the callers compare `locked` differently: IsLockedTest ignores
// case, IsTestCheckedOut does not.
struct CheckOutState {
  std::string folder, locked, locked_by, user;
};

CheckOutState ReadCheckOut(const std::string& text) {
  qv::shared::TQvFileRec reader(true);
  reader.OpenString(text);
  CheckOutState state;
  // Without a record all four texts stay empty, which the callers read as neither locked nor
  // checked out.
  if (reader.ReadRecord()) {
    state = {reader.GetAttr("checkout_folder"), reader.GetAttr("locked"), reader.GetAttr("locked_by"),
             reader.GetAttr("user")};
  }
  return state;
}

// GetCheckOutInfo; `read` runs on RetValue 0 with the record. A server
// without version control answers success when `none_is_success`.
template <typename Read>
int32_t WithCheckOut(int32_t test_key, Read&& read, bool none_is_success = false) {
  return Forward(Pre::kExtensionProbe, kVcsInitial, [&](LegacyBackEnd& back_end) -> int32_t {
    OutText info;
    LONG ret = 0;
    Check(back_end.Link55()->GetCheckOutInfo(test_key, &info, &ret));
    // For a nonzero code the callback does not run, so an output keeps whatever its caller put
    // there beforehand.
    if (ret == 0) read(ReadCheckOut(info.Utf8()));
    // With `none_is_success` a 33 becomes 0 and the caller's preset output stands as the answer; a
    // code such as 5 is returned as it is.
    return none_is_success && NoVersionControl(ret) ? 0 : ret;
  });
}

}  // namespace

int32_t CreateVcsDb() {
  return Vcs([](IRemApiLink5_5* link, LONG* ret) { return link->CreateVcsDb(ret); });
}

int32_t DeleteVcsDb() {
  // The lambda makes no server call, and Forward's result is dropped because the answer is 1
  // either way.
  Forward(Pre::kExtensionProbe, 1, [](LegacyBackEnd&) { return 1; });
  return 1;
}

int32_t ConnectToVcsDb(const char* user_name, const char* password) {
  return Vcs([&](IRemApiLink5_5* link, LONG* ret) {
    // The wide strings are temporaries that live until this call returns, so nothing may hold on
    // to them afterwards.
    return link->ConnectToVcsDb(Wide(In(user_name)), Wide(In(password)), ret);
  });
}

int32_t IsVersionControlSupported(const char* user_name, const char* password, int32_t* supported) {
  // Cleared first so that every failing path leaves 0. The check is a real connection attempt with
  // the given user, not a mere query, and its code is returned as well.
  SetOut(supported, 0);
  const int32_t result = ConnectToVcsDb(user_name, password);
  if (result == 0) SetOut(supported, 1);
  return result;
}

int32_t AddTestToVcs(int32_t test_key, const char* version, const char* comment) {
  return Vcs([&](IRemApiLink5_5* link, LONG* ret) {
    return link->AddTestToVcs(test_key, Wide(In(version)), Wide(In(comment)), ret);
  });
}

int32_t RemoveTestFromVcs(int32_t) {
  LegacyBackEnd::Instance().ClearLastError();
  return kVcsInitial;
}

int32_t CheckoutTest(int32_t test_key, const char* version, const char* comment, int32_t lock, int32_t read_only,
                     int32_t sync) {
  return Vcs([&](IRemApiLink5_5* link, LONG* ret) {
    return link->Checkout(test_key, Wide(In(version)), Wide(In(comment)), lock, read_only, sync, ret);
  });
}

int32_t UnlockTest(int32_t test_key, int32_t remove) {
  return Vcs([&](IRemApiLink5_5* link, LONG* ret) { return link->UnlockTest(test_key, remove, ret); });
}

int32_t RemoveCheckedTest(int32_t test_key) {
  return Vcs([&](IRemApiLink5_5* link, LONG* ret) { return link->RemoveChecked(test_key, ret); });
}

int32_t GetTestVersionFile(int32_t test_key, const char* version, const char* path, int32_t read_only) {
  return Vcs([&](IRemApiLink5_5* link, LONG* ret) {
    return link->GetVerFile(test_key, Wide(In(version)), Wide(In(path)), read_only, ret);
  });
}

int32_t CheckinTest(int32_t test_key, const char* version, const char* comments, int32_t remove,
                    int32_t set_current) {
  return Vcs([&](IRemApiLink5_5* link, LONG* ret) {
    return link->Checkin(test_key, Wide(In(version)), Wide(In(comments)), remove, set_current, ret);
  });
}

int32_t GetTestVersions(int32_t test_key, const char* version_filter, char* versions, int32_t* size) {
  return VcsSized(versions, size, [&](IRemApiLink5_5* link, BSTR* answer, LONG* ret) {
    return link->GetVersions(test_key, Wide(In(version_filter)), answer, ret);
  });
}

int32_t GetTestVersionsEx(int32_t test_key, const char* version_filter, char* versions, int32_t* status) {
  // Set before the call because Forward's result is dropped below: if the call fails in Check,
  // this 33 is all the host gets to see.
  SetOut(status, kVcsInitial);
  Forward(Pre::kExtensionProbe, kVcsInitial, [&](LegacyBackEnd& back_end) {
    OutText answer;
    LONG ret = 0;
    Check(back_end.Link55()->GetVersions(test_key, Wide(In(version_filter)), &answer, &ret));
    SetOut(status, ret);
    if (ret == 0) CopyOut(versions, answer.Utf8(), kVersionsExBytes - 1);
    return ret;
  });
  return 0;
}

int32_t GetTestVersionInfo(int32_t test_key, const char* version, char* info, int32_t* size) {
  return VcsSized(info, size, [&](IRemApiLink5_5* link, BSTR* answer, LONG* ret) {
    return link->GetVersionInfo(test_key, Wide(In(version)), answer, ret);
  });
}

// Hands out the same record that WithCheckOut parses, but as raw text.
int32_t GetTestCheckoutInfo(int32_t test_key, char* info, int32_t* size) {
  return VcsSized(info, size, [&](IRemApiLink5_5* link, BSTR* answer, LONG* ret) {
    return link->GetCheckOutInfo(test_key, answer, ret);
  });
}

int32_t GetTestWorkingVersion(int32_t test_key, char* version, int32_t* size) {
  return VcsSized(version, size, [&](IRemApiLink5_5* link, BSTR* answer, LONG* ret) {
    return link->GetCurrentVersion(test_key, answer, ret);
  });
}

int32_t SetTestWorkingVersion(int32_t test_key, const char* version) {
  return Vcs([&](IRemApiLink5_5* link, LONG* ret) {
    return link->SetCurrentVersion(test_key, Wide(In(version)), ret);
  });
}

int32_t IsLockedTest(int32_t test_key, int32_t* locked) {
  // Nothing is preset and `none_is_success` stays off, so a server without version control gives
  // its own code back and `locked` is left untouched.
  return WithCheckOut(test_key, [&](const CheckOutState& state) {
    SetOut(locked, qv::text::EqualsNoCase(state.locked, std::string_view("true")) ? -1 : 0);
  });
}

int32_t IsTestCheckedOut(int32_t test_key, int32_t* state) {
  SetOut(state, 0);
  const int32_t result = WithCheckOut(test_key, [&](const CheckOutState& found) {
    // These comparisons keep the case, as the server writes them.
    int32_t value = 0;
    // A lock held by someone else wins over a folder and gives 2. A folder gives 1 when the lock
    // is the user's own or there is none. The user's own lock without a folder matches no branch
    // and stays 0.
    if (!found.folder.empty() && found.locked == "true" && found.locked_by == found.user) {
      value = 1;
    } else if (found.locked == "true" && found.locked_by != found.user) {
      value = 2;
    } else if (!found.folder.empty()) {
      value = 1;
    }
    SetOut(state, value);
  }, true);
  return result;
}

int32_t IsTestEditable(int32_t test_key, int32_t* editable) {
  // The preset 1 survives failures and servers without version control. Only a record that was
  // read can change it, and then the folder alone decides, not the lock.
  SetOut(editable, 1);
  const int32_t result = WithCheckOut(test_key, [&](const CheckOutState& found) {
    SetOut(editable, found.folder.empty() ? 0 : 1);
  }, true);
  return result;
}

}  // namespace qv::flatapi::legacy_calls
