/*
 * Holds the common bodies of list, move and field size calls, with the server member passed in as
 * a pointer. Numbers land in LONG locals, since LONG and int32_t are distinct types on Windows,
 * and are copied out only when RetValue is 0.
 */
#include "flatapi/legacy_calls/shapes.h"

namespace qv::flatapi::legacy_calls {

// ListMaker and FieldSizer are the same type, so the compiler will not notice a field size member
// passed here.
int32_t MakeList(ListMaker member, const char* sql, int32_t* list_size) {
  return Forward(Pre::kProbe, 1, [&](LegacyBackEnd& back_end) {
    LONG size = 0, ret = 0;
    Check((back_end.Link()->*member)(Wide(In(sql)), &size, &ret));
    if (ret == 0) SetOut(list_size, size);
    return ret;
  });
}

int32_t MoveInList(ListMove1 member, int32_t direction, int32_t* key) {
  return Forward(Pre::kHeld, 1, [&](LegacyBackEnd& back_end) {
    LONG found = 0, ret = 0;
    Check((back_end.Link()->*member)(direction, &found, &ret));
    if (ret == 0) SetOut(key, found);
    return ret;
  });
}

// The member's signature picks the overload: two keys are written together or not at all.
int32_t MoveInList(ListMove2 member, int32_t direction, int32_t* first, int32_t* second) {
  return Forward(Pre::kHeld, 1, [&](LegacyBackEnd& back_end) {
    LONG a = 0, b = 0, ret = 0;
    Check((back_end.Link()->*member)(direction, &a, &b, &ret));
    if (ret == 0) {
      SetOut(first, a);
      SetOut(second, b);
    }
    return ret;
  });
}

int32_t FieldSize(FieldSizer member, const char* field_name, int32_t* field_size) {
  return Forward(Pre::kHeld, 1, [&](LegacyBackEnd& back_end) {
    LONG size = 0, ret = 0;
    Check((back_end.Link()->*member)(Wide(In(field_name)), &size, &ret));
    if (ret == 0) SetOut(field_size, size);
    return ret;
  });
}

}  // namespace qv::flatapi::legacy_calls
