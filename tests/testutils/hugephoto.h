#pragma once
// A 20000 x 15000 JPEG (300 megapixels, more than is opened whole), banded
// grey so that it stays small on disk. Made by the tests that need one.
#include <QImage>
#include <QString>
#include <cstring>

namespace TestUtils {

enum class HugePhoto { Written, NoMemory, NotWritten };

inline HugePhoto WriteHugePhoto(const QString& path)
{
    QImage grey(20000, 15000, QImage::Format_Grayscale8);
    if (grey.isNull())
        return HugePhoto::NoMemory;
    for (int y = 0; y < grey.height(); ++y)
        std::memset(grey.scanLine(y), (y / 60) & 0xff, size_t(grey.width()));
    return grey.save(path, "JPEG", 70) ? HugePhoto::Written : HugePhoto::NotWritten;
}

} // namespace TestUtils

// In a test function: writes the photo, skipping the test when there is no
// memory for it and failing it when it cannot be written.
#define VARO_WRITE_HUGE_PHOTO(path)                                                  \
    do {                                                                             \
        const TestUtils::HugePhoto made = TestUtils::WriteHugePhoto(path);           \
        if (made == TestUtils::HugePhoto::NoMemory)                                  \
            QSKIP("no memory for the 20000 x 15000 fixture");                        \
        QVERIFY(made == TestUtils::HugePhoto::Written);                              \
    } while (false)
