// Symbol visibility of the stand-in library: the add-on library and the host share one copy of it.
#pragma once

#define STANDIN_API __attribute__((visibility("default")))
