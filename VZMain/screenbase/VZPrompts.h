#pragma once

#include <QList>
#include <QString>
#include <QUrl>

class KSViewController;
struct VZLeftOutSource;

// Prompts that several screens raise the same way, presented from the screen on top; main thread.
class VZPrompts {
public:
    // The screen on top of the key window; null when the key window has no root screen.
    static KSViewController* currentTopViewController();
    static KSViewController* topmostViewControllerOf(KSViewController* controller);
    // Why sources the user installs were refused (past their limits), in an alert that stays
    // until "确定"; title says what was refused.
    static void showRefusal(const QString& title, const QString& reason);
    static inline const QString kCollectionRefused = QStringLiteral("源合集未导入");
    static inline const QString kSourceRefused = QStringLiteral("源文件未导入");
    // Names the installed sources the store leaves out, and why, once the sources are read: each
    // only once, so that the same file is not told again at every start (source management
    // keeps listing it). Nothing when none is left out.
    static void tellLeftOutSources();
    static inline const QString kLeftOutTitle = QStringLiteral("部分源未加载");
    // The message naming them (at most a few, with how many there are); empty for none.
    static QString leftOutMessage(const QList<VZLeftOutSource>& leftOut);
    // The no-source reminder; its "去查看" pushes source management over the screen on top.
    static void configRemind();
    // Re-imports the source collection silently once the last import is 3 days old.
    static void checkImportTimeIsUpdate();
    // Offers the newer application version the remote configuration announced.
    static void updateApp();
    // Offers to refresh the imported collection when a newer one was announced.
    static void updateImportYuan();
    // The rating request (shown at most once) and the store's write-a-review page.
    static void VZ_Class_SetComments();
    static void VZ_Class_HadComments();

    // Opens an address outside the application through the router's open-address route.
    static void openAddress(const QUrl& url);
    // The store page of the application (storeId, else its own identifier) and its review page.
    static QUrl storePageUrl(const QString& storeId = QString());
    static QUrl storeReviewUrl();
};
