// Owners of Windows handles and buffers: each frees what it holds when it
// goes out of scope, so a function with many ways out frees on all of them.
#pragma once
#include <windows.h>

#include <memory>
#include <type_traits>

// Calls Free on a handle; unique_ptr calls it only for a handle that is not null.
template <auto Free>
struct FreeWith {
    template <typename Handle>
    void operator()(Handle handle) const
    {
        Free(handle);
    }
};

// A handle type (a pointer under STRICT) owned by unique_ptr and freed with Free.
template <typename Handle, auto Free>
using Owned = std::unique_ptr<std::remove_pointer_t<Handle>, FreeWith<Free>>;

using OwnedLibrary = Owned<HMODULE, FreeLibrary>;
using OwnedMenu = Owned<HMENU, DestroyMenu>;
using OwnedDC = Owned<HDC, DeleteDC>;  // made by CreateDC or handed out by PrintDlg
using OwnedGlobal = Owned<HGLOBAL, GlobalFree>;
template <typename GdiHandle>
using OwnedGdiObject = Owned<GdiHandle, DeleteObject>;  // a font, pen or brush
// Memory from LocalAlloc, or that the system handed out to be freed with LocalFree.
template <typename T>
using LocalBuffer = std::unique_ptr<T, FreeWith<LocalFree>>;

// A window's device context from GetDC, given back to that window.
class WindowDC {
public:
    explicit WindowDC(HWND window) : owner(window), dc(GetDC(window)) {}
    ~WindowDC()
    {
        if (dc) ReleaseDC(owner, dc);
    }
    WindowDC(const WindowDC&) = delete;
    WindowDC& operator=(const WindowDC&) = delete;
    HDC get() const { return dc; }

private:
    HWND owner;
    HDC dc;
};

// An object selected into a device context for one scope; the one it
// replaced is selected back, so a context lent by a window goes back as it came.
class SelectedObject {
public:
    SelectedObject(HDC dc, HGDIOBJ object) : context(dc), previous(SelectObject(dc, object)) {}
    ~SelectedObject()
    {
        if (previous && previous != HGDI_ERROR) SelectObject(context, previous);
    }
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;

private:
    HDC context;
    HGDIOBJ previous;
};
