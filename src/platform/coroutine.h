// Picks the standard coroutine header where it exists, and the experimental one of older
// libc++ (the web toolchain) otherwise, under one namespace alias `coro`.
//
// It does NOT define a coroutine type of its own: the game's routines are `Routine`
// (clock.h).
#pragma once

#if __has_include(<coroutine>) && !defined(__EMSCRIPTEN__)
#include <coroutine>
namespace relic::coro {
using std::coroutine_handle;
using std::suspend_always;
using std::suspend_never;
}  // namespace relic::coro
#else
#include <experimental/coroutine>
namespace relic::coro {
using std::experimental::coroutine_handle;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace relic::coro
#endif
