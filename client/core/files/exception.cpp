#include "client/core/files/exception.h"

std::u16string exception_t::GetText() const { return message_ ? *message_ : std::u16string(u"Unknown exception"); }
