#pragma once

#include <QByteArray>
#include <QImage>
#include <QPoint>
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

// A PNG of 8 bits a channel, not interlaced, of two opaque colours in a palette: its top half in
// `top`, the rest in `bottom`. Its data ends after `rows` rows (all of them when negative); a few
// hundred KB at most.
QByteArray twoColourPng(const QSize& size, QRgb top, QRgb bottom, qint64 rows = -1);

// An animation of one frame of a few dozen bytes: the lossless frame of declaredLosslessWebP,
// on a canvas of its size.
QByteArray declaredAnimatedWebP(const QSize& size);

// A CMYK JPEG of a few hundred bytes whose progressive frame declares size (four components at
// full resolution: its decoder keeps 8 bytes of coefficients a pixel).
QByteArray declaredCmykJpeg(const QSize& size);

// A plain PNG of 64x64 with `chunks` zTXt chunks before its pixels, each inflating to
// `inflatedBytes` bytes of text.
QByteArray textChunkPng(int chunks, qint64 inflatedBytes);

// Pictures in formats only Qt's own readers would decode, each wrapping or declaring a page of
// `size`: an ICO or an ICNS around a PNG, an SVG embedding `count` copies of a PNG, an SVG of
// `count` paths, a BMP of RLE8 runs.
QByteArray icoAround(const QByteArray& png, const QSize& size);
QByteArray icnsAround(const QByteArray& png);
QByteArray svgEmbedding(const QByteArray& png, const QSize& size, int count);
QByteArray svgOfPaths(int count);
QByteArray rle8Bmp(const QSize& size);

// A GIF of a few dozen bytes whose logical screen and first frame declare the given sizes.
QByteArray declaredGif(const QSize& screen, const QSize& frame);

// A GIF whose first frame is the indexed picture (Format_Indexed8, at most 256 colours), at
// frame's place on a screen of `screen` with the given background index, stored interlaced or
// not, its index `transparent` transparent (none when negative).
QByteArray framedGif(const QImage& picture, const QSize& screen, const QPoint& place, int background = 0,
    bool interlaced = false, int transparent = -1);

// A GIF whose first frame of `frame` on a screen of `screen` is one colour, in the fewest bytes
// LZW allows (about 2,700 pixels a byte), filled as far as `pixels` pixels go.
QByteArray uniformGif(const QSize& screen, const QSize& frame, qint64 pixels);

// A JPEG of `size` drawn as a gradient from top to bottom, progressive or not, its colour stored
// at half resolution both ways (4:2:0) or at full (4:4:4); never held whole as it is written.
QByteArray gradientJpeg(const QSize& size, bool progressive, bool fullColour);

} // namespace fixture
