// SPDX-License-Identifier: AGPL-3.0-or-later
#include "WineVBlank.h"

#include <juce_core/juce_core.h>

#if JUCE_WINDOWS
 #include <windows.h>
 #include <dxgi.h>

namespace
{
bool runningOnWine()
{
    const auto ntdll = GetModuleHandleW (L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress (ntdll, "wine_get_version") != nullptr;
}

HRESULT STDMETHODCALLTYPE waitOneFrame (IDXGIOutput*)
{
    Sleep (16);
    return S_OK;
}

// IDXGIOutput's table: IUnknown (3 entries), IDXGIObject (4), then GetDesc,
// GetDisplayModeList, FindClosestMatchingMode, WaitForVBlank.
constexpr int waitForVBlankSlot = 10;

bool install()
{
    if (! runningOnWine())
        return false;

    IDXGIFactory1* factory = nullptr;
    if (FAILED (CreateDXGIFactory1 (__uuidof (IDXGIFactory1), reinterpret_cast<void**> (&factory))) || factory == nullptr)
        return false;

    IDXGIOutput* output = nullptr;
    IDXGIAdapter1* adapter = nullptr;
    for (UINT a = 0; output == nullptr && factory->EnumAdapters1 (a, &adapter) != DXGI_ERROR_NOT_FOUND; ++a)
    {
        adapter->EnumOutputs (0, &output);
        adapter->Release();
    }
    factory->Release();
    if (output == nullptr)
        return false; // no output, so no vblank thread either

    bool installed = false;
    HMODULE self = nullptr;
    // The table outlives this module: other windows of the process keep calling
    // through it after a host unloads the plug-in, so the module stays loaded.
    if (output->WaitForVBlank() == E_NOTIMPL
        && GetModuleHandleExW (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                               reinterpret_cast<LPCWSTR> (&waitOneFrame), &self))
    {
        // Every output of the process shares this table.
        auto** slot = *reinterpret_cast<void***> (output) + waitForVBlankSlot;
        DWORD oldProtection = 0;
        if (VirtualProtect (slot, sizeof (void*), PAGE_READWRITE, &oldProtection))
        {
            *slot = reinterpret_cast<void*> (&waitOneFrame);
            VirtualProtect (slot, sizeof (void*), oldProtection, &oldProtection);
            installed = output->WaitForVBlank() == S_OK;
        }
    }
    output->Release();
    return installed;
}

extern "C" IMAGE_DOS_HEADER __ImageBase;

// In the standalone app this must happen before its first window opens, so
// it runs as the program starts. In the plug-in module, whose static
// initialisers run under the loader lock, the editor calls it instead.
const bool installedAtStart = GetModuleHandleW (nullptr) == reinterpret_cast<HMODULE> (&__ImageBase)
                                  && tessaron::letVBlankThreadsFinish();
} // namespace

bool tessaron::letVBlankThreadsFinish()
{
    static const bool installed = install();
    return installed;
}

#else

bool tessaron::letVBlankThreadsFinish() { return false; }

#endif
