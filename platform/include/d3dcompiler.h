// The HLSL compiler on Linux: its entry point. Names, values and signature follow the Direct3D API.
#pragma once

#include <d3dcommon.h>

// Declares the compiler call that turns HLSL source text into shader bytecode, with the option
// bits that are joined with OR into its Flags1.
constexpr UINT D3DCOMPILE_DEBUG = 1u << 0;
constexpr UINT D3DCOMPILE_SKIP_VALIDATION = 1u << 1;
constexpr UINT D3DCOMPILE_SKIP_OPTIMIZATION = 1u << 2;
constexpr UINT D3DCOMPILE_PACK_MATRIX_ROW_MAJOR = 1u << 3;
constexpr UINT D3DCOMPILE_PACK_MATRIX_COLUMN_MAJOR = 1u << 4;
constexpr UINT D3DCOMPILE_PARTIAL_PRECISION = 1u << 5;
constexpr UINT D3DCOMPILE_AVOID_FLOW_CONTROL = 1u << 9;
constexpr UINT D3DCOMPILE_PREFER_FLOW_CONTROL = 1u << 10;
constexpr UINT D3DCOMPILE_ENABLE_STRICTNESS = 1u << 11;
constexpr UINT D3DCOMPILE_ENABLE_BACKWARDS_COMPATIBILITY = 1u << 12;
constexpr UINT D3DCOMPILE_IEEE_STRICTNESS = 1u << 13;
constexpr UINT D3DCOMPILE_OPTIMIZATION_LEVEL0 = 1u << 14;
constexpr UINT D3DCOMPILE_OPTIMIZATION_LEVEL1 = 0;
// The levels share two bits and do not rise in order: 0x4000, 0, 0xC000, 0x8000 for levels 0 to 3.
// Compare both bits together, since testing one confuses two levels.
constexpr UINT D3DCOMPILE_OPTIMIZATION_LEVEL2 = (1u << 14) | (1u << 15);
constexpr UINT D3DCOMPILE_OPTIMIZATION_LEVEL3 = 1u << 15;
constexpr UINT D3DCOMPILE_WARNINGS_ARE_ERRORS = 1u << 18;

// Messages may arrive on success too, as warnings; release both blobs when they are not null.
extern "C" D3DGL_API HRESULT WINAPI D3DCompile(LPCVOID pSrcData, SIZE_T SrcDataSize, LPCSTR pSourceName,
                                               const D3D_SHADER_MACRO* pDefines, ID3DInclude* pInclude,
                                               LPCSTR pEntrypoint, LPCSTR pTarget, UINT Flags1, UINT Flags2,
                                               ID3DBlob** ppCode, ID3DBlob** ppErrorMsgs);
