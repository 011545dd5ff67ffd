pragma Singleton

import Tarvelin.Palette 1.0

// The interface palette (enabled colours, following the theme) for files that make no palette
// of their own.
VyrPalette { }
