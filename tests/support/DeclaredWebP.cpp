#include "DeclaredWebP.h"

#include <QtEndian>

namespace fixture {
namespace {

    // Bits are packed from the lowest bit of each byte up, as the lossless format reads them.
    class BitWriter {
    public:
        void put(quint32 value, int bits)
        {
            for (int i = 0; i < bits; ++i, ++m_at) {
                if (m_at / 8 >= m_bytes.size())
                    m_bytes.append('\0');
                if ((value >> i) & 1)
                    m_bytes[m_at / 8] = char(m_bytes[m_at / 8] | (1 << (m_at % 8)));
            }
        }
        QByteArray bytes() const { return m_bytes; }

    private:
        QByteArray m_bytes;
        int m_at = 0;
    };

    QByteArray le32(quint32 value)
    {
        QByteArray out(4, '\0');
        qToLittleEndian(value, out.data());
        return out;
    }

    QByteArray riff(const QByteArray& chunkName, QByteArray payload)
    {
        const quint32 payloadSize = quint32(payload.size());
        if (payload.size() % 2)
            payload.append('\0');
        const QByteArray chunk = chunkName + le32(payloadSize) + payload;
        return "RIFF" + le32(quint32(4 + chunk.size())) + "WEBP" + chunk;
    }

} // namespace

QByteArray declaredLosslessWebP(const QSize& size)
{
    BitWriter bits;
    bits.put(0x2f, 8); // signature
    bits.put(quint32(size.width() - 1), 14);
    bits.put(quint32(size.height() - 1), 14);
    bits.put(0, 1); // no alpha
    bits.put(0, 3); // version
    bits.put(0, 1); // no transform
    bits.put(0, 1); // no colour cache
    bits.put(0, 1); // one group of prefix codes for the whole image
    // Five codes of one symbol each (green, red, blue, alpha, distance): no pixel reads a bit.
    for (const quint32 symbol : { 0u, 0u, 0u, 255u, 0u }) {
        bits.put(1, 1); // simple code
        bits.put(0, 1); // one symbol
        const bool wide = symbol > 1;
        bits.put(wide ? 1 : 0, 1);
        bits.put(symbol, wide ? 8 : 1);
    }
    QByteArray payload = bits.bytes();
    payload.append(16 - payload.size(), '\0');
    return riff("VP8L", payload);
}

QByteArray declaredLossyWebP(const QSize& size)
{
    QByteArray payload;
    const quint32 firstPartition = 10;
    const quint32 tag = 0u /* key frame */ | (1u << 4) /* shown */ | (firstPartition << 5);
    payload.append(char(tag & 0xff)).append(char((tag >> 8) & 0xff)).append(char((tag >> 16) & 0xff));
    payload.append("\x9d\x01\x2a", 3);
    payload.append(char(size.width() & 0xff)).append(char((size.width() >> 8) & 0x3f));
    payload.append(char(size.height() & 0xff)).append(char((size.height() >> 8) & 0x3f));
    payload.append(16, '\0');
    return riff("VP8 ", payload);
}

} // namespace fixture
