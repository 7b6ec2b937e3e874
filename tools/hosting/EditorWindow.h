#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace hosting
{
/** A host's window around a plug-in's editor, shown at the top left of the screen: fully on
    screen, or the X server hands out none of its pixels. The editor stays the caller's; the
    close button only marks the window closed. */
class EditorWindow final : public juce::DocumentWindow
{
public:
    EditorWindow (const juce::String& title, juce::Component& editor);

    void closeButtonPressed() override;

    bool wasClosed() const noexcept { return closed; }

private:
    bool closed = false;
};
} // namespace hosting
