#pragma once

#include <QImage>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

class KSAlertController;
class KSViewController;

// Sharing on a desktop: a sheet offering to copy the text, copy the link, save a copy of the
// shared file and save the image, each only when there is one. Saving asks for a place through a
// hook (a file dialog unless replaced); tests replace it and watch what is offered through the
// observer.
class KSShareSheet {
public:
    enum class Offer { CopyText, CopyLink, SaveCopy, SaveImage };

    KSShareSheet(const QString& text, const QUrl& link, const QImage& image = {});

    // A local file that "保存副本" copies to a place the user picks.
    void setFile(const QString& path) { m_file = path; }
    QString file() const { return m_file; }

    QList<Offer> offers() const;
    static QString offerTitle(Offer offer);
    // Shows the sheet over the screen; the sheet deletes itself when closed.
    KSAlertController* present(KSViewController* from);
    // Does what choosing the offer does; false when the file could not be written.
    bool perform(Offer offer) const;

    QString text() const { return m_text; }
    QUrl link() const { return m_link; }
    QImage image() const { return m_image; }

    // Asks where to save the image or the copy ("" = cancelled); the default opens a file dialog.
    static void setSaveLocationChooser(std::function<QString(const QString& suggestedName)> chooser);
    // Told of every sheet about to be shown (tests).
    static void setPresentationObserver(std::function<void(const KSShareSheet&)> observer);

private:
    QString m_text;
    QUrl m_link;
    QImage m_image;
    QString m_file;
};
