/*
 * Copies what a window shows into a juce::Image, through Xlib on Linux and GDI on Windows, and
 * finds or asks to close windows of other processes on X11. An on-screen grab reads the whole
 * window first and then crops it to the component's area, while grabWindowPixels returns the whole
 * window. On X11 both go through copyWindow, which recurses into child windows, and
 * findWindowsOfProcess supplies the ids that grabWindowPixels and askToClose take. Each X11
 * request here swaps Xlib's process-wide error handler and must synchronise before putting it
 * back. Failures come back as a null image with a reason in error, an empty list or false.
 */
#include "WindowGrab.h"

#if JUCE_LINUX
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#elif JUCE_WINDOWS
#include <windows.h>
#endif

namespace hosting
{
#if JUCE_LINUX || JUCE_WINDOWS
namespace
{
// The component's own area of its window's pixels, in physical pixels of that window.
juce::Image componentArea (const juce::Image& whole, juce::ComponentPeer& peer, juce::Component& component, juce::String& error)
{
    // Component bounds are in logical units and the image in physical pixels. The container rounds
    // outwards: at scale 1.5, a component at x 11 and 101 wide covers 16.5 to 168, so columns 16
    // up to 168 are kept. The intersection then drops whatever lies beyond the window's pixels.
    const auto scale = (float) peer.getPlatformScaleFactor();
    const auto area = (peer.getComponent().getLocalArea (&component, component.getLocalBounds()).toFloat() * scale)
                          .getSmallestIntegerContainer()
                          .getIntersection (whole.getBounds());

    if (area.isEmpty())
    {
        error = "the component lies outside its window";
        return {};
    }

    // A clipped image still refers to the whole window's pixels; the copy gives the caller an
    // image that stands on its own.
    return whole.getClippedImage (area).createCopy();
}
} // namespace
#endif

#if JUCE_LINUX
namespace
{
// A window that is off screen or gone makes XGetImage fail with an X error; Xlib's default
// handler would end the process, so errors are ignored while grabbing (the call returns null).
int ignoreError (Display*, XErrorEvent*) { return 0; }

// Counts the zero bits below a colour mask: 0xff0000 gives 16, 0xff gives 0. The test for a zero
// mask keeps the loop from running forever.
int shiftOf (unsigned long mask)
{
    int shift = 0;

    while (mask != 0 && (mask & 1) == 0)
    {
        mask >>= 1;
        ++shift;
    }

    return shift;
}

/** Copies window's own pixels into image at (x, y), then its mapped children over them, in
    stacking order: a child of another depth is undefined in its parent's XGetImage. Returns
    false if the window's own pixels could not be read; a child that fails is left out. */
bool copyWindow (Display* display, ::Window window, juce::Image& image, int x, int y)
{
    XWindowAttributes attributes;

    // XGetImage needs a viewable window, so one that is unmapped, or has an unmapped ancestor, is
    // turned away here.
    if (XGetWindowAttributes (display, window, &attributes) == 0 || attributes.map_state != IsViewable)
        return false;

    auto* pixels = XGetImage (display, window, 0, 0, (unsigned) attributes.width, (unsigned) attributes.height, AllPlanes, ZPixmap);

    if (pixels == nullptr)
        return false;

    const auto rs = shiftOf (pixels->red_mask), gs = shiftOf (pixels->green_mask), bs = shiftOf (pixels->blue_mask);
    const juce::Image::BitmapData out (image, juce::Image::BitmapData::writeOnly);
    jassert (out.pixelFormat == juce::Image::RGB && out.pixelStride == (int) sizeof (juce::PixelRGB));

    // Only the part of the window inside the image is copied.
    const auto firstColumn = juce::jmax (0, -x), endColumn = juce::jmin (attributes.width, image.getWidth() - x);

    for (int row = 0; row < attributes.height; ++row)
    {
        // Rows are clipped one at a time, because y is negative for a child that starts above the
        // image.
        const auto py = y + row;

        if (! juce::isPositiveAndBelow (py, image.getHeight()))
            continue;

        // 32-bit pixels (what Xvfb's 24-bit visuals use) are read straight from the rows;
        // XGetPixel covers every other format, slowly. The image's row is written through its
        // pointer: a call per pixel made each grab of a large window take most of a second in
        // the sanitizer build.
        const auto* line = reinterpret_cast<const juce::uint32*> (pixels->data + row * pixels->bytes_per_line);
        // The cast row pointer is only read when this holds; any other layout goes through
        // XGetPixel.
        const auto direct = pixels->bits_per_pixel == 32 && pixels->byte_order == LSBFirst;
        auto* target = reinterpret_cast<juce::PixelRGB*> (out.getLinePointer (py));

        // With x = -10, a window 200 wide and an image 100 wide, columns 10 to 109 are read and
        // land in image columns 0 to 99.
        for (int column = firstColumn; column < endColumn; ++column)
        {
            const auto p = direct ? (unsigned long) line[column] : XGetPixel (pixels, column, row);
            target[x + column].setARGB (255, (juce::uint8) ((p & pixels->red_mask) >> rs), (juce::uint8) ((p & pixels->green_mask) >> gs), (juce::uint8) ((p & pixels->blue_mask) >> bs));
        }
    }

    // Freed before the children are visited, so the recursion holds one XImage at a time however
    // deep the tree is.
    XDestroyImage (pixels);

    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int numChildren = 0;

    // The window's own pixels are already in the image, so a failed query still counts as success.
    if (XQueryTree (display, window, &root, &parent, &children, &numChildren) == 0)
        return true;

    // XQueryTree lists children from bottom to top, so a higher sibling overwrites a lower one
    // where they overlap.
    for (unsigned int i = 0; i < numChildren; ++i)
    {
        XWindowAttributes child;

        // A child's x and y give the outer corner of its border, while XGetImage starts inside it:
        // a child at 10 with a border of 2 is drawn from 12. The attributes are asked for again
        // because a child may vanish after the query.
        if (XGetWindowAttributes (display, children[i], &child) != 0)
            copyWindow (display, children[i], image, x + child.x + child.border_width, y + child.y + child.border_width);
    }

    if (children != nullptr)
        XFree (children);

    return true;
}
} // namespace

juce::Image grabOnScreenPixels (juce::Component& component, juce::String& error)
{
    auto* peer = component.getPeer();

    if (peer == nullptr)
    {
        error = "the component is not on the desktop";
        return {};
    }

    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
    {
        error = "cannot open the X display";
        return {};
    }

    // Everything JUCE's own connection has sent must have reached the server before we read.
    XSync (display, False);
    // The handler belongs to the whole process, not to this connection, so the previous one has to
    // be kept and restored.
    const auto previousHandler = XSetErrorHandler (ignoreError);

    const auto window = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    XWindowAttributes attributes;

    const auto known = XGetWindowAttributes (display, window, &attributes) != 0;
    juce::Image whole;
    auto copied = false;

    if (known)
    {
        // Starts out black, which is what remains wherever no window's pixels could be copied. The
        // software image type provides the three-byte RGB layout that copyWindow writes through
        // raw pointers.
        whole = juce::Image (juce::Image::RGB, attributes.width, attributes.height, true, juce::SoftwareImageType());
        copied = copyWindow (display, window, whole, 0, 0);
    }

    // Waits for errors from requests still under way, so that they meet ignoreError and not the
    // restored handler.
    XSync (display, False);
    XSetErrorHandler (previousHandler);
    XCloseDisplay (display);

    if (! known || ! copied)
    {
        error = known ? "the X server refused to hand over the window's pixels (is it off screen or unmapped?)"
                      : "the component's window is unknown to the X server";
        return {};
    }

    return componentArea (whole, *peer, component, error);
}
// Xlib expects XInitThreads before its other calls, so this belongs at the start of the process.
// The handler set here is not restored: later grabs save it and put it back.
void prepareXlibForHosting()
{
    XInitThreads();
    XSetErrorHandler (ignoreError);
}

namespace
{
/** A connection of its own for one request, with X errors ignored while it is open. */
struct DisplayConnection
{
    DisplayConnection()
        : display (XOpenDisplay (nullptr))
    {
        // Installed only when the display opened; the destructor returns early in the same case,
        // so it never restores a handler that was not saved.
        if (display != nullptr)
            previousHandler = XSetErrorHandler (ignoreError);
    }

    ~DisplayConnection()
    {
        if (display == nullptr)
            return;

        // The order matters: pending errors must arrive while they are still ignored, before the
        // old handler returns.
        XSync (display, False);
        XSetErrorHandler (previousHandler);
        XCloseDisplay (display);
    }

    // Null when the display could not be opened, which users of this struct check before any
    // request.
    Display* const display;
    XErrorHandler previousHandler = nullptr;
};

// JUCE writes WM_NAME as UTF8_STRING, which XFetchName does not return.
juce::String titleOf (Display* display, ::Window window)
{
    XTextProperty name {};

    if (XGetWMName (display, window, &name) == 0 || name.value == nullptr)
        return {};

    // The text is copied into the String before Xlib's buffer is freed; its length comes from
    // nitems.
    const auto title = juce::String::fromUTF8 (reinterpret_cast<const char*> (name.value), (int) name.nitems);
    XFree (name.value);
    return title;
}

// Returns -1 when the property is missing or has another shape, so such a window matches no real
// process. Xlib hands over format 32 items as longs, even where a long has 64 bits, hence the cast
// to long.
long processIdOf (Display* display, ::Window window)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    long pid = -1;

    if (XGetWindowProperty (display, window, XInternAtom (display, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL,
                            &type, &format, &count, &remaining, &data) == Success &&
        data != nullptr && format == 32 && count == 1)
        pid = *reinterpret_cast<long*> (data);

    if (data != nullptr)
        XFree (data);

    return pid;
}
} // namespace

// Looks only at the root's direct children, so a window nested inside another one is not listed.
// An empty result means either no match or a failed connection or query.
juce::Array<juce::uint64> findWindowsOfProcess (int processId, const juce::String& title)
{
    juce::Array<juce::uint64> result;
    const DisplayConnection connection;

    if (connection.display == nullptr)
        return result;

    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int numChildren = 0;

    if (XQueryTree (connection.display, DefaultRootWindow (connection.display), &root, &parent, &children, &numChildren) == 0)
        return result;

    for (unsigned int i = 0; i < numChildren; ++i)
    {
        XWindowAttributes attributes;

        // The title must match exactly. A window that disappears during the loop fails the
        // attribute request and is skipped.
        if (XGetWindowAttributes (connection.display, children[i], &attributes) != 0 && attributes.map_state == IsViewable && processIdOf (connection.display, children[i]) == processId && titleOf (connection.display, children[i]) == title)
            result.add ((juce::uint64) children[i]);
    }

    if (children != nullptr)
        XFree (children);

    return result;
}

juce::Image grabWindowPixels (juce::uint64 window, juce::String& error)
{
    const DisplayConnection connection;

    if (connection.display == nullptr)
    {
        error = "cannot open the X display";
        return {};
    }

    XWindowAttributes attributes;

    if (XGetWindowAttributes (connection.display, (::Window) window, &attributes) == 0)
    {
        error = "the window is unknown to the X server";
        return {};
    }

    // copyWindow asks for the size again and clips to this image, so a window that grows in
    // between cannot write past its end.
    juce::Image image (juce::Image::RGB, attributes.width, attributes.height, true, juce::SoftwareImageType());

    if (! copyWindow (connection.display, (::Window) window, image, 0, 0))
    {
        error = "the X server refused to hand over the window's pixels (is it off screen or unmapped?)";
        return {};
    }

    return image;
}

// Interning with False creates the names on the server, so a client that looks them up only if
// they exist will find them. The connection stays open for the object's lifetime, which also keeps
// the server from resetting and forgetting them for want of clients.
WindowManagerStandIn::WindowManagerStandIn()
    : display (XOpenDisplay (nullptr))
{
    if (display == nullptr)
        return;

    for (const auto* name : { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "WM_STATE", "WM_CHANGE_STATE",
                              "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_FRAME_EXTENTS", "_NET_ACTIVE_WINDOW" })
        XInternAtom (static_cast<Display*> (display), name, False);

    XSync (static_cast<Display*> (display), False);
}

WindowManagerStandIn::~WindowManagerStandIn()
{
    if (display != nullptr)
        XCloseDisplay (static_cast<Display*> (display));
}

// Sends the WM_DELETE_WINDOW message a window manager sends for its close button; the program
// decides what to do with it. True means the event was sent, not that the window closed or even
// existed, since an error for a bad id arrives later and is ignored.
bool WindowManagerStandIn::askToClose (juce::uint64 window)
{
    auto* const connection = static_cast<Display*> (display);

    if (connection == nullptr)
        return false;

    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = (::Window) window;
    event.xclient.message_type = XInternAtom (connection, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (connection, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;

    const auto previousHandler = XSetErrorHandler (ignoreError);
    // With an empty event mask, the server delivers the event to the client that created the
    // window.
    const auto sent = XSendEvent (connection, (::Window) window, False, NoEventMask, &event) != 0;
    XSync (connection, False);
    XSetErrorHandler (previousHandler);
    return sent;
}
#elif JUCE_WINDOWS
void prepareXlibForHosting()
{
}

// Copies the client area's rectangle from the screen, so anything lying over the window is in the
// picture too.
juce::Image grabOnScreenPixels (juce::Component& component, juce::String& error)
{
    auto* peer = component.getPeer();

    if (peer == nullptr)
    {
        error = "the component is not on the desktop";
        return {};
    }

    const auto window = static_cast<HWND> (peer->getNativeHandle());
    RECT client {};
    POINT origin {};

    // origin starts as the client area's (0, 0) and becomes its position on the screen.
    if (window == nullptr || ! GetClientRect (window, &client) || ! ClientToScreen (window, &origin))
    {
        error = "the component's window is unknown to Windows";
        return {};
    }

    const auto width = (int) (client.right - client.left), height = (int) (client.bottom - client.top);

    if (width <= 0 || height <= 0)
    {
        error = "the component's window has no area";
        return {};
    }

    // The screen's own pixels, not the window's: the plug-in paints into a child window of its
    // own, which a copy of the host's window alone (PrintWindow) need not hold.
    auto* const screen = GetDC (nullptr);
    auto* const memory = CreateCompatibleDC (screen);
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof (info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // rows top down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    auto* const bitmap = CreateDIBSection (memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    auto copied = false;

    if (bitmap != nullptr && bits != nullptr)
    {
        auto* const previous = SelectObject (memory, bitmap);
        // GDI may batch its calls; flushing before and after the copy makes sure bits holds the
        // finished pixels when they are read directly.
        GdiFlush();
        copied = BitBlt (memory, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY) != 0;
        GdiFlush();
        // A bitmap has to be out of the device context before DeleteObject can free it.
        SelectObject (memory, previous);
    }

    juce::Image whole;

    if (copied)
    {
        whole = juce::Image (juce::Image::RGB, width, height, true, juce::SoftwareImageType());
        const juce::Image::BitmapData out (whole, juce::Image::BitmapData::writeOnly);

        for (int row = 0; row < height; ++row)
        {
            // Rows of 32-bit pixels need no padding, so at width 100 row 2 starts at pixel 200.
            const auto* line = static_cast<const juce::uint32*> (bits) + (size_t) row * (size_t) width;
            auto* target = reinterpret_cast<juce::PixelRGB*> (out.getLinePointer (row));

            for (int column = 0; column < width; ++column)
            {
                const auto p = line[column]; // 0x00RRGGBB
                // Each cast keeps the low byte: 0x00336699 gives 0x33, 0x66 and 0x99.
                target[column].setARGB (255, (juce::uint8) (p >> 16), (juce::uint8) (p >> 8), (juce::uint8) p);
            }
        }
    }

    if (bitmap != nullptr)
        DeleteObject (bitmap);

    // Reached whether or not the copy worked, as nothing returns between GetDC and here.
    DeleteDC (memory);
    ReleaseDC (nullptr, screen);

    if (! copied)
    {
        error = "Windows refused to copy the screen's pixels";
        return {};
    }

    return componentArea (whole, *peer, component, error);
}

juce::Array<juce::uint64> findWindowsOfProcess (int, const juce::String&) { return {}; }

juce::Image grabWindowPixels (juce::uint64, juce::String& error)
{
    error = "grabbing another program's window is only implemented for X11";
    return {};
}

WindowManagerStandIn::WindowManagerStandIn() {}
WindowManagerStandIn::~WindowManagerStandIn() {}
// Nothing is sent on Windows, so the answer is false.
bool WindowManagerStandIn::askToClose (juce::uint64) { return false; }
#else
void prepareXlibForHosting()
{
}

juce::Array<juce::uint64> findWindowsOfProcess (int, const juce::String&) { return {}; }

juce::Image grabWindowPixels (juce::uint64, juce::String& error)
{
    error = "grabbing on-screen pixels is only implemented for X11";
    return {};
}

WindowManagerStandIn::WindowManagerStandIn() {}
WindowManagerStandIn::~WindowManagerStandIn() {}
bool WindowManagerStandIn::askToClose (juce::uint64) { return false; }

// Leaves the component untouched and reports the reason, as the X11 and Windows versions do on
// failure.
juce::Image grabOnScreenPixels (juce::Component&, juce::String& error)
{
    error = "grabbing on-screen pixels is only implemented for X11";
    return {};
}
#endif
} // namespace hosting
