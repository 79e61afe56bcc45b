// COM on Linux: start, end and object creation live in windows.h here.
#pragma once

#include <windows.h>
