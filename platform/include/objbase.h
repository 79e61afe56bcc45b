// Linux stand-in: COM start, end and object creation live in windows.h here.
#pragma once

#include <windows.h>
