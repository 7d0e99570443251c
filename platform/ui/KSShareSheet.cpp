/*
 * Builds a share sheet from text, a link, an image and an optional file path, offering only the
 * actions whose data is present. offers decides which actions appear, offerTitle names them, and
 * perform carries one out. Copying goes to the clipboard; saving asks chooseSaveLocation for a
 * path and writes there. present gives each alert action its own copy of this sheet's data, so the
 * actions do not depend on the object that presented them. Two process-wide hooks, set through the
 * static setters, replace the save dialog and watch each presentation.
 */
#include "KSShareSheet.h"

#include "KSAlertController.h"

#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QSaveFile>
#include <QStandardPaths>

namespace {
// Function-local statics give each hook a single process-wide instance created on first use; an
// empty function means no hook is set.
std::function<QString(const QString&)>& saveChooser()
{
    static std::function<QString(const QString&)> chooser;
    return chooser;
}
std::function<void(const KSShareSheet&)>& observer()
{
    static std::function<void(const KSShareSheet&)> o;
    return o;
}

// "" when the user cancels.
QString chooseSaveLocation(const QString& suggested, QStandardPaths::StandardLocation where,
    const QString& title, const QString& filter)
{
    // A set chooser takes priority over the dialog and receives only the suggested name, not the
    // folder, title or filter.
    if (saveChooser())
        return saveChooser()(suggested);
    // The dialog opens in the platform's writable folder for the location, with the suggested name
    // appended.
    return QFileDialog::getSaveFileName(
        nullptr, title, QStandardPaths::writableLocation(where) + QLatin1Char('/') + suggested, filter);
}

// Written aside and renamed, so a failed copy never leaves half a file at the chosen place.
bool copyFile(const QString& from, const QString& to)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    // The whole source is read into memory before anything is written.
    const QByteArray bytes = source.readAll();
    if (source.error() != QFileDevice::NoError)
        return false;
    QSaveFile target(to);
    // The chain stops at the first failure, and a short write counts as one.
    return target.open(QIODevice::WriteOnly) && target.write(bytes) == bytes.size() && target.commit();
}
}

KSShareSheet::KSShareSheet(const QString& text, const QUrl& link, const QImage& image)
    : m_text(text)
    , m_link(link)
    , m_image(image)
{
}

QList<KSShareSheet::Offer> KSShareSheet::offers() const
{
    QList<Offer> list;
    if (!m_text.isEmpty())
        list << Offer::CopyText;
    // A link must be both valid and non-empty to be offered.
    if (m_link.isValid() && !m_link.isEmpty())
        list << Offer::CopyLink;
    if (!m_file.isEmpty())
        list << Offer::SaveCopy;
    if (!m_image.isNull())
        list << Offer::SaveImage;
    return list;
}

QString KSShareSheet::offerTitle(Offer offer)
{
    switch (offer) {
    case Offer::CopyText:
        return QStringLiteral("复制文字");
    case Offer::CopyLink:
        return QStringLiteral("复制链接");
    case Offer::SaveCopy:
        return QStringLiteral("保存副本");
    case Offer::SaveImage:
        return QStringLiteral("保存图片");
    }
    // Reached only for a value outside the enum, which gets an empty title.
    return {};
}

bool KSShareSheet::perform(Offer offer) const
{
    switch (offer) {
    case Offer::CopyText:
        QGuiApplication::clipboard()->setText(m_text);
        return true;
    case Offer::CopyLink:
        // The link goes to the clipboard in its fully percent-encoded form.
        QGuiApplication::clipboard()->setText(m_link.toString(QUrl::FullyEncoded));
        return true;
    case Offer::SaveCopy: {
        const QString path = chooseSaveLocation(
            QFileInfo(m_file).fileName(), QStandardPaths::DocumentsLocation, offerTitle(offer), QString());
        // An empty path, meaning the user cancelled, returns false before any file is read.
        return !path.isEmpty() && copyFile(m_file, path);
    }
    case Offer::SaveImage: {
        const QString path = chooseSaveLocation(QStringLiteral("image.png"), QStandardPaths::PicturesLocation,
            offerTitle(offer), QStringLiteral("PNG (*.png);;JPEG (*.jpg *.jpeg)"));
        if (path.isEmpty())
            return false;
        QImageWriter writer(path);
        // An empty writer format is replaced by PNG before writing.
        if (writer.format().isEmpty())
            writer.setFormat("png");
        return writer.write(m_image);
    }
    }
    // Reached only for a value outside the enum.
    return false;
}

KSAlertController* KSShareSheet::present(KSViewController* from)
{
    // The observer sees the sheet before any alert is built.
    if (observer())
        observer()(*this);
    auto* sheet = KSAlertController::alertControllerWithTitle({}, {}, KSAlertController::Style::ActionSheet);
    // Every action lambda captures this copy by value, image included.
    const KSShareSheet copy = *this;
    for (Offer offer : offers())
        sheet->addAction(offerTitle(offer), KSAlertController::ActionStyle::Default,
            [copy, offer] { copy.perform(offer); });
    sheet->addAction(QStringLiteral("取消"), KSAlertController::ActionStyle::Cancel, {});
    // With no view controller the sheet is built and returned but not presented.
    if (from)
        from->presentViewController(sheet, true);
    return sheet;
}

void KSShareSheet::setSaveLocationChooser(std::function<QString(const QString&)> chooser)
{
    // Passing an empty function restores the file dialog.
    saveChooser() = std::move(chooser);
}

void KSShareSheet::setPresentationObserver(std::function<void(const KSShareSheet&)> o)
{
    observer() = std::move(o);
}
