#pragma once

#include "records/VZConfig.h"
#include "ui/KSViewController.h"

#include <QPointer>
#include <QStringList>

#include <functional>

class QLabel;
class QPushButton;
class VZSearchPageVC;

// The base of the application's screens: its own bar (a blue strip with a centred title and a
// back button) in place of the navigation bar, and the search entry with its scope.
class VZBaseViewController : public KSViewController {
    Q_OBJECT
public:
    explicit VZBaseViewController(QWidget* parent = nullptr);
    ~VZBaseViewController() override;

    // The bar and its two views, made on first use.
    QWidget* navCustomView();
    QLabel* titleLab();
    QPushButton* backBtn();

    // The search scope of this screen's search entry: "搜全部" (id -1) until the user chooses.
    VZConfigPtr chooseConfig;
    // The search page this screen opened last.
    QPointer<VZSearchPageVC> searchViewController;

    // Pops this screen, animated; nothing when it is the root of its stack.
    virtual void backClick();
    // For screens that show the navigation bar: "backImage" as its back indicator, white tint.
    void VZ_Class_SetBackBtn();
    // Opens the search page with hot words and history.
    void VZ_Class_SearchComic();
    // The search page's cancel button: the scope chooser.
    void didClickCancel(VZSearchPageVC* page);

    // The remote configuration's words, or the 18 built-in ones.
    static QStringList hotWords();
    static const QStringList& builtInHotWords();
    // Bar height (88 on the notched phone, 64 elsewhere) and the top of its title and buttons.
    static int navBarHeight();
    static int navBarTop();

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void resizeEvent(QResizeEvent* event) override;
    // Adds the bar views; subclasses may lay more into the bar afterwards.
    void configSubvIew();
    void layoutNavCustomView();
    // The width the screen lays out for (the view's, or the device's before it is shown).
    int screenWidth() const;
    int screenHeight() const;

private:
    QWidget* m_navCustomView = nullptr;
    QLabel* m_titleLab = nullptr;
    QPushButton* m_backBtn = nullptr;
};
