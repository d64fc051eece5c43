#pragma once
// Whether this program runs under the address sanitizer. gcc says so with
// __SANITIZE_ADDRESS__, clang through __has_feature; the tests ask one name.
#if defined(__SANITIZE_ADDRESS__)
#define QUORV_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORV_ASAN 1
#endif
#endif
#ifndef QUORV_ASAN
#define QUORV_ASAN 0
#endif
