#pragma once

#include "records/VZConfig.h"

#include <QList>
#include <QString>

// The search scopes: four records with id -1 (all sources, comic, video, novel sources); any
// other record is one source searched alone.
class VZSearchScope {
public:
    static constexpr qint64 ScopeId = -1;
    // "搜全部", "搜漫源", "搜动漫源", "搜小说源" with vzsearchType 0..3.
    static QList<VZConfigPtr> scopeRecords();
    // The base screen's starting scope: all sources.
    static VZConfigPtr allScope();
    static bool isOneSource(const VZConfig* scope) { return scope && scope->vzconfigId != ScopeId; }
    // The chooser's mark: a scope record by id and kind, a source by id.
    static bool isChosen(const VZConfig& record, const VZConfig* chosen, bool scopeSection);

    // The sources a search covers, and how many of them have no search address (never asked,
    // so they never answer).
    struct Census {
        qint64 all = 0;
        qint64 silent = 0;
    };
    // The installed sources of a scope kind (0 all, 1 comic, 2 video, 3 novel sources).
    static Census census(qint64 searchType);
    // One source searched alone.
    static Census census(const VZConfig& source);
};
