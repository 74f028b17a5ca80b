// Ordinal 12: controls that follow the window's right and bottom edges.
// The library subclasses the window once and chains to whatever procedure was
// there before (the program's own subclass included); its state hangs on a
// window property, so any number of windows can be anchored.
#include <vector>

#include "platform/sennet.h"

namespace {

const char AnchorProperty[] = "Sennet.Anchors";

struct AnchoredControl {
    HWND control;
    int flags;
    RECT initial;  // in the window's client coordinates
};

struct AnchorState {
    HWND window;
    WNDPROC previous;
    SIZE initialClient;
    SIZE minimumTrack;  // zero: no minimum
    std::vector<AnchoredControl> controls;
};

// The state of the window this thread looked up last. The procedure runs on
// every message of the window; asking for the property each time would be a
// request to the window server per message under Wine. A window's messages
// come on its own thread, so the cache is per thread.
thread_local AnchorState* lastState = nullptr;

AnchorState* StateOf(HWND window)
{
    if (lastState && lastState->window == window) return lastState;
    auto* state = static_cast<AnchorState*>(GetPropA(window, AnchorProperty));
    if (state) lastState = state;
    return state;
}

void PlaceControls(HWND window, const AnchorState& state, int width, int height)
{
    const int dx = width - state.initialClient.cx;
    const int dy = height - state.initialClient.cy;
    HDWP positions = BeginDeferWindowPos(static_cast<int>(state.controls.size()));
    for (const AnchoredControl& anchored : state.controls) {
        RECT target = anchored.initial;
        if (anchored.flags & SennetAnchorRight) target.right += dx;
        if (anchored.flags & SennetAnchorBottom) target.bottom += dy;
        if (target.right < target.left) target.right = target.left;
        if (target.bottom < target.top) target.bottom = target.top;

        // The dialog does not clip its children: repaint where the control was.
        RECT before;
        GetWindowRect(anchored.control, &before);
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&before), 2);
        if (EqualRect(&before, &target)) continue;
        InvalidateRect(window, &before, TRUE);
        InvalidateRect(window, &target, TRUE);
        if (positions != nullptr)
            positions = DeferWindowPos(positions, anchored.control, nullptr, target.left, target.top,
                                       target.right - target.left, target.bottom - target.top,
                                       SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS);
    }
    if (positions != nullptr) EndDeferWindowPos(positions);
    for (const AnchoredControl& anchored : state.controls)
        RedrawWindow(anchored.control, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
}

LRESULT CALLBACK AnchorProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    AnchorState* state = StateOf(window);
    if (state == nullptr) return DefWindowProcA(window, message, wParam, lParam);
    const WNDPROC previous = state->previous;

    switch (message) {
    case WM_SIZE:
        if (wParam != SIZE_MINIMIZED) PlaceControls(window, *state, LOWORD(lParam), HIWORD(lParam));
        break;
    case WM_GETMINMAXINFO: {
        LRESULT result = CallWindowProcA(previous, window, message, wParam, lParam);
        if (state->minimumTrack.cx > 0) {
            auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
            info->ptMinTrackSize.x = state->minimumTrack.cx;
            info->ptMinTrackSize.y = state->minimumTrack.cy;
        }
        return result;
    }
    case WM_NCDESTROY:
        // Unhook only when nobody subclassed on top of this procedure.
        RemovePropA(window, AnchorProperty);
        if (lastState == state) lastState = nullptr;
        if (GetWindowLongPtrA(window, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(AnchorProcedure))
            SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
        delete state;
        return CallWindowProcA(previous, window, message, wParam, lParam);
    default:
        break;
    }
    return CallWindowProcA(previous, window, message, wParam, lParam);
}

}  // namespace

extern "C" int SENNET_API SennetAnchorControls(HINSTANCE, HWND window, int, int count,
                                               const ControlFlagsEntry* table, int options)
{
    if (!IsWindow(window) || count < 0 || (count > 0 && table == nullptr)) return 0;

    AnchorState* state = StateOf(window);
    const bool hooked = state != nullptr;
    if (!hooked) state = new AnchorState{window, nullptr, {}, {}, {}};
    state->controls.clear();

    RECT client;
    GetClientRect(window, &client);
    state->initialClient = {client.right, client.bottom};
    RECT frame;
    GetWindowRect(window, &frame);
    state->minimumTrack = (options & SennetAnchorMinimumIsInitial) ? SIZE{frame.right - frame.left, frame.bottom - frame.top}
                                                                   : SIZE{0, 0};
    for (int i = 0; i < count; ++i) {
        HWND control = GetDlgItem(window, table[i].controlId);
        if (control == nullptr) continue;
        RECT rect;
        GetWindowRect(control, &rect);
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&rect), 2);
        state->controls.push_back({control, table[i].flags, rect});
    }

    if (!hooked) {
        if (!SetPropA(window, AnchorProperty, state)) {
            delete state;
            return 0;
        }
        state->previous = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(AnchorProcedure)));
    }
    return 1;
}
