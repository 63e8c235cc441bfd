// The events the test's design steps, configurations, coverage, folders,
// parameters and alerts send it. Each arrives with the project store's
// lock let go and takes the test's own lock; what the test tells its test
// instances in turn goes out with that lock let go again.
#include <string_view>

#include "client/core/records/frec.h"
#include "client/core/text/value_text.h"
#include "client/entities/test_plan/tests/test_entity.h"
#include "client/entities/test_plan/tests/test_parts.h"

namespace {

constexpr LONG kItemsAdded = 1;
constexpr LONG kItemsRemoved = 2;
constexpr LONG kStepCountQuestion = 7;
constexpr LONG kFolderCreated = 9;
constexpr LONG kCoverCount = 11;
constexpr LONG kLockOwner = 14;
constexpr LONG kUnlockOwner = 15;
constexpr LONG kFolderPathChanged = 19;
constexpr LONG kParametersChanged = 20;
constexpr LONG kAlertChanged = 21;
constexpr LONG kComponentsFlag = 27;

constexpr std::u16string_view kStepsAdded = u"ADD_DES";
constexpr std::u16string_view kStepsRemoved = u"EMP_DES";
constexpr std::u16string_view kConfigurations = u"TEST_CONFIGS";

bool StartsWith(const CBstr& text, std::u16string_view prefix) { return text.View().substr(0, prefix.size()) == prefix; }

// The number after the prefix; 0 when there is none.
LONG NumberAfter(const CBstr& text, std::u16string_view prefix) {
  return StrToLong(text.View().substr(prefix.size()));
}

}  // namespace

LONG CQvBaseBusinessProcess::OnNotify(LONG& eventValue, CBstr& text, void* argument) {
  bool handled = false;
  const LONG own = OnTestEvent(eventValue, text, handled);
  if (handled) return own;
  return AfterBaseNotify(eventValue, text, argument);
}

LONG CQvBaseBusinessProcess::AfterBaseNotify(LONG& code, CBstr& text, void* argument) {
  return CExtensibleFactoryEntity::OnNotify(code, text, argument);
}

LONG CQvBaseBusinessProcess::OnStepsChanged(LONG delta, LONG code, const CBstr& sent) {
  bool tell = false;
  HRESULT read = S_OK;
  {
    const qv::sys::CriticalSectionLock guard(EntityLock());
    LONG steps = 0;
    read = GetFieldLong(CBstr(u"TS_STEPS"), &steps);
    if (FAILED(read)) return read;
    LONG now = steps + delta;
    if (now < 0) now = 0;
    SetLoadedFieldValue(CBstr(u"TS_STEPS"), CBstr(now));
    // The instances change only when the test got its first steps or lost
    // its last.
    tell = delta > 0 ? steps == 0 : now == 0;
  }
  if (!tell) return read;
  CBstr told = sent;
  return NotifyDependents(code, told, kTestInstanceType);
}

LONG CQvBaseBusinessProcess::OnTestEvent(LONG code, CBstr& text, bool& handled) {
  handled = true;
  switch (code) {
    case kItemsAdded:
      if (StartsWith(text, kStepsAdded)) {
        return OnStepsChanged(NumberAfter(text, kStepsAdded), code, CBstr(kStepsAdded));
      }
      if (StartsWith(text, kConfigurations)) {
        const HRESULT hr =
            AddToLongField(CBstr(u"TS_CONFIGURATIONS_COUNT"), NumberAfter(text, kConfigurations));
        if (FAILED(hr)) return hr;
      }
      break;
    case kItemsRemoved:
      if (StartsWith(text, kStepsRemoved)) {
        return OnStepsChanged(-NumberAfter(text, kStepsRemoved), code, CBstr(kStepsRemoved));
      }
      if (StartsWith(text, kConfigurations)) {
        const HRESULT hr =
            AddToLongField(CBstr(u"TS_CONFIGURATIONS_COUNT"), -NumberAfter(text, kConfigurations));
        if (FAILED(hr)) return hr;
      } else {
        // New step-parameter data of the test.
        CFrec record(text);
        if (record.ReadRecord() == 1) {
          SetLoadedFieldValue(CBstr(u"TS_STEP_PARAMS_DATA"), record.Get(u"TS_STEP_PARAMS_DATA"));
        }
      }
      break;
    case kFolderCreated:
      // The base then lets the test be posted, now that its folder is.
      TakeCreatedFolder(text);
      break;
    case kStepCountQuestion: {
      LONG steps = 0;
      const HRESULT hr = GetFieldLong(CBstr(u"TS_STEPS"), &steps);
      if (FAILED(hr)) return hr;
      text = CBstr(steps);
      break;
    }
    case kCoverCount: {
      const LONG count = StrToLong(text.View());
      const qv::sys::CriticalSectionLock guard(EntityLock());
      coverCount_ = count;
      SetLoadedFieldValue(CBstr(u"TEST_COVER_COUNT"), CBstr(count));
      break;
    }
    case kLockOwner:
    case kUnlockOwner: {
      // A step, parameter, value or configuration of the test is changed or
      // done with: the test itself is locked or unlocked on the server. A
      // request the flow's component forwarded goes no further than the
      // test, so it does not travel back.
      const bool forwarded = text == kForwardedLockText;
      if (code == kUnlockOwner) {
        // Changes not posted yet still need the lock.
        if (AnyModified()) return S_OK;
        return forwarded ? CExtensibleFactoryEntity::UnLockObject() : UnLockObject();
      }
      VARIANT_BOOL changed = VARIANT_FALSE;
      return forwarded ? CExtensibleFactoryEntity::LockObject(&changed) : LockObject(&changed);
    }
    case kFolderPathChanged:
      if (StartsWith(text, u"NEW_PAT")) {
        HRESULT hr = RefreshEx();
        if (FAILED(hr)) return hr;
        CBstr path;
        if (FAILED(hr = GetFieldString(CBstr(u"TS_PATH"), path))) return hr;
      }
      break;
    case kParametersChanged: {
      const qv::sys::CriticalSectionLock guard(EntityLock());
      SetLoadedFieldValue(CBstr(u"HAS_TEST_PARAMS"), text);
      SetLoadedFieldValue(CBstr(u"TS_STEP_PARAMS_DATA"), CBstr(u"Empty2"));
      break;
    }
    case kAlertChanged: {
      const HRESULT hr = RefreshAlert(text, link_);
      if (FAILED(hr)) return hr;
      break;
    }
    case kComponentsFlag:
      SetLoadedFieldValue(CBstr(u"TS_HAS_COMPONENTS"), text);
      break;
    default:
      break;
  }
  handled = false;
  return S_OK;
}
