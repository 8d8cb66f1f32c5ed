#pragma once
// Whether this build runs under the address sanitizer: gcc names it with a
// macro, clang with a feature. Pools that hand out memory of their own tell
// the sanitizer which of it is not in use, through its interface included
// here.

#if defined(__SANITIZE_ADDRESS__)
#define QV_ADDRESS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_ADDRESS_SANITIZED 1
#endif
#endif

#ifdef QV_ADDRESS_SANITIZED
#include <sanitizer/asan_interface.h>
#endif
