// The wide string class: UTF-16 on every build (see common/win_types.h).
#pragma once

#include <string>

using CString = std::u16string;
