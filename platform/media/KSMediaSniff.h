#pragma once

#include <QByteArray>

// What the first bytes of an answer that should be media say it is: a site that answers a segment
// with a page (a login, an error, a captcha) answers 200 as often as not.
namespace KSMediaSniff {

enum class Verdict { NeedMore, Media, NotMedia };

// Only this many bytes are looked at: with them, the answer is always Media or NotMedia.
constexpr qsizetype headBytes = 4096;

// Media: an MPEG transport stream (0x47 sync every 188 bytes from the start, checked on the first
// few packets present), MP4/fMP4 boxes (ftyp, styp, moof, moov, sidx, emsg, prft, free, mdat...
// with a plausible box size), ADTS AAC, MP3 (ID3 tag or frame sync), AC-3, E-AC-3,
// WebM/Matroska, FLV, a packed-audio segment beginning with an ID3 tag. NotMedia: text and markup
// (HTML, XML, JSON, an #EXTM3U list), an empty answer, anything else once enough bytes are seen.
// `final` = no more bytes will come.
Verdict classify(const QByteArray& head, bool final);

}
