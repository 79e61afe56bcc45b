// An owning COM reference: adds one on taking a pointer, releases it on reset or destruction.
#pragma once

#include <utility>

namespace standin
{

template <class T>
class ComRef
{
public:
  ComRef() = default;
  explicit ComRef(T* object) : pointer(object)
  {
    if (pointer)
      pointer->AddRef();
  }
  ComRef(const ComRef& other) : ComRef(other.pointer) {}
  ComRef(ComRef&& other) noexcept : pointer(std::exchange(other.pointer, nullptr)) {}
  ComRef& operator=(ComRef other) noexcept
  {
    std::swap(pointer, other.pointer);
    return *this;
  }
  ~ComRef() { reset(); }

  void reset()
  {
    if (T* old = std::exchange(pointer, nullptr))
      old->Release();
  }
  T* get() const { return pointer; }
  T* operator->() const { return pointer; }
  explicit operator bool() const { return pointer != nullptr; }

  // Hands out the pointer with a reference of its own, as every Direct3D Get does.
  template <class Interface>
  void copyTo(Interface** out) const
  {
    if (pointer)
      pointer->AddRef();
    *out = pointer;
  }

private:
  T* pointer = nullptr;
};

} // namespace standin
