#include "WindowGrab.h"

#if JUCE_LINUX
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

namespace hosting
{
#if JUCE_LINUX
namespace
{
// A window that is off screen or gone makes XGetImage fail with an X error; Xlib's default
// handler would end the process, so errors are ignored while grabbing (the call returns null).
int ignoreError (Display*, XErrorEvent*) { return 0; }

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

    if (XGetWindowAttributes (display, window, &attributes) == 0 || attributes.map_state != IsViewable)
        return false;

    auto* pixels = XGetImage (display, window, 0, 0, (unsigned) attributes.width, (unsigned) attributes.height, AllPlanes, ZPixmap);

    if (pixels == nullptr)
        return false;

    const auto rs = shiftOf (pixels->red_mask), gs = shiftOf (pixels->green_mask), bs = shiftOf (pixels->blue_mask);
    const juce::Image::BitmapData out (image, juce::Image::BitmapData::writeOnly);

    for (int row = 0; row < attributes.height; ++row)
    {
        const auto py = y + row;

        if (! juce::isPositiveAndBelow (py, image.getHeight()))
            continue;

        // 32-bit pixels (what Xvfb's 24-bit visuals use) are read straight from the rows;
        // XGetPixel covers every other format, slowly.
        const auto* line = reinterpret_cast<const juce::uint32*> (pixels->data + row * pixels->bytes_per_line);
        const auto direct = pixels->bits_per_pixel == 32 && pixels->byte_order == LSBFirst;

        for (int column = 0; column < attributes.width; ++column)
        {
            const auto px = x + column;

            if (! juce::isPositiveAndBelow (px, image.getWidth()))
                continue;

            const auto p = direct ? (unsigned long) line[column] : XGetPixel (pixels, column, row);
            out.setPixelColour (px, py, juce::Colour ((juce::uint8) ((p & pixels->red_mask) >> rs), (juce::uint8) ((p & pixels->green_mask) >> gs), (juce::uint8) ((p & pixels->blue_mask) >> bs)));
        }
    }

    XDestroyImage (pixels);

    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int numChildren = 0;

    if (XQueryTree (display, window, &root, &parent, &children, &numChildren) == 0)
        return true;

    for (unsigned int i = 0; i < numChildren; ++i)
    {
        XWindowAttributes child;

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
    const auto previousHandler = XSetErrorHandler (ignoreError);

    const auto window = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    XWindowAttributes attributes;

    const auto known = XGetWindowAttributes (display, window, &attributes) != 0;
    juce::Image whole;
    auto copied = false;

    if (known)
    {
        whole = juce::Image (juce::Image::RGB, attributes.width, attributes.height, true, juce::SoftwareImageType());
        copied = copyWindow (display, window, whole, 0, 0);
    }

    XSync (display, False);
    XSetErrorHandler (previousHandler);
    XCloseDisplay (display);

    if (! known || ! copied)
    {
        error = known ? "the X server refused to hand over the window's pixels (is it off screen or unmapped?)"
                      : "the component's window is unknown to the X server";
        return {};
    }

    // The component's own area of its window, in physical pixels of that window.
    const auto scale = (float) peer->getPlatformScaleFactor();
    const auto area = (peer->getComponent().getLocalArea (&component, component.getLocalBounds()).toFloat() * scale)
                          .getSmallestIntegerContainer()
                          .getIntersection (whole.getBounds());

    if (area.isEmpty())
    {
        error = "the component lies outside its window";
        return {};
    }

    return whole.getClippedImage (area).createCopy();
}
void prepareXlibForHosting()
{
    XInitThreads();
    XSetErrorHandler (ignoreError);
}
#else
void prepareXlibForHosting()
{
}

juce::Image grabOnScreenPixels (juce::Component&, juce::String& error)
{
    error = "grabbing on-screen pixels is only implemented for X11";
    return {};
}
#endif
} // namespace hosting
