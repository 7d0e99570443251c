#pragma once

#include <QByteArray>
#include <QSize>

namespace fixture {

// A progressive JPEG of a few hundred bytes whose frame header declares size: its decoder keeps
// the coefficients of the whole declared frame, whatever it draws.
QByteArray declaredProgressiveJpeg(const QSize& size);

// A whole PNG of 16 bits a channel, every pixel zero, of a few hundred KB at most: grey, colour,
// or colour with alpha.
enum class DeepPng { Grey, Colour, ColourAlpha };
QByteArray deepPng(const QSize& size, DeepPng kind);

} // namespace fixture
