// A move-only callable that keeps its callable inside itself.
//
// std::function keeps at most 16 bytes in place and puts anything larger on the heap; the
// game's handlers carry three or four handles, so every tween handed such a handler would
// allocate. An InlineFunction stores callables of up to kCapacity bytes in place and only
// larger ones on the heap. An empty std::function or a null function pointer makes an empty
// InlineFunction, as with std::function.
//
// It does NOT copy (it is move-only) or make a call thread-safe; a callable with a
// stricter alignment than std::max_align_t, or one whose move may throw, goes on the heap
// like a large one.
#pragma once

#include <cstddef>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

namespace relic {

template <class Signature>
class InlineFunction;

template <class R, class... Args>
class InlineFunction<R(Args...)> {
 public:
  static constexpr std::size_t kCapacity = 48;

  InlineFunction() = default;
  InlineFunction(std::nullptr_t) {}

  template <class F, class D = std::decay_t<F>,
            class = std::enable_if_t<!std::is_same_v<D, InlineFunction> &&
                                     std::is_invocable_r_v<R, D&, Args...>>>
  InlineFunction(F&& f) {
    if constexpr (IsNullable<D>::value) {
      if (!f) return;
    }
    if constexpr (kInPlace<D>) {
      ::new (static_cast<void*>(storage_)) D(std::forward<F>(f));
      ops_ = &kInPlaceOps<D>;
    } else {
      ::new (static_cast<void*>(storage_)) D*(new D(std::forward<F>(f)));
      ops_ = &kOnHeapOps<D>;
    }
    call_ = ops_->call;
  }

  InlineFunction(InlineFunction&& other) noexcept { TakeFrom(other); }
  InlineFunction& operator=(InlineFunction&& other) noexcept {
    if (this != &other) {
      Reset();
      TakeFrom(other);
    }
    return *this;
  }
  InlineFunction& operator=(std::nullptr_t) noexcept {
    Reset();
    return *this;
  }
  InlineFunction(const InlineFunction&) = delete;
  InlineFunction& operator=(const InlineFunction&) = delete;
  ~InlineFunction() { Reset(); }

  explicit operator bool() const { return call_ != nullptr; }

  // Calls the callable; it must not be empty.
  R operator()(Args... args) const {
    return call_(const_cast<unsigned char*>(storage_), std::forward<Args>(args)...);
  }

 private:
  using Call = R (*)(void* storage, Args&&... args);
  struct Ops {
    Call call;
    void (*move)(void* from, void* to) noexcept;  // move-constructs into `to`, destroys `from`
    void (*destroy)(void* storage) noexcept;
  };

  template <class T>
  struct IsNullable : std::is_pointer<T> {};
  template <class S>
  struct IsNullable<std::function<S>> : std::true_type {};

  template <class D>
  static constexpr bool kInPlace = sizeof(D) <= kCapacity && alignof(D) <= alignof(std::max_align_t) &&
                                   std::is_nothrow_move_constructible_v<D>;

  template <class D>
  static constexpr Ops kInPlaceOps{
      [](void* s, Args&&... args) -> R { return std::invoke(*static_cast<D*>(s), std::forward<Args>(args)...); },
      [](void* from, void* to) noexcept {
        ::new (to) D(std::move(*static_cast<D*>(from)));
        static_cast<D*>(from)->~D();
      },
      [](void* s) noexcept { static_cast<D*>(s)->~D(); }};

  template <class D>
  static constexpr Ops kOnHeapOps{
      [](void* s, Args&&... args) -> R { return std::invoke(**static_cast<D**>(s), std::forward<Args>(args)...); },
      [](void* from, void* to) noexcept { ::new (to) D*(*static_cast<D**>(from)); },
      [](void* s) noexcept { delete *static_cast<D**>(s); }};

  void TakeFrom(InlineFunction& other) noexcept {
    if (!other.ops_) return;
    other.ops_->move(other.storage_, storage_);
    ops_ = other.ops_;
    call_ = other.call_;
    other.ops_ = nullptr;
    other.call_ = nullptr;
  }
  void Reset() noexcept {
    if (!ops_) return;
    const Ops* ops = ops_;
    ops_ = nullptr;
    call_ = nullptr;
    ops->destroy(storage_);
  }

  alignas(std::max_align_t) unsigned char storage_[kCapacity];
  Call call_ = nullptr;  // a copy of ops_->call, so a call reads one pointer
  const Ops* ops_ = nullptr;
};

}  // namespace relic
