#pragma once
#include <memory>

namespace kit {

template <class T> using Ref = std::shared_ptr<T>;
template <class T> using Weak = std::weak_ptr<T>;

template <class T, class... A> Ref<T> make(A&&... a) { return std::make_shared<T>(std::forward<A>(a)...); }

// Cast helper for class hierarchies held by Ref.
template <class T, class U> Ref<T> cast(const Ref<U>& p) { return std::dynamic_pointer_cast<T>(p); }

}  // namespace kit
