/*
 * Orientation flags that a screen combines into a mask of what it supports, helpers for common
 * masks, and the status bar styles.
 */
#pragma once

#include <QFlags>

// Orientations of the device's interface; a screen answers with a mask of those it supports.
enum class KSInterfaceOrientation {
    // Each orientation is a distinct bit, so any set of them can be ORed into one mask.
    Portrait = 1 << 0,
    PortraitUpsideDown = 1 << 1,
    LandscapeLeft = 1 << 2,
    LandscapeRight = 1 << 3,
};
Q_DECLARE_FLAGS(KSInterfaceOrientationMask, KSInterfaceOrientation)
Q_DECLARE_OPERATORS_FOR_FLAGS(KSInterfaceOrientationMask)

inline bool KSInterfaceOrientationIsLandscape(KSInterfaceOrientation o)
{
    return o == KSInterfaceOrientation::LandscapeLeft || o == KSInterfaceOrientation::LandscapeRight;
}

inline KSInterfaceOrientationMask KSInterfaceOrientationMaskLandscape()
{
    return KSInterfaceOrientation::LandscapeLeft | KSInterfaceOrientation::LandscapeRight;
}

inline KSInterfaceOrientationMask KSInterfaceOrientationMaskAllButUpsideDown()
{
    // Portrait plus both landscapes, which is every orientation except PortraitUpsideDown.
    return KSInterfaceOrientation::Portrait | KSInterfaceOrientationMaskLandscape();
}

enum class KSStatusBarStyle { Default, LightContent, DarkContent };
