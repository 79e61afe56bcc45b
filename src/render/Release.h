// Gives back one reference of a Direct3D or COM object, if held, and forgets the pointer.
#pragma once

namespace render
{

template <class Interface>
void release(Interface*& object)
{
  if (object)
  {
    object->Release();
    object = nullptr;
  }
}

} // namespace render
