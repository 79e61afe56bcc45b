// DXGI on Linux: the records shared by Direct3D 11 descriptors.
#pragma once

#include <windows.h>

struct DXGI_SAMPLE_DESC
{
  UINT Count;
  UINT Quality;
};
