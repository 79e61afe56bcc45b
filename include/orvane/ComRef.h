// An owning reference to a COM object: holds one reference and gives it back on reset or
// destruction. The add-on's instance keeps its Direct3D objects as raw pointers; every other
// holder of a reference (the add-on's image decoder, the Direct3D 11 layer, the Kodi stand-in in
// host/) holds it in one of these. Needs nothing but the interface's AddRef and Release, so it
// builds against Windows' own Direct3D and COM headers as well as against the layer's.
#pragma once

#include <utility>

namespace orvane
{

template <class T>
class ComRef
{
public:
  ComRef() = default;
  // Takes a reference of its own.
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

  // The out-parameter of a Create, Get or QueryInterface call, which hands over a reference that
  // this then holds. Whatever was held before is given back first.
  T** put()
  {
    reset();
    return &pointer;
  }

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

} // namespace orvane
