#pragma once
// Shared by the favourites tests: a favourites document put in place (in
// memory and in its file), the file read back, and a receiver that records
// the caster's messages.
#include "app/favesfilesaver.h"
#include "app/varoglobals.h"
#include "app/xmlfile.h"
#include "favourites/qfdatacaster.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace FavesFixture {

// Two categories and five favourites, mixed; the second category holds two.
inline const char kMixed[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<favorites>"
    "<file name=\"A\" kind=\"image\" type=\"JPEG\"><location>eA==</location><notes>.</notes><date>2024-01-01 10:00:00</date></file>"
    "<cat name=\"First\"/>"
    "<file name=\"B\" kind=\"image\" type=\"JPEG\"><location>eA==</location><notes>b</notes><date>2024-01-02 10:00:00</date></file>"
    "<cat name=\"Second\">"
    "<file name=\"C\" kind=\"audio\" type=\"MP3\"><location>eA==</location><notes>.</notes><date>2024-01-03 10:00:00</date></file>"
    "<file name=\"D\" kind=\"video\" type=\"MPEG\"><location>eA==</location><notes>.</notes><date>2024-01-04 10:00:00</date></file>"
    "</cat>"
    "<file name=\"E\" kind=\"folder\" type=\"Folder\"><location>eA==</location><notes>.</notes><date>2024-01-05 10:00:00</date></file>"
    "</favorites>";

inline QString FavesPath()
{
    return VaroGlobals::PrefsFolderItem(QString::fromLatin1(VaroGlobals::FavesFileName));
}

// Puts the document in memory and in the favourites file.
inline void Put(const QByteArray& text)
{
    QDir().mkpath(VaroGlobals::PrefsFolder());
    QVERIFY(XmlFile::LoadText(VaroGlobals::favesxml, text));
    QVERIFY(VaroGlobals::SaveFavesFile());
}

// Every save handed to the save thread has landed (or failed), and the
// window's side has heard of it. The save thread runs below the others: on a
// busy machine a file of megabytes takes it tens of seconds.
inline void Landed()
{
    QVERIFY(FavesFileSaver::Instance().Finish(120000));
    QCoreApplication::processEvents();
}

// The file as it is now, saves under way or not.
inline QByteArray FileNow()
{
    QFile file(FavesPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QByteArray FileText()
{
    Landed();
    return FileNow();
}

// What a fresh start would read from the file, written out again.
inline QByteArray FreshStart()
{
    Landed();
    pugi::xml_document doc;
    if (!XmlFile::Load(doc, FavesPath()))
        return QByteArray("unreadable");
    return XmlFile::Text(doc);
}

inline QByteArray Memory()
{
    Landed();
    return XmlFile::Text(VaroGlobals::favesxml);
}

struct Messages : QFDataReceiver {
    QList<QPair<int, QVariantList>> got;
    Messages() { QFDataCaster::AddListener(this); }
    ~Messages() override { QFDataCaster::RemoveListener(this); }
    void QFDataReceive(int code, const QVariantList& data) override { got.append({code, data}); }
    QStringList Texts() const
    {
        QStringList out;
        for (const auto& [code, data] : got) {
            QStringList fields;
            for (const QVariant& v : data)
                fields << v.toString();
            out << QString::number(code) + ": " + fields.join(QStringLiteral(" | "));
        }
        return out;
    }
};

} // namespace FavesFixture
