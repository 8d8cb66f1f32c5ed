#pragma once
// Result codes of the object services: negative codes are failures.

#include <cstdint>

using HRESULT = int32_t;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
