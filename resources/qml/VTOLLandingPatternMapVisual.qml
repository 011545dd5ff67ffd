import QtQuick 2.15

// The map items of a VTOL landing pattern: those of the fixed-wing pattern, except that
// dragging the landing point keeps the approach point where it is.
FWLandingPatternMapVisual {
    moveWholePattern: false
}
