// The imaging factory that CoCreateInstance hands out for CLSID_WICImagingFactory.
#pragma once

#include <wincodec.h>

namespace d3dgl::wic
{

// A new factory holding one reference, or null when out of memory.
IWICImagingFactory* createImagingFactory();

} // namespace d3dgl::wic
