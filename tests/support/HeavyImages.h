#pragma once

#include <QByteArray>
#include <QSize>

namespace fixture {

// A JPEG of a few hundred bytes whose frame header declares size, in scans its decoder gathers
// before it draws (progressive, or a first scan of one component of three), so it keeps the
// coefficients of the whole declared frame whatever it draws; or drawn as it is read (Baseline).
// Stray bytes before its frame header or its first scan are skipped by the decoder.
enum class JpegScans { Progressive, OneComponentFirst, Baseline };
QByteArray declaredJpeg(const QSize& size, JpegScans scans = JpegScans::Progressive,
    const QByteArray& strayBeforeFrame = {}, const QByteArray& strayBeforeScan = {});

// A whole PNG of 16 bits a channel, every pixel zero, of a few hundred KB at most: grey, colour,
// or colour with alpha.
enum class DeepPng { Grey, Colour, ColourAlpha };
QByteArray deepPng(const QSize& size, DeepPng kind);

// A whole PNG of 8 bits a channel, every pixel zero, of a few hundred KB at most; an indexed one's
// palette has a half transparent colour.
enum class PlainPng { InterlacedColourAlpha, InterlacedColour, Indexed, InterlacedIndexed };
QByteArray plainPng(const QSize& size, PlainPng kind);

// An animation of one frame of a few dozen bytes: the lossless frame of declaredLosslessWebP,
// on a canvas of its size.
QByteArray declaredAnimatedWebP(const QSize& size);

} // namespace fixture
