// Symbol visibility of the layer library: the add-on library and the host share one copy of it.
#pragma once

#define D3DGL_API __attribute__((visibility("default")))
