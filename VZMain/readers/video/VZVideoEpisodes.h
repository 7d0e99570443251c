#pragma once

#include "records/VZChapterModel.h"
#include "records/VZListModel.h"

#include <QList>
#include <QString>
#include <QStringList>

// The rules of the video page that need no widget: how a detail address written as lines of
// episodes is cut, which lines the line sheet offers, where playback starts and which address an
// episode plays.
class VZVideoEpisodes {
public:
    // Where a source's episodes come from (its video page variant).
    enum class Kind { Reversed = 1, PerEpisode = 2, Listed = 3, Split = 0 };
    static Kind kindOf(qint64 vzvideoDetailType);
    static bool fetchesDetail(Kind kind) { return kind != Kind::Split; }

    // The lines of a detail address ("$$$" between lines), empty ones left out.
    static QStringList lines(const QString& detailUrl);
    // The episodes of one line: "#" between episodes, the name before the first "$" and the
    // address after it; empty pieces left out; a piece without "$" is a name with no address.
    static QList<VZChapterModelPtr> episodes(const QString& line);

    // A route-list rule is in force: a usable text other than "null" and "(null)".
    static bool isMoreList(const QString& rule);

    // The entries of the line sheet: split mode offers at most three lines ("线路一"…"线路三");
    // route lists one per route ("线路1"…), and "线路1" alone while there is none.
    static QStringList splitSheetTitles(qsizetype lineCount);
    static QStringList routeSheetTitles(qsizetype routeCount);

    // Index of the episode named `name`: the first match, or the last one (the detail fetch
    // marks the last); -1 when none matches or the name is empty.
    static qint64 indexOfName(
        const QList<VZChapterModelPtr>& episodes, const QString& name, bool last = false);

    // Where playback of the episode starts: the saved position less 3 s when the episode is the
    // one saved and at least 4 s were watched, else 0.
    static qint64 startPosition(const VZListModel& title, const QString& episodeName);

    // The address the episode at `index` plays, or an empty text when there is none:
    // Reversed and Listed take entry `index` of the address list, PerEpisode its first entry,
    // split mode the episode's own address.
    static QString playAddress(
        Kind kind, const QStringList& videoAddresses, const QList<VZChapterModelPtr>& episodes, qint64 index);

    // Percent-encodes an address with the characters allowed in a query left as they are.
    static QString queryEncoded(const QString& address);
};
