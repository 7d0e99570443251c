#pragma once

#include <QByteArray>
#include <QSize>

namespace fixture {

// A JPEG of a few hundred bytes whose frame header declares size, in scans its decoder gathers
// before it draws (progressive, or a first scan of one component of three), so it keeps the
// coefficients of the whole declared frame whatever it draws; or drawn as it is read (Baseline).
enum class JpegScans { Progressive, OneComponentFirst, Baseline };
QByteArray declaredJpeg(const QSize& size, JpegScans scans = JpegScans::Progressive);

// A whole PNG of 16 bits a channel, every pixel zero, of a few hundred KB at most: grey, colour,
// or colour with alpha.
enum class DeepPng { Grey, Colour, ColourAlpha };
QByteArray deepPng(const QSize& size, DeepPng kind);

} // namespace fixture
