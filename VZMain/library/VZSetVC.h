#pragma once

#include "screenbase/VZBaseViewController.h"

#include <QList>
#include <QStringList>
#include <QUrl>

class KSTableView;
class VZSetTableCell;

// Root screen of the tab "设置": the reading switches, the repair of lost reading data, the entries
// to downloads, history and source management, the group card and the rating, the cache, the
// information pages and the version.
class VZSetVC : public VZBaseViewController {
    Q_OBJECT
public:
    explicit VZSetVC(QWidget* parent = nullptr);

    // Row titles by section, in order.
    QList<QStringList> settingArr;
    // Size of the caches folder in megabytes; 0 until the first measurement has finished.
    double filedSize = 0;
    KSTableView* tableView = nullptr;

    void VZ_Class_getData();
    // Empties the caches folder off the GUI thread, then measures it again.
    void VZ_ClearFiledCache();
    // Size of everything below the caches folder in megabytes; a link counts as itself.
    static double VZ_Class_FiledCache();
    // A path's own size in bytes (a link's, never its target's); 0 when nothing is there.
    static qint64 VZ_Class_FileSizeAtPath(const QString& path);

    // What a tap on a row does.
    void didSelectRow(int section, int row);
    // What a row shows at its right; empty when nothing.
    QString rightText(int section, int row) const;
    // Writes the setting a switch's tag names (11 the next-chapter preload, any other the fast
    // loading) and saves at once.
    static void swtchChange(int tag, bool on);

    // Setting keys: the messenger group's number and join key, and the two information pages.
    static const QString kGroupNumberKey;
    static const QString kGroupKeyKey;
    static const QString kPrivacyUrlKey;
    static const QString kDisclaimerUrlKey;
    // The messenger's group card; invalid while the number or the key is not set.
    static QUrl groupCardUrl();
    // The information pages: the settings, else our own pages.
    static QString privacyPolicyUrl();
    static QString disclaimerUrl();

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    KSStatusBarStyle preferredStatusBarStyle() const override { return KSStatusBarStyle::LightContent; }

private:
    void measureCache();
    void configure(VZSetTableCell* cell, int section, int row) const;

    // Drops a measurement that a later clearing overtook.
    quint64 m_measureGeneration = 0;
};
