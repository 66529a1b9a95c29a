#pragma once

// Apart from the tests, since Xlib's macros break JUCE's names.
namespace zu::test
{
// The display's real pointer, moved and pressed through the XTEST extension as a user's mouse
// would, so that a plug-in's editor with its own JUCE copy gets genuine input events. Each call
// returns false when there is no display or no XTEST.
bool movePointerTo (int screenX, int screenY);
bool setLeftButton (bool down);
} // namespace zu::test
